// The output folders a run makes, to take away again those it leaves empty.
//
// A run told to write into `out/new/` (or into folders below it) makes
// them as its inputs start. When every input of such a folder failed, or
// the run was stopped before any output was put in place, the folder would
// stay behind empty and look like a result. Before a folder is made, the
// runner notes the folders on its way that do not exist yet; at the end,
// `RemoveEmpty` removes each noted folder that is empty, deepest first.
// A folder that existed before the run is never noted, so never removed,
// and one that holds anything (an output, another program's file) stays:
// the removal itself refuses a folder that is not empty.
#ifndef KIN_HOST_RUN_MADE_DIRECTORIES_H_
#define KIN_HOST_RUN_MADE_DIRECTORIES_H_

#include <set>
#include <string>

namespace kin::host {

class MadeDirectories {
 public:
  // Notes `folder` and each of its parents that does not exist now, before
  // the run makes them. Nothing for an empty path.
  void Note(const std::string& folder);

  // Removes every noted folder that is empty now, deepest first (so that a
  // parent emptied by the removal of its child goes too). Returns the
  // number removed; a folder that cannot be removed stays, silently.
  size_t RemoveEmpty();

 private:
  // As given (made absolute), so that the deepest sorts after its parents.
  std::set<std::string> noted_;
};

}  // namespace kin::host

#endif  // KIN_HOST_RUN_MADE_DIRECTORIES_H_
