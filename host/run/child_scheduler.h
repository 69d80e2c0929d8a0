// The children of a `kin export` run: starts up to `jobs` at once while
// inputs wait, each with one input or a group of small ones run one after
// another (job_groups.h), with the input's output folders made and a
// private directory for its files (scratch_directories.h); kills those past
// their limits of memory or time; gives those that ended; and starts again
// the inputs a child that ended early left.
#ifndef KIN_HOST_RUN_CHILD_SCHEDULER_H_
#define KIN_HOST_RUN_CHILD_SCHEDULER_H_

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "base/result.h"
#include "host/job/export_options.h"
#include "host/job/plugin_loader.h"
#include "host/run/export_tasks.h"
#include "host/run/input_queue.h"
#include "host/run/job_groups.h"
#include "host/run/job_limits.h"
#include "host/run/job_process.h"
#include "host/run/made_directories.h"
#include "host/run/scratch_directories.h"
#include "host/run/signal_watch.h"
#include "host/source/importer.h"

namespace kin::host {

// How often the limits of running children are checked.
inline constexpr std::chrono::milliseconds kWatchInterval{50};

// A child and the inputs whose jobs it runs, one after another.
struct RunningChild {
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

// What becomes of an input that ends before a child runs it.
class InputEnds {
 public:
  // Input `index` is skipped: its outputs exist (--skip-existing).
  virtual void Skipped(size_t index) = 0;
  // Input `index` failed with `error`, which does not name the input yet.
  virtual void Failed(size_t index, Error error) = 0;

 protected:
  ~InputEnds() = default;
};

class ChildScheduler {
 public:
  // For the run `run` (its --jobs, --list, --dry-run, --skip-existing) over
  // `tasks`, whose inputs are `sizes` bytes (0: unknown); the children run
  // `importer` and `plugin` (none for --list), and close the descriptors
  // of `signals`.
  ChildScheduler(const ExportOptions& run, const Importer& importer,
                 const Plugin* plugin, const std::vector<Task>& tasks,
                 const std::vector<uint64_t>& sizes,
                 const SignalWatch& signals);

  // Starts children while fewer than `jobs` run and inputs wait, each
  // with one input or a group of small ones; tells `ends` of each input
  // skipped or failed on the way. When the system gives no more processes
  // while some run, goes on with fewer.
  void StartChildren(InputEnds& ends);

  // Adds what to poll for of each running child to `fds`.
  void AddPollFds(std::vector<pollfd>* fds) const;
  // Reads what each running child sent.
  void ReadAll();
  // Takes out the children that ended, in the order they were started.
  std::list<RunningChild> TakeEnded();
  // Kills the children past their memory or time; looks once a watch
  // interval, however often it is called.
  void WatchLimits();

  std::list<RunningChild>& running() { return running_; }
  const std::list<RunningChild>& running() const { return running_; }
  bool Idle() const { return running_.empty(); }
  // Whether any input waits to start.
  bool Waiting() const { return queue_.Waiting(); }
  // Starts the inputs `begin` to `end` again, before any other.
  void StartAgain(std::vector<size_t>::const_iterator begin,
                  std::vector<size_t>::const_iterator end) {
    queue_.StartAgain(begin, end);
  }
  // Every input that waits and every one of `also`, in order
  // (`InputQueue::NotStarted`).
  std::vector<size_t> NotStarted(std::vector<size_t> also) const {
    return queue_.NotStarted(std::move(also));
  }

  // Forgets every child (each stopped already) and removes every private
  // directory with its files.
  void Forget();
  // Removes every private directory, then the output folders the run made
  // and left empty.
  void CleanUp();

 private:
  GroupedInput Grouped(size_t index) const;
  // Whether input `index` is skipped: --skip-existing and its outputs,
  // known before it is read, all exist.
  bool OutputsExist(size_t index) const;
  Result<TemporaryDirectory*> Prepare(size_t index);
  ChildWork Work(size_t index, const TemporaryDirectory* scratch) const;
  std::vector<int> FdsToClose() const;

  const ExportOptions& options_;  // the run's
  const Importer& importer_;
  const Plugin* plugin_;
  const std::vector<Task>& tasks_;
  const std::vector<uint64_t>& sizes_;
  const SignalWatch& signals_;
  size_t jobs_ = 1;
  InputQueue queue_;
  // Whether this process has made the file-stream look-ups the children
  // would each make (parent_warmup.h).
  bool streamCallsBound_ = false;
  std::chrono::steady_clock::time_point nextWatch_;
  // Declared before the children that write into them.
  MadeDirectories made_;
  ScratchDirectories scratch_;
  std::list<RunningChild> running_;
};

}  // namespace kin::host

#endif  // KIN_HOST_RUN_CHILD_SCHEDULER_H_
