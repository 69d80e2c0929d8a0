// What a run of many inputs says of them as a whole: which were cut short
// or never started when a signal stopped it, and which failed, so that a
// person reading the end of a long batch learns what to look at or run
// again without searching back through it. Each line is to be written
// after the runner's message prefix.
#ifndef KIN_HOST_RUN_BATCH_LINES_H_
#define KIN_HOST_RUN_BATCH_LINES_H_

#include <cstddef>
#include <string>
#include <vector>

namespace kin::host {

// `names` joined by ", "; when there are more than `shown` + 1, the first
// `shown` and "and N more". Empty for none.
std::string SomeNames(const std::vector<std::string>& names, size_t shown);

// The lines of a run stopped by `signalNumber`: how many inputs were cut
// short and how many not started, then the names of each (up to a few of
// those not started), then, when `resumable` (a run that writes and had
// inputs left), how to finish the rest: run again with --skip-existing.
std::vector<std::string> StopLines(int signalNumber,
                                   const std::vector<std::string>& cutShort,
                                   const std::vector<std::string>& notStarted,
                                   bool resumable);

// One line per failed input, from its error `messages` (which start with
// the input): "failed: walk.bvh: cannot import: ...", each message cut at
// its first line break.
std::vector<std::string> FailedLines(const std::vector<std::string>& messages);

}  // namespace kin::host

#endif  // KIN_HOST_RUN_BATCH_LINES_H_
