#include "host/run/export_runner.h"

#include <poll.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/job/animation_choice.h"
#include "host/job/export_job.h"
#include "host/job/export_settings.h"
#include "host/job/input_files.h"
#include "host/job/output_files.h"
#include "host/job/plugin_loader.h"
#include "host/run/batch_lines.h"
#include "host/run/job_groups.h"
#include "host/run/job_process.h"
#include "host/run/made_directories.h"
#include "host/run/parent_warmup.h"
#include "host/run/scratch_directories.h"
#include "host/run/signal_watch.h"
#include "host/run/warning_fold.h"
#include "progress/batch_share.h"
#include "progress/progress_text.h"
#include "progress/time_estimate.h"

namespace kin::host {
namespace {

// How often the limits of running children are checked.
constexpr std::chrono::milliseconds kWatchInterval{50};

// Everything written to the two streams; the progress line is cleared
// before any other line. Repeated kinds of warnings are counted, not
// written, unless `verbose` (see warning_fold.h).
class Reporter {
 public:
  Reporter(std::ostream& out, std::ostream& err, bool quiet, bool verbose)
      : out_(out), err_(err), quiet_(quiet), fold_(verbose) {}

  void Result(const JobResult& result) {
    ClearProgress();
    if (!quiet_) WriteWarnings(result);
    if (!result.status) {
      err_ << kMessagePrefix << result.status.error().message << '\n';
    } else if (!quiet_) {
      for (const JobOutput& output : result.outputs) {
        char rate[48];
        std::snprintf(rate, sizeof rate, " at %g fps", output.fps);
        out_ << result.input << " -> " << output.output << " (" << output.bones
             << (output.bones == 1 ? " bone, " : " bones, ") << output.frames
             << (output.frames == 1 ? " frame" : " frames") << rate
             << (output.among.empty() ? "" : "; " + output.among)
             << output.details << ")\n";
      }
    }
    err_.flush();
    out_.flush();
  }

  void Warnings(const JobResult& result) {
    if (quiet_ || result.warnings.empty()) return;
    ClearProgress();
    WriteWarnings(result);
    err_.flush();
  }

  // What a run says at its end, after the summary: each kind of warning
  // that was counted, then each input that failed, when the run has
  // several inputs and said more than these errors (a result, a warning):
  // otherwise the errors just written are that list already.
  void End(const std::vector<std::string>& failures, size_t files) {
    if (quiet_) return;
    out_.flush();
    std::vector<std::string> lines = fold_.Summary();
    if (files > 1 && (failures.size() < files || warned_)) {
      for (std::string& line : FailedLines(failures)) {
        lines.push_back(std::move(line));
      }
    }
    Lines(lines);
  }

  void Lines(const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    ClearProgress();
    for (const std::string& line : lines)
      err_ << kMessagePrefix << line << '\n';
    err_.flush();
  }

  void Error(const std::string& text) {
    ClearProgress();
    err_ << kMessagePrefix << text << '\n';
    err_.flush();
  }

  void Listing(const std::string& text) {
    ClearProgress();
    out_ << text;
    out_.flush();
  }

  // Draws `line` (progress_text.h's `BatchLine`) over the last one.
  void Progress(const std::string& line) {
    err_ << '\r' << kMessagePrefix << line << "\x1b[K";
    err_.flush();
    drawn_ = true;
  }

  void ClearProgress() {
    if (drawn_) err_ << "\r\x1b[K";
    drawn_ = false;
  }

 private:
  void WriteWarnings(const JobResult& result) {
    const std::vector<bool> shown = fold_.Take(result.warnings);
    if (!result.warnings.empty()) warned_ = true;
    for (size_t i = 0; i < result.warnings.size(); ++i) {
      if (!shown[i]) continue;
      err_ << kMessagePrefix << result.input
           << ": warning: " << result.warnings[i] << '\n';
    }
  }

  std::ostream& out_;
  std::ostream& err_;
  bool quiet_;
  WarningFold fold_;
  bool warned_ = false;  // a warning was given, said or counted
  bool drawn_ = false;
};

// One input of a job.
struct Task {
  const ExportOptions* options = nullptr;  // the job's
  std::string input;
  JobOutputs outputs;  // without the directory, made when it starts
  // Its outputs go into a folder of a mirrored tree, made when it starts.
  bool mirrored = false;
};

// A child and the inputs whose jobs it runs, one after another.
struct Running {
  std::vector<size_t> indices;
  // Where each input's files go (exports only): a directory of
  // `ScratchDirectories`.
  std::vector<TemporaryDirectory*> scratch;
  std::unique_ptr<JobProcess> process;
  JobLimits limits;

  // The input whose job runs now.
  size_t current() const { return process->reportsTaken(); }
  size_t index() const { return indices[current()]; }
};

// What a dry run says of an input: its settings, then each output it would
// write.
std::string DryRunText(const Task& task, const JobResult& result) {
  std::string text = result.input + JobSettingsText(*task.options) + "\n";
  for (const JobOutput& output : result.outputs) {
    char frames[96];
    std::snprintf(frames, sizeof frames, "frames %d:%d at %g fps",
                  output.range.first, output.range.last, output.fps);
    text += "  -> " + output.output + ": animation " +
            (output.animation.empty() ? std::string("(unnamed)")
                                      : "'" + output.animation + "'") +
            ", " + frames + ", name '" + output.name + "', " +
            std::to_string(output.bones) +
            (output.bones == 1 ? " bone" : " bones") + output.details + "\n";
  }
  return text;
}

// The outputs of `task` known before its input is read: its one output,
// or those of its --clip cuts; none when they are named after the
// animations the input holds (--animation without --clip).
std::optional<std::vector<std::string>> KnownOutputs(const Task& task) {
  if (!task.outputs.byClip) return std::vector<std::string>{task.outputs.plain};
  if (task.options->clips.empty()) return std::nullopt;
  std::vector<std::string> outputs;
  for (const ClipCut& clip : task.options->clips) {
    outputs.push_back(ClipOutputPath(task.outputs.plain, clip.name, 0));
  }
  return outputs;
}

// Whether each of `outputs` is a file already (through links): a finished
// one, as outputs are renamed into place whole.
bool AllExist(const std::vector<std::string>& outputs) {
  for (const std::string& output : outputs) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(output, error)) return false;
  }
  return true;
}

// One run: starts up to `jobs` children, watches them from a poll loop,
// commits and reports each result as it comes, and stops everything on
// SIGINT, SIGTERM or SIGHUP.
class Loop {
 public:
  Loop(const ExportOptions& run, const Importer& importer, const Plugin* plugin,
       const std::vector<Task>& tasks, OutputClaims& claims,
       const RunnerSettings& settings, Reporter& reporter, SignalWatch& signals)
      : options_(run),
        importer_(importer),
        plugin_(plugin),
        tasks_(tasks),
        claims_(claims),
        settings_(settings),
        reporter_(reporter),
        signals_(signals),
        files_(tasks.size()),
        sizes_(progress::InputSizes(InputsOf(tasks))),
        share_(sizes_),
        estimate_(std::chrono::steady_clock::now()),
        listings_(files_) {
    unsigned jobs =
        run.jobs != 0 ? run.jobs : std::thread::hardware_concurrency();
    jobs_ = std::clamp<size_t>(jobs, 1, std::max<size_t>(files_, 1));
  }

  // Runs every input, or until a stop signal. Returns the outcome.
  RunOutcome Run() {
    auto nextDraw = std::chrono::steady_clock::now() + settings_.progressDelay;
    const bool progress = settings_.progress && !options_.quiet &&
                          !options_.list && !options_.dryRun;
    while (true) {
      if (stoppedBy_ == 0) StartJobs();
      if (running_.empty() && (!Waiting() || stoppedBy_ != 0)) break;

      std::vector<pollfd> fds;
      fds.push_back({signals_.fd(), POLLIN, 0});
      for (const Running& job : running_) {
        if (job.process->fd() >= 0) {
          fds.push_back({job.process->fd(), POLLIN, 0});
        }
        if (job.process->endFd() >= 0) {
          fds.push_back({job.process->endFd(), POLLIN, 0});
        }
      }
      auto wait = kWatchInterval;
      if (progress) {
        const auto untilDraw =
            std::chrono::duration_cast<std::chrono::milliseconds>(
                nextDraw - std::chrono::steady_clock::now());
        wait = std::clamp(untilDraw, std::chrono::milliseconds(0), wait);
      }
      poll(fds.data(), fds.size(), static_cast<int>(wait.count()));

      if (fds[0].revents != 0) {
        const int stop = signals_.Drain();
        if (stop != 0) {
          Stop(stop);
          break;
        }
      }
      for (Running& job : running_) job.process->Read();
      std::list<Running> ended;
      for (auto job = running_.begin(); job != running_.end();) {
        const auto at = job++;
        if (at->process->Reap()) ended.splice(ended.end(), running_, at);
      }
      // A child with inputs left goes on with the next while the outputs
      // of the last are put in place.
      for (Running& job : running_) TakeReports(job);
      // The next children start before the outputs of those that ended are
      // put in place, so that they work while this process does.
      if (!ended.empty() && stoppedBy_ == 0) StartJobs();
      for (Running& job : ended) Ended(job);
      // Each look at a child's memory reads /proc: once a watch interval
      // is enough, however often the loop wakes.
      const auto now = std::chrono::steady_clock::now();
      if (now >= nextWatch_) {
        Watch();
        nextWatch_ = now + kWatchInterval;
      }
      if (progress && std::chrono::steady_clock::now() >= nextDraw) {
        reporter_.Progress(ProgressLine());
        nextDraw =
            std::chrono::steady_clock::now() + settings_.progressInterval;
      }
    }
    reporter_.ClearProgress();
    // The run's private directories go first: a folder it made and left
    // empty is then removed.
    scratch_.Clear();
    made_.RemoveEmpty();
    return outcome_;
  }

  size_t failed() const { return failed_; }
  size_t skipped() const { return skipped_; }
  // The error of each input that failed, in the order they ended.
  const std::vector<std::string>& failures() const { return failures_; }
  size_t outputs() const { return outputs_; }
  int stoppedBy() const { return stoppedBy_; }

 private:
  // Whether any input waits to start.
  bool Waiting() const { return !again_.empty() || next_ < files_; }
  size_t WaitingCount() const { return again_.size() + (files_ - next_); }
  size_t PeekNext() const { return again_.empty() ? next_ : again_.front(); }
  void TakeNext() {
    if (again_.empty()) {
      ++next_;
    } else {
      again_.pop_front();
    }
  }

  GroupedInput Grouped(size_t index) const {
    const Task& task = tasks_[index];
    return {importer_.ChecksEveryRead(task.input), sizes_[index], task.options};
  }

  // Starts children while fewer than `jobs_` run and inputs wait, each
  // with one input or a group of small ones (job_groups.h).
  void StartJobs() {
    while (running_.size() < jobs_ && Waiting()) {
      Running job;
      std::vector<ChildWork> works;
      JobGroup group(WaitingCount(), jobs_);
      while (Waiting() && !group.closed()) {
        const size_t index = PeekNext();
        const Task& task = tasks_[index];
        if (options_.skipExisting && !options_.list) {
          const std::optional<std::vector<std::string>> known =
              KnownOutputs(task);
          if (known && AllExist(*known)) {
            TakeNext();
            Skipped(index);
            continue;
          }
        }
        if (!group.Add(Grouped(index))) break;
        TakeNext();
        if (job.indices.empty()) {
          job.limits.memoryBytes = MemoryShare(task.options->maxMemory,
                                               static_cast<unsigned>(jobs_));
          job.limits.seconds = task.options->timeoutSeconds;
        }
        Result<TemporaryDirectory*> scratch = Prepare(index);
        if (!scratch) {
          Fail(index, Named(index, std::move(scratch).error()));
          continue;
        }
        job.indices.push_back(index);
        job.scratch.push_back(scratch.value());
        works.push_back(Work(index, scratch.value()));
      }
      if (works.empty()) continue;
      std::vector<int> closeInChild = {signals_.readFd(), signals_.writeFd()};
      for (const Running& other : running_) {
        if (other.process->fd() >= 0) {
          closeInChild.push_back(other.process->fd());
        }
        if (other.process->endFd() >= 0) {
          closeInChild.push_back(other.process->endFd());
        }
      }
      Result<std::unique_ptr<JobProcess>> started =
          JobProcess::Start(works, job.limits, closeInChild);
      if (!started) {
        if (!running_.empty()) {
          // The system gives no more processes now: go on with fewer.
          jobs_ = running_.size();
          again_.insert(again_.begin(), job.indices.begin(), job.indices.end());
          return;
        }
        for (size_t index : job.indices) {
          Fail(index, Named(index, started.error()));
        }
        continue;
      }
      job.process = std::move(started).value();
      running_.push_back(std::move(job));
    }
  }

  // Makes the output folders of input `index`, and gives the scratch
  // directory its files go into (none for --list and --dry-run). Fails as
  // making a folder does.
  Result<TemporaryDirectory*> Prepare(size_t index) {
    if (options_.list || options_.dryRun) {
      return static_cast<TemporaryDirectory*>(nullptr);
    }
    const Task& task = tasks_[index];
    made_.Note(
        std::filesystem::path(task.outputs.plain).parent_path().string());
    Status made = MakeOutputDirectory(*task.options);
    if (made && task.mirrored) made = MakeFolderOf(task.outputs.plain);
    if (!made) return std::move(made).error();
    Result<TemporaryDirectory*> scratch = scratch_.For(task.outputs.plain);
    if (scratch && !streamCallsBound_) {
      BindFileStreamCalls(scratch.value()->path());
      streamCallsBound_ = true;
    }
    return scratch;
  }

  // What the child does for input `index`, whose files go into `scratch`.
  ChildWork Work(size_t index, const TemporaryDirectory* scratch) const {
    const Task& task = tasks_[index];
    const std::string& input = task.input;
    if (options_.list) {
      return [this, &input](JobSlot&) {
        JobReport report;
        Result<std::string> listing = ListAnimations(importer_, input);
        if (listing) {
          report.listing = std::move(listing).value();
        } else {
          report.result.status = std::move(listing).error();
        }
        return report;
      };
    }
    JobOutputs outputs = task.outputs;
    // Outputs known before the import were looked for before it started.
    outputs.skipExisting = options_.skipExisting && !KnownOutputs(task);
    if (scratch != nullptr) {
      outputs.directory = scratch->path();
      outputs.filePrefix = ScratchDirectories::Prefix(index);
    }
    return [this, &task, outputs](JobSlot& slot) {
      const JobContext context{&importer_, plugin_, &slot.framesPosed,
                               &slot.framesTotal, &slot.stage};
      JobReport report;
      report.result = RunExportJob(*task.options, task.input, outputs, context);
      return report;
    };
  }

  // Kills the children past their memory or time.
  void Watch() {
    for (Running& job : running_) {
      if (job.process->Age() > std::chrono::seconds(job.limits.seconds)) {
        job.process->Kill(KillReason::kTime);
      } else if (job.process->GrowthBytes() > job.limits.memoryBytes) {
        job.process->Kill(KillReason::kMemory);
      }
    }
  }

  static std::vector<std::string> InputsOf(const std::vector<Task>& tasks) {
    std::vector<std::string> inputs;
    for (const Task& task : tasks) inputs.push_back(task.input);
    return inputs;
  }

  // The progress line now: the share done (each input weighed by its
  // size), the files done, each running input's frames, the time.
  std::string ProgressLine() {
    progress::BatchState state;
    for (const Running& job : running_) {
      if (job.current() >= job.indices.size()) continue;  // all done
      const JobSlot& slot = job.process->slot();
      const int64_t posed = slot.framesPosed.load();
      const int64_t total = slot.framesTotal.load();
      share_.Running(job.index(), posed, total);
      state.running.push_back({tasks_[job.index()].input, posed, total});
    }
    const auto now = std::chrono::steady_clock::now();
    state.percent = share_.Percent();
    state.finished = share_.finished();
    state.inputs = files_;
    state.elapsed = estimate_.Elapsed(now);
    state.left = estimate_.Left(share_.Fraction(), now);
    const size_t columns = settings_.progressColumns != 0
                               ? settings_.progressColumns
                               : progress::TerminalColumns(STDERR_FILENO);
    // The prefix, and one column spare: a line that fills the row moves
    // some terminals' cursor to the next.
    const size_t prefix = std::char_traits<char>::length(kMessagePrefix) + 1;
    return progress::BatchLine(state, columns > prefix ? columns - prefix : 0);
  }

  // Reports each input of `job` whose report has come whole.
  void TakeReports(Running& job) {
    JobReport report;
    while (job.current() < job.indices.size()) {
      const size_t at = job.current();
      if (!job.process->TakeReport(&report)) return;
      Finish(job.indices[at], job.scratch[at], std::move(report));
      report = JobReport();
    }
  }

  // Reports the rest of `job`, whose child has ended: the inputs it sent
  // reports for, then how the input it was running ended. The inputs after
  // that one wait to start again, in a child of their own for the first.
  void Ended(Running& job) {
    TakeReports(job);
    const size_t at = job.current();
    if (at >= job.indices.size()) return;
    const size_t index = job.indices[at];
    Error ending = job.process->Ending();
    job.process.reset();
    // A child that crashed or was killed may have left files.
    if (job.scratch[at] != nullptr) {
      ScratchDirectories::RemoveFiles(*job.scratch[at], index, 0);
    }
    Fail(index, Named(index, std::move(ending)));
    again_.insert(again_.begin(), job.indices.begin() + at + 1,
                  job.indices.end());
  }

  // Reports input `index` from its child's `report`; commits its outputs
  // from `scratch` when it succeeded.
  void Finish(size_t index, TemporaryDirectory* scratch, JobReport report) {
    share_.Finish(index);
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
    if (result.status) result.status = Claim(index, result);
    if (result.status && result.skipped) {
      Skipped(index);
      return;
    }
    if (options_.dryRun) {
      reporter_.Warnings(result);
      if (result.status) {
        outputs_ += result.outputs.size();
        Listed(index, DryRunText(tasks_[index], result));
      } else {
        Listed(index, std::move(result.status).error());
      }
      return;
    }
    size_t committed = 0;
    if (result.status) {
      for (const JobOutput& output : result.outputs) {
        Status put = scratch->Commit(output.file, output.output);
        if (!put) {
          result.status = Named(index, std::move(put).error());
          break;
        }
        ++committed;
      }
    }
    if (committed < result.outputs.size() || !result.status) {
      ScratchDirectories::RemoveFiles(*scratch, index, committed);
    }
    if (result.status) outputs_ += result.outputs.size();
    Report(std::move(result));
  }

  // Claims the outputs of input `index`; fails (usage, naming the input)
  // when another input of the run claimed one of them.
  Status Claim(size_t index, const JobResult& result) {
    for (const JobOutput& output : result.outputs) {
      Status claimed = claims_.Claim(output.output, index, result.input);
      if (!claimed) {
        claims_.Release(index);
        return Named(index, std::move(claimed).error());
      }
    }
    return {};
  }

  // `error` with its message starting with input `index`.
  Error Named(size_t index, Error error) const {
    return WithContext(tasks_[index].input, std::move(error));
  }

  // Reports `error` as the result of input `index`.
  void Fail(size_t index, Error error) {
    share_.Finish(index);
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
    if (!result.status) {
      outcome_.Add(result.status.error());
      failures_.push_back(result.status.error().message);
      ++failed_;
    }
    reporter_.Result(result);
    if (settings_.onResult) settings_.onResult(result);
  }

  // Keeps what `--list` or `--dry-run` gave for input `index`, and writes
  // every listing and error that is due, in the order of the inputs.
  void Listed(size_t index, Result<std::string> listing) {
    ++done_;
    listings_[index].emplace(std::move(listing));
    while (nextListed_ < files_ && listings_[nextListed_].has_value()) {
      const Result<std::string>& next = *listings_[nextListed_];
      if (next) {
        reporter_.Listing(next.value());
      } else {
        reporter_.Error(next.error().message);
        outcome_.Add(next.error());
        failures_.push_back(next.error().message);
        ++failed_;
      }
      listings_[nextListed_].reset();
      ++nextListed_;
    }
  }

  // Input `index` was skipped: its outputs exist (--skip-existing). A dry
  // run says so in its place among the listings.
  void Skipped(size_t index) {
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
    std::vector<size_t> waiting(again_.begin(), again_.end());
    for (Running& job : running_) {
      // An input whose report came whole before the stop was finished.
      job.process->Read();
      TakeReports(job);
      job.process->Stop();
      const size_t at = job.current();
      if (at >= job.indices.size()) continue;  // all done
      cutShort.push_back(tasks_[job.indices[at]].input);
      waiting.insert(waiting.end(), job.indices.begin() + at + 1,
                     job.indices.end());
    }
    std::sort(waiting.begin(), waiting.end());
    for (size_t index : waiting) notStarted.push_back(tasks_[index].input);
    for (size_t i = next_; i < files_; ++i) {
      notStarted.push_back(tasks_[i].input);
    }
    running_.clear();
    scratch_.Clear();
    reporter_.Lines(
        StopLines(signalNumber, cutShort, notStarted,
                  !options_.list && !options_.dryRun && files_ > 1));
    outcome_.Stop(signalNumber);
  }

  const ExportOptions& options_;  // the run's
  const Importer& importer_;
  const Plugin* plugin_;
  const std::vector<Task>& tasks_;
  OutputClaims& claims_;
  const RunnerSettings& settings_;
  Reporter& reporter_;
  SignalWatch& signals_;
  const size_t files_;
  const std::vector<uint64_t> sizes_;  // of each input, 0 when unknown
  size_t jobs_ = 1;
  // The progress line's share done and time.
  progress::BatchShare share_;
  progress::TimeEstimate estimate_;

  // Declared before the jobs that write into them.
  MadeDirectories made_;
  ScratchDirectories scratch_;
  std::list<Running> running_;
  // Inputs to start again: those after one that failed in a shared child.
  std::deque<size_t> again_;
  size_t next_ = 0;
  size_t done_ = 0;
  size_t failed_ = 0;
  size_t skipped_ = 0;
  std::vector<std::string> failures_;
  size_t outputs_ = 0;  // written, or in a dry run to be written
  int stoppedBy_ = 0;
  // Whether this process has made the file-stream look-ups the children
  // would each make (parent_warmup.h).
  bool streamCallsBound_ = false;
  std::chrono::steady_clock::time_point nextWatch_;
  RunOutcome outcome_;
  // --list, --dry-run: what each input gave, until it is printed.
  std::vector<std::optional<Result<std::string>>> listings_;
  size_t nextListed_ = 0;
};

// The files of every job of `plan` (`FindInputFiles`), in the order of the
// jobs, with a line in `warnings` for each file skipped (on failure too).
// Fails as `FindInputFiles` does.
Result<std::vector<std::vector<InputFile>>> FindPlanFiles(
    const ExportPlan& plan, std::vector<std::string>* warnings) {
  std::vector<std::vector<InputFile>> files;
  for (const ExportOptions& job : plan.jobs) {
    Result<std::vector<InputFile>> found = FindInputFiles(job.inputs, warnings);
    if (!found) return std::move(found).error();
    files.push_back(std::move(found).value());
  }
  return files;
}

// The tasks of every job of `plan` over its `files`, with their outputs
// named (none for --list), and the outputs known before any import claimed
// in `claims`. Adds a line to `notes` for each set of outputs that keep
// their inputs' extensions to stay apart. Fails (usage) when outputs
// collide.
Result<std::vector<Task>> PlanTasks(
    const ExportPlan& plan, const std::vector<std::vector<InputFile>>& files,
    const std::string& extension, OutputClaims& claims,
    std::vector<std::string>* notes) {
  std::vector<Task> tasks;
  std::vector<PlannedOutput> planned;
  for (size_t j = 0; j < plan.jobs.size(); ++j) {
    const ExportOptions& job = plan.jobs[j];
    std::vector<std::string> plain(files[j].size());
    if (!plan.run.list) {
      Result<std::vector<std::string>> resolved =
          ResolveOutputPaths(job, files[j], extension);
      if (!resolved) return std::move(resolved).error();
      plain = std::move(resolved).value();
    }
    const bool byClip = !plan.run.list && OutputsNamedByClip(job);
    const bool intoDirectory = OutputIsDirectory(job);
    for (size_t i = 0; i < files[j].size(); ++i) {
      Task task;
      task.options = &job;
      task.input = files[j][i].path;
      task.outputs.byClip = byClip;
      task.mirrored = !files[j][i].folder.empty();
      planned.push_back({task.input, plain[i], intoDirectory});
      tasks.push_back(std::move(task));
    }
  }
  if (plan.run.list) return tasks;
  *notes = KeepExtensionsWhereOutputsMeet(&planned);
  for (size_t owner = 0; owner < tasks.size(); ++owner) {
    Task& task = tasks[owner];
    const ExportOptions& job = *task.options;
    task.outputs.plain = planned[owner].output;
    const std::string& plain = task.outputs.plain;
    Status claimed;
    if (task.outputs.byClip && !job.clips.empty()) {
      for (const ClipCut& clip : job.clips) {
        claimed = claims.Claim(ClipOutputPath(plain, clip.name, 0), owner,
                               task.input, kOutputChoiceAdvice);
        if (!claimed) break;
      }
    } else if (task.outputs.byClip) {
      claimed =
          claims.ClaimClipNames(plain, owner, task.input, kOutputChoiceAdvice);
    } else {
      claimed = claims.Claim(plain, owner, task.input, kOutputChoiceAdvice);
    }
    if (!claimed) return std::move(claimed).error();
  }
  return tasks;
}

}  // namespace

RunOutcome RunExports(const ExportPlan& plan, const Importer& importer,
                      std::ostream& out, std::ostream& err,
                      const RunnerSettings& settings) {
  const ExportOptions& run = plan.run;
  Reporter reporter(out, err, run.quiet, run.verbose);
  RunOutcome outcome;
  std::unique_ptr<Plugin> plugin;
  std::string extension;
  if (!run.list) {
    Result<std::unique_ptr<Plugin>> loaded = run.pluginPath.empty()
                                                 ? LoadDefaultPlugin()
                                                 : Plugin::Load(run.pluginPath);
    if (!loaded) {
      reporter.Error(loaded.error().message);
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
      reporter.Error("warning: " + warning);
    }
  }
  if (!files) {
    reporter.Error(files.error().message);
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
    reporter.Error(tasks.error().message);
    outcome.Add(tasks.error());
    return outcome;
  }
  if (!run.quiet) {
    for (const std::string& note : notes) reporter.Error("warning: " + note);
  }

  Result<std::unique_ptr<SignalWatch>> signals = SignalWatch::Install();
  if (!signals) {
    reporter.Error(signals.error().message);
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
  if (!run.list) reporter.End(loop.failures(), taskCount);
  return outcome;
}

RunOutcome RunExports(const ExportOptions& options, const Importer& importer,
                      std::ostream& out, std::ostream& err,
                      const RunnerSettings& settings) {
  return RunExports(ExportPlan{options, {options}, {}, {}}, importer, out, err,
                    settings);
}

}  // namespace kin::host
