/*
 * Runs every input in a child process and reports the results. `RunExports` loads the plug-in and
 * resolves the output paths (both skipped for `--list`), installs the signal watch and runs a
 * `Loop`. The `Loop` keeps up to `jobs_` children, each export writing to a temporary file beside
 * its final path. A poll loop waits on the signal pipe and the children's pipes, reads them, reaps
 * finished children, kills any over their limits and redraws the progress line. Exports are
 * committed or discarded and reported as they end, while listings are held and printed in input
 * order. A stop signal ends the children and drops their temporary files.
 */
#include "host/export_runner.h"

#include <poll.h>
#include <string.h>

#include <algorithm>
#include <list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/animation_choice.h"
#include "host/export_job.h"
#include "host/job_process.h"
#include "host/output_files.h"
#include "host/plugin_loader.h"
#include "host/signal_watch.h"

namespace kin::host {
namespace {

constexpr const char* kPrefix = kMessagePrefix;

// How often the limits of running children are checked.
constexpr std::chrono::milliseconds kWatchInterval{50};

// Everything written to the two streams; the progress line is cleared
// before any other line.
class Reporter {
 public:
  Reporter(std::ostream& out, std::ostream& err, bool quiet)
      : out_(out), err_(err), quiet_(quiet) {}

  // Quiet hides warnings and the success line, but never errors. Both streams are flushed, so each
  // result appears as soon as its job ends, such as "in -> out (1 bone, 60 frames; ...)".
  void Result(const JobResult& result) {
    ClearProgress();
    if (!quiet_) {
      for (const std::string& warning : result.warnings) {
        err_ << kPrefix << result.input << ": warning: " << warning << '\n';
      }
    }
    if (!result.status) {
      err_ << kPrefix << result.status.error().message << '\n';
    } else if (!quiet_) {
      out_ << result.input << " -> " << result.output << " (" << result.bones
           << (result.bones == 1 ? " bone, " : " bones, ") << result.frames
           << (result.frames == 1 ? " frame" : " frames") << result.details
           << ")\n";
    }
    err_.flush();
    out_.flush();
  }

  void Error(const std::string& text) {
    ClearProgress();
    err_ << kPrefix << text << '\n';
    err_.flush();
  }

  void Listing(const std::string& text) {
    ClearProgress();
    out_ << text;
    out_.flush();
  }

  // `\r` returns to the start of the line and `\x1b[K` erases what follows, so each redraw
  // overwrites the last; `drawn_` records that a line is on screen.
  void Progress(size_t done, size_t files, int64_t posed, int64_t total) {
    err_ << '\r' << kPrefix << done << '/' << files << " files, " << posed
         << '/' << total << " frames\x1b[K";
    err_.flush();
    drawn_ = true;
  }

  void ClearProgress() {
    // Escape codes are written only when a progress line was drawn, so runs without progress never
    // emit them.
    if (drawn_) err_ << "\r\x1b[K";
    drawn_ = false;
  }

 private:
  std::ostream& out_;
  std::ostream& err_;
  bool quiet_;
  bool drawn_ = false;
};

// An input whose job runs in a child.
struct Running {
  size_t index = 0;
  std::unique_ptr<JobProcess> process;
  std::optional<TemporaryOutput> temporary;  // exports only
};

// One run: starts up to `jobs` children, watches them from a poll loop,
// commits and reports each result as it comes, and stops everything on
// SIGINT, SIGTERM or SIGHUP.
class Loop {
 public:
  Loop(const ExportOptions& options, const Importer& importer,
       const Plugin* plugin, const std::vector<std::string>& outputs,
       const RunnerSettings& settings, Reporter& reporter, SignalWatch& signals)
      : options_(options),
        importer_(importer),
        plugin_(plugin),
        outputs_(outputs),
        settings_(settings),
        reporter_(reporter),
        signals_(signals),
        files_(options.inputs.size()),
        listings_(files_) {
    // `hardware_concurrency` may give 0. The clamp makes at least 1 job and at most one per file:
    // 16 cores and 3 files give 3.
    unsigned jobs =
        options.jobs != 0 ? options.jobs : std::thread::hardware_concurrency();
    jobs_ = std::clamp<size_t>(jobs, 1, std::max<size_t>(files_, 1));
    // The memory share is computed for the clamped job count, not the requested one.
    limits_.memoryBytes =
        MemoryShare(options.maxMemory, static_cast<unsigned>(jobs_));
    limits_.seconds = options.timeoutSeconds;
  }

  // Runs every input, or until a stop signal. Returns the outcome.
  RunOutcome Run() {
    auto nextDraw = std::chrono::steady_clock::now() + settings_.progressDelay;
    // Progress is drawn only when enabled, not quiet and not listing.
    const bool progress =
        settings_.progress && !options_.quiet && !options_.list;
    while (true) {
      // No new child starts after a stop signal.
      if (stoppedBy_ == 0) StartJobs();
      // The loop ends once nothing runs and either every input was started or a signal stopped the
      // run.
      if (running_.empty() && (next_ >= files_ || stoppedBy_ != 0)) break;

      std::vector<pollfd> fds;
      // The signal pipe is always entry 0, which is checked first below.
      fds.push_back({signals_.fd(), POLLIN, 0});
      for (const Running& job : running_) {
        if (job.process->fd() >= 0) {
          fds.push_back({job.process->fd(), POLLIN, 0});
        }
      }
      // The wait is at most the watch interval, and shorter when a redraw is due; an overdue
      // redraw clamps it to 0.
      auto wait = kWatchInterval;
      if (progress) {
        const auto untilDraw =
            std::chrono::duration_cast<std::chrono::milliseconds>(
                nextDraw - std::chrono::steady_clock::now());
        wait = std::clamp(untilDraw, std::chrono::milliseconds(0), wait);
      }
      // The result is not checked: reading, reaping and limit checks run on every pass, so limits
      // are looked at about every 50 ms even with no input.
      poll(fds.data(), fds.size(), static_cast<int>(wait.count()));

      if (fds[0].revents != 0) {
        // `Drain` gives the stopping signal's number, or 0.
        const int stop = signals_.Drain();
        if (stop != 0) {
          Stop(stop);
          break;
        }
      }
      // Every child's pipe is read before any child is reaped in the next loop.
      for (Running& job : running_) job.process->Read();
      for (auto job = running_.begin(); job != running_.end();) {
        if (job->process->Reap()) {
          Finish(*job);
          // `erase` returns the next element, so entries can be removed while walking the list.
          job = running_.erase(job);
        } else {
          ++job;
        }
      }
      Watch();
      if (progress && std::chrono::steady_clock::now() >= nextDraw) {
        // Ended jobs' frames are kept in `posedDone_` and `totalDone_`; running ones add their
        // live counts from their slots.
        int64_t posed = posedDone_;
        int64_t total = totalDone_;
        for (const Running& job : running_) {
          posed += job.process->slot().framesPosed.load();
          total += job.process->slot().framesTotal.load();
        }
        reporter_.Progress(done_, files_, posed, total);
        nextDraw =
            std::chrono::steady_clock::now() + settings_.progressInterval;
      }
    }
    reporter_.ClearProgress();
    return outcome_;
  }

  size_t failed() const { return failed_; }
  int stoppedBy() const { return stoppedBy_; }

 private:
  void StartJobs() {
    // `next_` only advances, so an input that fails to start is never tried again.
    while (running_.size() < jobs_ && next_ < files_) {
      const size_t index = next_;
      Running job;
      job.index = index;
      if (!options_.list) {
        Result<TemporaryOutput> temporary =
            TemporaryOutput::CreateBeside(outputs_[index]);
        // A temporary file that cannot be made fails its input, and no child starts for it.
        if (!temporary) {
          ++next_;
          Fail(index, Named(index, std::move(temporary).error()));
          continue;
        }
        job.temporary.emplace(std::move(temporary).value());
      }
      // The child is told to close the signal pipe and every other child's pipe, so it holds none
      // of them open.
      std::vector<int> closeInChild = {signals_.readFd(), signals_.writeFd()};
      for (const Running& other : running_) {
        if (other.process->fd() >= 0) {
          closeInChild.push_back(other.process->fd());
        }
      }
      Result<std::unique_ptr<JobProcess>> started =
          JobProcess::Start(Work(index, job), limits_, closeInChild);
      if (!started) {
        // With other children running, a failed start lowers `jobs_` to their number and leaves
        // `next_` on this input for a later pass. This input's temporary file goes with `job`, and
        // a new one is made on the next try. Only when nothing runs is the failure reported.
        if (!running_.empty()) {
          // The system gives no more processes now: go on with fewer.
          jobs_ = running_.size();
          return;
        }
        ++next_;
        Fail(index, Named(index, std::move(started).error()));
        continue;
      }
      ++next_;
      job.process = std::move(started).value();
      running_.push_back(std::move(job));
    }
  }

  // What the child of input `index` does.
  ChildWork Work(size_t index, const Running& job) const {
    const std::string& input = options_.inputs[index];
    if (options_.list) {
      // The child returns either the listing or the error as its status.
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
    const std::string& output = outputs_[index];
    // The path is copied into the closure because `job` is a local of `StartJobs` and is moved
    // once this returns.
    const std::string writeTo = job.temporary->path();
    return [this, &input, &output, writeTo](JobSlot& slot) {
      const JobContext context{&importer_, plugin_, &slot.framesPosed,
                               &slot.framesTotal, &slot.stage};
      JobReport report;
      report.result = RunExportJob(options_, input, output, writeTo, context);
      return report;
    };
  }

  // Kills the children past their memory or time.
  void Watch() {
    // Time is checked first, so a child over both limits is killed for time.
    const auto timeLimit = std::chrono::seconds(limits_.seconds);
    for (Running& job : running_) {
      if (job.process->Age() > timeLimit) {
        job.process->Kill(KillReason::kTime);
      } else if (job.process->GrowthBytes() > limits_.memoryBytes) {
        job.process->Kill(KillReason::kMemory);
      }
    }
  }

  // Reports the end of `job`; commits its output when it succeeded.
  void Finish(Running& job) {
    // The counters are read before `reset`, because the slot belongs to the process.
    posedDone_ += job.process->slot().framesPosed.load();
    totalDone_ += job.process->slot().framesTotal.load();
    Result<JobReport> ending = job.process->Ending();
    job.process.reset();
    // A child that ended without a report fails its input; its temporary file is removed when its
    // entry leaves `running_`.
    if (!ending) {
      Fail(job.index, Named(job.index, std::move(ending).error()));
      return;
    }
    JobReport& report = ending.value();
    if (options_.list) {
      if (report.result.status) {
        Listed(job.index, std::move(report.listing));
      } else {
        Listed(job.index, std::move(report.result.status).error());
      }
      return;
    }
    JobResult& result = report.result;
    // The input and output are set from the parent's own lists, not from the child's report.
    result.input = options_.inputs[job.index];
    result.output = outputs_[job.index];
    if (result.status) {
      // A failed commit turns the success into an error naming the input.
      Status committed = job.temporary->Commit();
      if (!committed) {
        result.status = Named(job.index, std::move(committed).error());
      }
    } else {
      job.temporary->Discard();
    }
    Report(std::move(result));
  }

  // `error` with its message starting with input `index`.
  Error Named(size_t index, Error error) const {
    error.message = options_.inputs[index] + ": " + error.message;
    return error;
  }

  // Reports `error` as the result of input `index`.
  void Fail(size_t index, Error error) {
    // In `--list` mode, errors go through the ordered listing queue like listings.
    if (options_.list) {
      Listed(index, std::move(error));
      return;
    }
    JobResult result;
    result.input = options_.inputs[index];
    result.output = outputs_[index];
    result.status = std::move(error);
    Report(std::move(result));
  }

  void Report(JobResult result) {
    // Every reported input counts as done; failures are also added to the outcome.
    ++done_;
    if (!result.status) {
      outcome_.Add(result.status.error());
      ++failed_;
    }
    reporter_.Result(result);
    if (settings_.onResult) settings_.onResult(result);
  }

  // Keeps what `--list` gave for input `index`, and writes every listing
  // and error that is due, in the order of the inputs.
  void Listed(size_t index, Result<std::string> listing) {
    ++done_;
    // Inputs ending in the order 2, 0, 1: 2 is held, 0 prints on arrival, then 1 prints and
    // releases 2.
    listings_[index].emplace(std::move(listing));
    while (nextListed_ < files_ && listings_[nextListed_].has_value()) {
      const Result<std::string>& next = *listings_[nextListed_];
      if (next) {
        reporter_.Listing(next.value());
      } else {
        reporter_.Error(next.error().message);
        outcome_.Add(next.error());
        ++failed_;
      }
      listings_[nextListed_].reset();
      ++nextListed_;
    }
  }

  // Stops every child and removes every temporary file.
  void Stop(int signalNumber) {
    stoppedBy_ = signalNumber;
    // Each child is stopped before the list is cleared, which destroys the processes and their
    // temporary files.
    for (Running& job : running_) job.process->Stop();
    const size_t cut = running_.size();
    running_.clear();  // removes their temporary files
    // `sigabbrev_np` may give null for an unknown number, so "?" stands in.
    const char* name = sigabbrev_np(signalNumber);
    reporter_.Error("stopped by SIG" + std::string(name ? name : "?") + ": " +
                    std::to_string(cut) + (cut == 1 ? " input" : " inputs") +
                    " cut short and " + std::to_string(files_ - next_) +
                    " not started; their outputs are as they were");
    outcome_.Stop(signalNumber);
  }

  const ExportOptions& options_;
  const Importer& importer_;
  const Plugin* plugin_;
  const std::vector<std::string>& outputs_;
  const RunnerSettings& settings_;
  Reporter& reporter_;
  SignalWatch& signals_;
  const size_t files_;
  // Can fall during a run when the system refuses more processes.
  size_t jobs_ = 1;
  JobLimits limits_;

  std::list<Running> running_;
  // `next_` is the next input to start; `done_` counts inputs reported.
  size_t next_ = 0;
  size_t done_ = 0;
  size_t failed_ = 0;
  int64_t posedDone_ = 0;
  int64_t totalDone_ = 0;
  int stoppedBy_ = 0;
  RunOutcome outcome_;
  // --list: what each input gave, until it is printed.
  std::vector<std::optional<Result<std::string>>> listings_;
  // The first input whose listing has not been printed yet.
  size_t nextListed_ = 0;
};

}  // namespace

RunOutcome RunExports(const ExportOptions& options, const Importer& importer,
                      std::ostream& out, std::ostream& err,
                      const RunnerSettings& settings) {
  Reporter reporter(out, err, options.quiet);
  RunOutcome outcome;
  std::unique_ptr<Plugin> plugin;
  std::vector<std::string> outputs;
  // `--list` needs no plug-in or outputs: `plugin_` stays null and `outputs_` empty, and `Work`
  // reads neither in that mode.
  if (!options.list) {
    Result<std::unique_ptr<Plugin>> loaded = Plugin::Load(
        options.pluginPath.empty() ? DefaultPluginPath() : options.pluginPath);
    if (!loaded) {
      reporter.Error(loaded.error().message);
      outcome.Add(loaded.error());
      return outcome;
    }
    plugin = std::move(loaded).value();
    Result<std::vector<std::string>> resolved =
        ResolveOutputPaths(options, plugin->Extension());
    if (!resolved) {
      reporter.Error(resolved.error().message);
      outcome.Add(resolved.error());
      return outcome;
    }
    outputs = std::move(resolved).value();
  }

  // Installed only after the setup checks, so an early error returns without it.
  Result<std::unique_ptr<SignalWatch>> signals = SignalWatch::Install();
  if (!signals) {
    reporter.Error(signals.error().message);
    outcome.Add(signals.error());
    return outcome;
  }
  Loop loop(options, importer, plugin.get(), outputs, settings, reporter,
            *signals.value());
  outcome = loop.Run();
  // The summary appears only for exports that ran to the end without quiet: 5 files with 2 failed
  // give "3 of 5 files exported, 2 failed".
  if (!options.list && !options.quiet && loop.stoppedBy() == 0) {
    const size_t files = options.inputs.size();
    out << "kin export: " << files - loop.failed() << " of " << files
        << (files == 1 ? " file" : " files") << " exported";
    if (loop.failed() > 0) out << ", " << loop.failed() << " failed";
    out << '\n';
  }
  return outcome;
}

}  // namespace kin::host
