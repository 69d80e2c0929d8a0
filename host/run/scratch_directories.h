// The private directories a `kin export` run writes its files in.
//
// Every job of a run writes its files into a private directory beside its
// outputs, and the parent renames each file over its output when the job
// succeeded. One such directory serves every output of the run that lands
// in the same directory (after symbolic links), so that a run of many
// small inputs makes and removes one directory, not one per input: the
// files of input `index` are named `<index>-<k>`, its k-th output, and
// cannot meet those of another input. The directories go away, with
// whatever is left in them, when the run ends or is stopped.
#ifndef KIN_HOST_RUN_SCRATCH_DIRECTORIES_H_
#define KIN_HOST_RUN_SCRATCH_DIRECTORIES_H_

#include <cstddef>
#include <map>
#include <string>

#include "base/result.h"
#include "host/job/output_files.h"

namespace kin::host {

class ScratchDirectories {
 public:
  ScratchDirectories() = default;
  ScratchDirectories(const ScratchDirectories&) = delete;
  ScratchDirectories& operator=(const ScratchDirectories&) = delete;
  // Removes every directory with everything in it.
  ~ScratchDirectories() { Clear(); }

  // The directory for the files of an input whose plain output is `output`,
  // made beside the output's final target the first time it is asked for.
  // The pointer stays valid until `Clear`. Fails (I/O, naming the output)
  // when a link on the way cannot be read or the directory cannot be made.
  Result<TemporaryDirectory*> For(const std::string& output);

  // The file prefix of input `index`'s files: "<index>-".
  static std::string Prefix(size_t index);

  // Removes the files of input `index` from `directory`, after a job that
  // failed or whose files were partly committed: `<index>-0`, `<index>-1`
  // and on, up to the first that cannot be removed (a job writes them in
  // order and stops at its first failure), but at least up to `from`.
  static void RemoveFiles(const TemporaryDirectory& directory, size_t index,
                          size_t from);

  // Removes every directory with everything in it now.
  void Clear() { directories_.clear(); }

 private:
  // By the directory they are in.
  std::map<std::string, TemporaryDirectory> directories_;
};

}  // namespace kin::host

#endif  // KIN_HOST_RUN_SCRATCH_DIRECTORIES_H_
