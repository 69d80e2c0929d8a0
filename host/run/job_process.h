// Inputs' jobs in a child process: one job, or several small ones in turn.
//
// `kin export` hands every input to an importer, and a damaged or hostile
// file can make it crash, run for ever or eat the machine's memory. So the
// jobs run in a child forked (not executed anew) from the single-threaded
// parent: the parent starts it with `JobProcess::Start`, polls `fd()`,
// calls `Read` when it is readable, takes each job's report as it comes
// (`TakeReport`), calls `Reap` to learn that the child ended, watches its
// memory and the time of the job it runs, and, when the child ended before
// its last report, asks `Ending` what became of the job it was running
// ("the importer crashed (SIGSEGV)", "the import needed more than 4 GiB",
// "the export took longer than 10 minutes"). The jobs after that one never
// started; the caller may start them again in another child.
//
// The child:
// - shares a `JobSlot` with the parent, through which the job's frame
//   counters and stage are seen while it runs;
// - ignores SIGINT, SIGTERM and SIGHUP (the parent decides, and stops it),
//   dies with the parent, dumps no core, and lets crashes end it plainly,
//   even where a sanitizer would catch them;
// - may not grow its address space past the memory limit where that limit
//   works (not under AddressSanitizer or ThreadSanitizer, whose shadow
//   memory needs far more); the parent's watch of its resident memory
//   (`ResidentBytes`) holds everywhere;
// - sends each job's report when the job is done (its length first, so
//   that the parent knows where it ends) and starts the next;
// - ends with `_exit` after its last report, so that nothing of the
//   parent's (temporary files, streams, destructors) runs twice.
#ifndef KIN_HOST_RUN_JOB_PROCESS_H_
#define KIN_HOST_RUN_JOB_PROCESS_H_

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "host/run/job_limits.h"
#include "host/run/job_report.h"

namespace kin::host {

// Memory shared by the parent and one child.
struct JobSlot {
  std::atomic<int64_t> framesPosed{0};
  std::atomic<int64_t> framesTotal{0};
  std::atomic<int> stage{kImporting};  // a `JobStage`
  // Set by the child when an allocation failed under its memory limit.
  std::atomic<int> outOfMemory{0};
};

// The work of one job: runs in the child, returns the report to send.
using ChildWork = std::function<JobReport(JobSlot& slot)>;

// Why the parent killed a child.
enum class KillReason {
  kNone,
  kMemory,
  kTime,
  kReportTooLarge,
  kBrokenReport,
  kStopped
};

// The largest report a child may send for one job.
inline constexpr size_t kMaxReportBytes = 64 << 20;

class JobProcess {
 public:
  // Starts `works` (at least one), one after another, in a child process
  // under `limits`: the memory limit holds for the child as a whole, the
  // time limit for each job. The child first closes `closeInChild`
  // (descriptors of the parent's it must not keep). Fails (I/O) when the
  // system gives no process, pipe or shared memory.
  static Result<std::unique_ptr<JobProcess>> Start(
      const std::vector<ChildWork>& works, const JobLimits& limits,
      const std::vector<int>& closeInChild);

  // Kills the child if it still runs and waits for it.
  ~JobProcess();
  JobProcess(const JobProcess&) = delete;
  JobProcess& operator=(const JobProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The pipe to poll for reading; -1 once it is closed.
  int fd() const { return fd_; }
  // A descriptor that polls readable once the child has ended, so that the
  // end is seen at once, not at the next watch; -1 where the system gives
  // none, or once the child is reaped.
  int endFd() const { return endFd_; }
  const JobSlot& slot() const { return *slot_; }

  // Reads what the child has sent, without waiting. Kills the child when
  // a report grows past `kMaxReportBytes`.
  void Read();
  // Takes the report of the job now running, once the child has sent all
  // of it, into `report`; the child's next job is then the one running.
  // False when no whole report is there yet; when one is there but does
  // not decode, the child is killed and the job fails (see `Ending`).
  bool TakeReport(JobReport* report);
  // The jobs whose reports were taken: the one now running is `works` of
  // `Start` at this index.
  size_t reportsTaken() const { return taken_; }
  // Whether the child has ended, checked without waiting; once it has,
  // the rest of its report is read and the pipe closed.
  bool Reap();
  // Kills the child (SIGKILL) for `reason`, unless it has ended; the first
  // reason given is the one `Ending` tells.
  void Kill(KillReason reason);
  // Kills the child, if it runs, and waits until it has ended.
  void Stop();

  // The memory the child holds beyond what it started with, in bytes.
  uint64_t GrowthBytes() const;
  // How long the job now running has run.
  std::chrono::steady_clock::duration Age() const {
    return std::chrono::steady_clock::now() - started_;
  }

  // What became of the job that was running when the child ended (once
  // `Reap` said it did, and every whole report was taken): invalid input,
  // with a message that says how the import or export ended (it names
  // neither the input nor the output).
  Error Ending() const;

 private:
  JobProcess(pid_t pid, int fd, int endFd, JobSlot* slot,
             uint64_t startResident, const JobLimits& limits);
  // The length that starts the report at `offset` of `received_`, whose
  // bytes reach that far.
  uint64_t LengthAt(size_t offset) const;
  // Whether a report being received is longer than `kMaxReportBytes`.
  bool Oversized();
  // Close the pipe, and the end descriptor.
  void Close();
  void CloseEnd();

  pid_t pid_;
  int fd_;
  int endFd_;
  JobSlot* slot_;
  uint64_t startResident_;
  JobLimits limits_;
  std::chrono::steady_clock::time_point started_;
  std::string received_;
  size_t consumed_ = 0;  // the bytes of `received_` taken as reports
  size_t scanned_ = 0;   // and those of whole reports, taken or not
  size_t taken_ = 0;
  bool ended_ = false;
  int status_ = 0;  // as waitpid gives it, once ended
  KillReason killed_ = KillReason::kNone;
};

}  // namespace kin::host

#endif  // KIN_HOST_RUN_JOB_PROCESS_H_
