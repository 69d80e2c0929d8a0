// Repeated warnings of a run, said once with a count.
//
// The files of a batch tend to come from one tool and to warn alike (every
// file of one exporter has the same scaled node), and a hundred copies of
// one warning bury the few errors among them. A `WarningFold` is given the
// warnings of each input as it finishes: the first input that gives a kind
// of warning says it as it is; a later input that gives the same kind is
// counted instead, and `Summary` says each counted kind once at the end.
//
// The kind of a warning is its text with what changes from file to file
// taken out: every quoted text ('Armature', "walk.bin") and every number.
// "node 'Armature' is scaled ..." and "node 'root' is scaled ..." are one
// kind: the user learns what is lost from the first and can ask for every
// one (`verbose`). Only warnings are given to it: errors are never folded.
#ifndef KIN_HOST_RUN_WARNING_FOLD_H_
#define KIN_HOST_RUN_WARNING_FOLD_H_

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace kin::host {

class WarningFold {
 public:
  // With `verbose`, every warning is shown and none counted.
  explicit WarningFold(bool verbose) : verbose_(verbose) {}

  // Which of one input's `warnings` are to be said now, one flag each: a
  // warning of a kind no earlier input gave (with every other warning of
  // that kind from this input); the others are counted, the input once per
  // kind.
  std::vector<bool> Take(const std::vector<std::string>& warnings);

  // One line per kind that was counted, in the order the kinds first came:
  // "17 more inputs warned that node 'Armature' is scaled ... (--verbose
  // shows each)", a quoted text or number that differed among them shown
  // as '...' or ...; empty when nothing was counted.
  std::vector<std::string> Summary() const;

  // The kind of `warning`: its text with each quoted text and each number
  // replaced by a mark.
  static std::string KindOf(const std::string& warning);

 private:
  struct Kind {
    size_t order = 0;                // when it first came
    std::string first;               // the first warning of the kind
    std::vector<bool> same;          // for each varying part: the same in all
    std::vector<std::string> parts;  // the first warning's varying parts
    size_t moreInputs = 0;           // the inputs counted
  };

  bool verbose_;
  std::map<std::string, Kind> kinds_;
};

}  // namespace kin::host

#endif  // KIN_HOST_RUN_WARNING_FOLD_H_
