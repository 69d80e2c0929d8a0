#include "host/run/child_scheduler.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "host/job/animation_choice.h"
#include "host/job/export_job.h"
#include "host/job/output_files.h"
#include "host/run/parent_warmup.h"

namespace kin::host {
ChildScheduler::ChildScheduler(const ExportOptions& run,
                               const Importer& importer, const Plugin* plugin,
                               const std::vector<Task>& tasks,
                               const std::vector<uint64_t>& sizes,
                               const SignalWatch& signals)
    : options_(run),
      importer_(importer),
      plugin_(plugin),
      tasks_(tasks),
      sizes_(sizes),
      signals_(signals),
      queue_(tasks.size()) {
  unsigned jobs =
      run.jobs != 0 ? run.jobs : std::thread::hardware_concurrency();
  jobs_ = std::clamp<size_t>(jobs, 1, std::max<size_t>(tasks.size(), 1));
}

void ChildScheduler::StartChildren(InputEnds& ends) {
  while (running_.size() < jobs_ && queue_.Waiting()) {
    RunningChild child;
    std::vector<ChildWork> works;
    JobGroup group(queue_.WaitingCount(), jobs_);
    while (queue_.Waiting() && !group.closed()) {
      const size_t index = queue_.Peek();
      const Task& task = tasks_[index];
      if (OutputsExist(index)) {
        queue_.Take();
        ends.Skipped(index);
        continue;
      }
      if (!group.Add(Grouped(index))) break;
      queue_.Take();
      if (child.indices.empty()) {
        child.limits.memoryBytes =
            MemoryShare(task.options->maxMemory, static_cast<unsigned>(jobs_));
        child.limits.seconds = task.options->timeoutSeconds;
      }
      Result<TemporaryDirectory*> scratch = Prepare(index);
      if (!scratch) {
        ends.Failed(index, std::move(scratch).error());
        continue;
      }
      child.indices.push_back(index);
      child.scratch.push_back(scratch.value());
      works.push_back(Work(index, scratch.value()));
    }
    if (works.empty()) continue;
    Result<std::unique_ptr<JobProcess>> started =
        JobProcess::Start(works, child.limits, FdsToClose());
    if (!started) {
      if (!running_.empty()) {
        // The system gives no more processes now: go on with fewer.
        jobs_ = running_.size();
        queue_.StartAgain(child.indices.begin(), child.indices.end());
        return;
      }
      for (size_t index : child.indices) ends.Failed(index, started.error());
      continue;
    }
    child.process = std::move(started).value();
    running_.push_back(std::move(child));
  }
}

void ChildScheduler::AddPollFds(std::vector<pollfd>* fds) const {
  for (const RunningChild& child : running_) {
    if (child.process->fd() >= 0) {
      fds->push_back({child.process->fd(), POLLIN, 0});
    }
    if (child.process->endFd() >= 0) {
      fds->push_back({child.process->endFd(), POLLIN, 0});
    }
  }
}

void ChildScheduler::ReadAll() {
  for (RunningChild& child : running_) child.process->Read();
}

std::list<RunningChild> ChildScheduler::TakeEnded() {
  std::list<RunningChild> ended;
  for (auto child = running_.begin(); child != running_.end();) {
    const auto at = child++;
    if (at->process->Reap()) ended.splice(ended.end(), running_, at);
  }
  return ended;
}

void ChildScheduler::WatchLimits() {
  // Each look at a child's memory reads /proc: once a watch interval is
  // enough, however often the run wakes.
  const auto now = std::chrono::steady_clock::now();
  if (now < nextWatch_) return;
  for (RunningChild& child : running_) {
    if (child.process->Age() > std::chrono::seconds(child.limits.seconds)) {
      child.process->Kill(KillReason::kTime);
    } else if (child.process->GrowthBytes() > child.limits.memoryBytes) {
      child.process->Kill(KillReason::kMemory);
    }
  }
  nextWatch_ = now + kWatchInterval;
}

void ChildScheduler::Forget() {
  running_.clear();
  scratch_.Clear();
}

void ChildScheduler::CleanUp() {
  // The run's private directories go first: a folder it made and left
  // empty is then removed.
  scratch_.Clear();
  made_.RemoveEmpty();
}

GroupedInput ChildScheduler::Grouped(size_t index) const {
  const Task& task = tasks_[index];
  return {importer_.ChecksEveryRead(task.input), sizes_[index], task.options};
}

bool ChildScheduler::OutputsExist(size_t index) const {
  if (!options_.skipExisting || options_.list) return false;
  const std::optional<std::vector<std::string>> known =
      KnownOutputs(tasks_[index]);
  return known && AllExist(*known);
}

// Makes the output folders of input `index`, and gives the scratch
// directory its files go into (none for --list and --dry-run). Fails as
// making a folder does.
Result<TemporaryDirectory*> ChildScheduler::Prepare(size_t index) {
  if (options_.list || options_.dryRun) {
    return static_cast<TemporaryDirectory*>(nullptr);
  }
  const Task& task = tasks_[index];
  made_.Note(std::filesystem::path(task.outputs.plain).parent_path().string());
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
ChildWork ChildScheduler::Work(size_t index,
                               const TemporaryDirectory* scratch) const {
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

// The descriptors a new child closes: the signal pipe's and those of the
// children already running.
std::vector<int> ChildScheduler::FdsToClose() const {
  std::vector<int> fds = {signals_.readFd(), signals_.writeFd()};
  for (const RunningChild& other : running_) {
    if (other.process->fd() >= 0) fds.push_back(other.process->fd());
    if (other.process->endFd() >= 0) fds.push_back(other.process->endFd());
  }
  return fds;
}

}  // namespace kin::host
