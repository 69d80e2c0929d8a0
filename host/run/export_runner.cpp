#include "host/run/export_runner.h"

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "host/job/export_job.h"
#include "host/job/input_files.h"
#include "host/job/output_files.h"
#include "host/job/plugin_loader.h"
#include "host/run/batch_lines.h"
#include "host/run/child_scheduler.h"
#include "host/run/export_tasks.h"
#include "host/run/listing_order.h"
#include "host/run/output_commit.h"
#include "host/run/run_progress.h"
#include "host/run/run_reporter.h"
#include "host/run/signal_watch.h"
#include "progress/batch_share.h"

namespace kin::host {
namespace {

// One run: starts the children of its inputs (child_scheduler.h), watches
// them from a poll loop, commits and reports each result as it comes, and
// stops everything on SIGINT, SIGTERM or SIGHUP.
class Loop : private InputEnds {
 public:
  Loop(const ExportOptions& run, const Importer& importer, const Plugin* plugin,
       const std::vector<Task>& tasks, OutputClaims& claims,
       const RunnerSettings& settings, RunReporter& reporter,
       SignalWatch& signals)
      : options_(run),
        tasks_(tasks),
        claims_(claims),
        settings_(settings),
        reporter_(reporter),
        signals_(signals),
        files_(tasks.size()),
        sizes_(progress::InputSizes(TaskInputs(tasks))),
        progress_(sizes_, ProgressTimingOf(run, settings)),
        listings_(files_),
        children_(run, importer, plugin, tasks, sizes_, signals) {}

  // Runs every input, or until a stop signal. Returns the outcome.
  RunOutcome Run() {
    while (true) {
      if (stoppedBy_ == 0) children_.StartChildren(*this);
      if (children_.Idle() && (!children_.Waiting() || stoppedBy_ != 0)) {
        break;
      }
      if (WaitForChildren()) {
        const int stop = signals_.Drain();
        if (stop != 0) {
          Stop(stop);
          break;
        }
      }
      children_.ReadAll();
      std::list<RunningChild> ended = children_.TakeEnded();
      // A child with inputs left goes on with the next while the outputs
      // of the last are put in place.
      for (RunningChild& child : children_.running()) TakeReports(child);
      // The next children start before the outputs of those that ended are
      // put in place, so that they work while this process does.
      if (!ended.empty() && stoppedBy_ == 0) children_.StartChildren(*this);
      for (RunningChild& child : ended) Ended(child);
      children_.WatchLimits();
      if (progress_.Due()) {
        reporter_.DrawProgress(progress_.Line(RunningInputs()));
        progress_.Drawn();
      }
    }
    reporter_.ClearProgress();
    children_.CleanUp();
    return outcome_;
  }

  size_t failed() const { return failed_; }
  size_t skipped() const { return skipped_; }
  // The error of each input that failed, in the order they ended.
  const std::vector<std::string>& failures() const { return failures_; }
  size_t outputs() const { return outputs_; }
  int stoppedBy() const { return stoppedBy_; }

 private:
  // How the progress line of the run `run` is drawn: not for --quiet,
  // --list or --dry-run.
  static ProgressTiming ProgressTimingOf(const ExportOptions& run,
                                         const RunnerSettings& settings) {
    ProgressTiming timing;
    timing.shown = settings.progress && !run.quiet && !run.list && !run.dryRun;
    timing.delay = settings.progressDelay;
    timing.interval = settings.progressInterval;
    timing.columns = settings.progressColumns;
    return timing;
  }

  // Waits until a child or a signal has something to say, a watch
  // interval at most, and less when the progress line is due sooner.
  // Returns whether a signal came.
  bool WaitForChildren() {
    std::vector<pollfd> fds;
    fds.push_back({signals_.fd(), POLLIN, 0});
    children_.AddPollFds(&fds);
    const std::chrono::milliseconds wait = progress_.Wait(kWatchInterval);
    poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
    return fds[0].revents != 0;
  }

  // The frames of each input a child runs now, for the progress line.
  std::vector<RunningFrames> RunningInputs() const {
    std::vector<RunningFrames> running;
    for (const RunningChild& child : children_.running()) {
      if (child.current() >= child.indices.size()) continue;  // all done
      const JobSlot& slot = child.process->slot();
      const int64_t posed = slot.framesPosed.load();
      const int64_t total = slot.framesTotal.load();
      running.push_back(
          {child.index(), {tasks_[child.index()].input, posed, total}});
    }
    return running;
  }

  // Reports each input of `child` whose report has come whole.
  void TakeReports(RunningChild& child) {
    JobReport report;
    while (child.current() < child.indices.size()) {
      const size_t at = child.current();
      if (!child.process->TakeReport(&report)) return;
      Finish(child.indices[at], child.scratch[at], std::move(report));
      report = JobReport();
    }
  }

  // Reports the rest of `child`, which has ended: the inputs it sent
  // reports for, then how the input it was running ended. The inputs after
  // that one wait to start again, in a child of their own for the first.
  void Ended(RunningChild& child) {
    TakeReports(child);
    const size_t at = child.current();
    if (at >= child.indices.size()) return;
    const size_t index = child.indices[at];
    Error ending = child.process->Ending();
    child.process.reset();
    // A child that crashed or was killed may have left files.
    if (child.scratch[at] != nullptr) {
      ScratchDirectories::RemoveFiles(*child.scratch[at], index, 0);
    }
    Fail(index, Named(index, std::move(ending)));
    children_.StartAgain(child.indices.begin() + at + 1, child.indices.end());
  }

  // Reports input `index` from its child's `report`; commits its outputs
  // from `scratch` when it succeeded.
  void Finish(size_t index, TemporaryDirectory* scratch, JobReport report) {
    progress_.Finish(index);
    if (options_.list) {
      if (report.result.status) {
        Listed(index, std::move(report.listing));
      } else {
        Listed(index, std::move(report.result.status).error());
      }
      return;
    }
    JobResult& result = report.result;
    result.input = tasks_[index].input;
    if (result.status) result.status = ClaimOutputs(claims_, index, result);
    if (result.status && result.skipped) {
      Skipped(index);
      return;
    }
    if (options_.dryRun) {
      reporter_.WriteJobWarnings(result);
      if (result.status) {
        outputs_ += result.outputs.size();
        Listed(index, DryRunText(tasks_[index], result));
      } else {
        Listed(index, std::move(result.status).error());
      }
      return;
    }
    CommitOutputs(*scratch, index, result);
    if (result.status) outputs_ += result.outputs.size();
    Report(std::move(result));
  }

  // `error` with its message starting with input `index`.
  Error Named(size_t index, Error error) const {
    return WithContext(tasks_[index].input, std::move(error));
  }

  // Input `index` failed before a child ran it.
  void Failed(size_t index, Error error) override {
    Fail(index, Named(index, std::move(error)));
  }

  // Reports `error` as the result of input `index`.
  void Fail(size_t index, Error error) {
    progress_.Finish(index);
    if (options_.list || options_.dryRun) {
      Listed(index, std::move(error));
      return;
    }
    JobResult result;
    result.input = tasks_[index].input;
    result.status = std::move(error);
    Report(std::move(result));
  }

  void Report(JobResult result) {
    ++done_;
    if (!result.status) CountFailure(result.status.error());
    reporter_.WriteJobResult(result);
    if (settings_.onResult) settings_.onResult(result);
  }

  void CountFailure(const Error& error) {
    outcome_.Add(error);
    failures_.push_back(error.message);
    ++failed_;
  }

  // Keeps what `--list` or `--dry-run` gave for input `index`, and writes
  // every listing and error that is due, in the order of the inputs.
  void Listed(size_t index, Result<std::string> listing) {
    ++done_;
    for (const Result<std::string>& due :
         listings_.Add(index, std::move(listing))) {
      if (due) {
        reporter_.WriteListing(due.value());
      } else {
        reporter_.WriteMessage(due.error().message);
        CountFailure(due.error());
      }
    }
  }

  // Input `index` was skipped: its outputs exist (--skip-existing). A dry
  // run says so in its place among the listings.
  void Skipped(size_t index) override {
    ++skipped_;
    if (options_.dryRun) {
      Listed(index, tasks_[index].input + ": skipped, its outputs exist\n");
      return;
    }
    ++done_;
  }

  // Stops every child and removes every temporary file; names the inputs
  // cut short and those not started.
  void Stop(int signalNumber) {
    stoppedBy_ = signalNumber;
    std::vector<std::string> cutShort, notStarted;
    std::vector<size_t> waiting;
    for (RunningChild& child : children_.running()) {
      // An input whose report came whole before the stop was finished.
      child.process->Read();
      TakeReports(child);
      child.process->Stop();
      const size_t at = child.current();
      if (at >= child.indices.size()) continue;  // all done
      cutShort.push_back(tasks_[child.indices[at]].input);
      waiting.insert(waiting.end(), child.indices.begin() + at + 1,
                     child.indices.end());
    }
    for (size_t index : children_.NotStarted(std::move(waiting))) {
      notStarted.push_back(tasks_[index].input);
    }
    children_.Forget();
    reporter_.WriteLines(
        StopLines(signalNumber, cutShort, notStarted,
                  !options_.list && !options_.dryRun && files_ > 1));
    outcome_.Stop(signalNumber);
  }

  const ExportOptions& options_;  // the run's
  const std::vector<Task>& tasks_;
  OutputClaims& claims_;
  const RunnerSettings& settings_;
  RunReporter& reporter_;
  SignalWatch& signals_;
  const size_t files_;
  const std::vector<uint64_t> sizes_;  // of each input, 0 when unknown
  RunProgress progress_;
  // --list, --dry-run: what each input gave, until it is printed.
  ListingOrder listings_;
  size_t done_ = 0;
  size_t failed_ = 0;
  size_t skipped_ = 0;
  std::vector<std::string> failures_;
  size_t outputs_ = 0;  // written, or in a dry run to be written
  int stoppedBy_ = 0;
  RunOutcome outcome_;
  // Last: its children write into what the members above keep.
  ChildScheduler children_;
};

}  // namespace

RunOutcome RunExports(const ExportPlan& plan, const Importer& importer,
                      std::ostream& out, std::ostream& err,
                      const RunnerSettings& settings) {
  const ExportOptions& run = plan.run;
  RunReporter reporter(out, err, run.quiet, run.verbose);
  RunOutcome outcome;
  std::unique_ptr<Plugin> plugin;
  std::string extension;
  if (!run.list) {
    Result<std::unique_ptr<Plugin>> loaded = run.pluginPath.empty()
                                                 ? LoadDefaultPlugin()
                                                 : Plugin::Load(run.pluginPath);
    if (!loaded) {
      reporter.WriteMessage(loaded.error().message);
      outcome.Add(loaded.error());
      return outcome;
    }
    plugin = std::move(loaded).value();
    extension = plugin->Extension();
  }
  std::vector<std::string> warnings;
  Result<std::vector<std::vector<InputFile>>> files =
      FindPlanFiles(plan, &warnings);
  if (!run.quiet) {
    for (const std::string& warning : warnings) {
      reporter.WriteMessage("warning: " + warning);
    }
  }
  if (!files) {
    reporter.WriteMessage(files.error().message);
    outcome.Add(files.error());
    return outcome;
  }
  std::vector<std::string> inputs;
  for (const std::vector<InputFile>& job : files.value()) {
    for (const InputFile& file : job) inputs.push_back(file.path);
  }
  OutputClaims claims(inputs);
  std::vector<std::string> notes;
  Result<std::vector<Task>> tasks =
      PlanTasks(plan, files.value(), extension, claims, &notes);
  if (!tasks) {
    reporter.WriteMessage(tasks.error().message);
    outcome.Add(tasks.error());
    return outcome;
  }
  if (!run.quiet) {
    for (const std::string& note : notes)
      reporter.WriteMessage("warning: " + note);
  }

  Result<std::unique_ptr<SignalWatch>> signals = SignalWatch::Install();
  if (!signals) {
    reporter.WriteMessage(signals.error().message);
    outcome.Add(signals.error());
    return outcome;
  }
  Loop loop(run, importer, plugin.get(), tasks.value(), claims, settings,
            reporter, *signals.value());
  outcome = loop.Run();
  const size_t taskCount = tasks.value().size();
  if (!run.list && !run.quiet && loop.stoppedBy() == 0) {
    const size_t exported = taskCount - loop.failed() - loop.skipped();
    out << "kin export: " << (run.dryRun ? "dry run: " : "") << exported
        << " of " << taskCount << (taskCount == 1 ? " file" : " files")
        << (run.dryRun ? " would be exported" : " exported");
    if (loop.outputs() != exported) {
      out << " (" << loop.outputs()
          << (loop.outputs() == 1 ? " output)" : " outputs)");
    }
    if (loop.failed() > 0) out << ", " << loop.failed() << " failed";
    if (loop.skipped() > 0) {
      out << ", " << loop.skipped() << " skipped, their outputs exist";
    }
    if (run.dryRun) out << "; nothing was written";
    out << '\n';
  }
  if (!run.list) reporter.WriteEnd(loop.failures(), taskCount);
  return outcome;
}

RunOutcome RunExports(const ExportOptions& options, const Importer& importer,
                      std::ostream& out, std::ostream& err,
                      const RunnerSettings& settings) {
  return RunExports(ExportPlan{options, {options}, {}, {}}, importer, out, err,
                    settings);
}

}  // namespace kin::host
