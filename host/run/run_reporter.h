// What a `kin export` run writes to its two streams: each input's result
// lines, its warnings (a kind that several inputs give is written for the
// first and counted for the others, unless verbose: warning_fold.h), the
// --list and --dry-run listings, errors, the progress line, and the lines
// at the end of a batch. The progress line is cleared before any other
// line.
#ifndef KIN_HOST_RUN_RUN_REPORTER_H_
#define KIN_HOST_RUN_RUN_REPORTER_H_

#include <ostream>
#include <string>
#include <vector>

#include "host/job/export_job.h"
#include "host/run/warning_fold.h"

namespace kin::host {

class RunReporter {
 public:
  // Results go to `out`, warnings and errors to `err`; `quiet` writes only
  // errors, `verbose` writes every warning (none is counted).
  RunReporter(std::ostream& out, std::ostream& err, bool quiet, bool verbose)
      : out_(out), err_(err), quiet_(quiet), fold_(verbose) {}

  // Writes the warnings of an export's `result`, then its error or one
  // line per output it wrote.
  void WriteJobResult(const JobResult& result);

  // Writes the warnings of `result` alone (a dry run's).
  void WriteJobWarnings(const JobResult& result);

  // What a run says at its end, after the summary: each kind of warning
  // that was counted, then each input that failed, when the run has
  // several (`files`) inputs and said more than these errors (a result, a
  // warning): otherwise the errors just written are that list already.
  void WriteEnd(const std::vector<std::string>& failures, size_t files);

  // Writes each of `lines` on `err` with the message prefix.
  void WriteLines(const std::vector<std::string>& lines);

  // Writes the message `text` on `err` with the message prefix.
  void WriteMessage(const std::string& text);

  // Writes `text` (a listing, a dry run's outputs) on `out` as it is.
  void WriteListing(const std::string& text);

  // Draws `line` (progress_text.h's `BatchLine`) over the last one.
  void DrawProgress(const std::string& line);

  // Clears the progress line, if one is drawn.
  void ClearProgress();

 private:
  void WriteWarningLines(const JobResult& result);

  std::ostream& out_;
  std::ostream& err_;
  bool quiet_;
  WarningFold fold_;
  bool warned_ = false;  // a warning was given, said or counted
  bool drawn_ = false;
};

}  // namespace kin::host

#endif  // KIN_HOST_RUN_RUN_REPORTER_H_
