// Runs `kin export` over many inputs, in one or more jobs of their own
// settings (a manifest's): loads the plug-in once, runs each input's job in
// a child process (job_process.h; small files of kin's own formats several
// to a child, one after another: job_groups.h), up to `jobs` children at
// once, from a single-threaded poll loop; puts each input's finished
// outputs in place, reports each result as it comes, draws a progress line
// on a terminal (the share done, weighing each input by its size, and the
// time left), and ends with a summary line.
//
// An input's job writes every output into a private temporary directory
// beside them; its outputs are put in place only when all of them were
// written and none is claimed by another input of the run, and the
// directory is removed whatever happens.
//
// A child that crashes, passes its memory or time limit, or ends without a
// result fails its input alone (invalid input, one line naming the file and
// what happened); the others go on. SIGINT, SIGTERM and SIGHUP stop every
// child and remove every temporary file; the outputs that already exist
// stay as they were, the inputs cut short and those not started are named,
// and the outcome records the signal.
//
// For a person reading the end of a batch: a kind of warning that several
// inputs give is written for the first and counted for the others, in one
// line at the end (every one with --verbose; warning_fold.h); after the
// summary, each input that failed is named again with its error. With
// --skip-existing, an input whose every output exists is skipped, so that
// a stopped run given again finishes the rest. Output folders the run made
// and left empty (a failed or stopped run) are removed at its end
// (made_directories.h).
#ifndef KIN_HOST_RUN_EXPORT_RUNNER_H_
#define KIN_HOST_RUN_EXPORT_RUNNER_H_

#include <chrono>
#include <functional>
#include <ostream>
#include <vector>

#include "base/message_prefix.h"
#include "base/result.h"
#include "host/job/export_job.h"
#include "host/job/export_options.h"
#include "host/run/run_outcome.h"
#include "host/source/importer.h"
#include "progress/progress_settings.h"

namespace kin::host {

struct RunnerSettings {
  // Draw the progress line on `err` (only when it is a terminal, or as
  // KIN_PROGRESS says: progress/progress_settings.h).
  bool progress = false;
  // How long a run goes before the progress line appears, and how often it
  // is redrawn.
  std::chrono::milliseconds progressDelay = progress::kProgressDelay;
  std::chrono::milliseconds progressInterval = progress::kProgressInterval;
  // The width of the line in columns; 0: the width of the terminal on
  // stderr, asked at each drawing.
  size_t progressColumns = 0;
  // Called with each export's result once it is reported and its output is
  // in place (or not, on failure); may be empty.
  std::function<void(const JobResult&)> onResult;
};

// Runs `plan` with `importer` (whose `Import` runs in the children).
// Results go to `out` (one line per output and the summary, none with
// `quiet`; `--list` listings and `--dry-run` outputs in the order of the
// inputs), warnings and errors to `err` (one line each, starting with
// `kMessagePrefix` and naming the input; warnings not with `quiet`; the
// end of run lines of a batch after the summary).
// Each input that is a folder stands for its animation files, and a named
// companion (a glTF buffer, an image) is skipped with a warning
// (input_files.h); outputs of one name from inputs of different extensions
// keep those extensions, with a warning each (output_files.h).
// Returns what failed: every failed input counts; a plug-in that cannot be
// loaded, inputs that give no file (a folder without animation files) or
// outputs known to collide stop the run before any input is read; and a
// stop signal decides the outcome. Installs its own handlers for the stop
// signals while it runs (see signal_watch.h); call it from a
// single-threaded program.
RunOutcome RunExports(const ExportPlan& plan, const Importer& importer,
                      std::ostream& out, std::ostream& err,
                      const RunnerSettings& settings = {});

// Runs the one job `options`, whose settings are also the run's.
RunOutcome RunExports(const ExportOptions& options, const Importer& importer,
                      std::ostream& out, std::ostream& err,
                      const RunnerSettings& settings = {});

}  // namespace kin::host

#endif  // KIN_HOST_RUN_EXPORT_RUNNER_H_
