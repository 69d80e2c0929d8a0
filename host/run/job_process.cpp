#include "host/run/job_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "base/errno_text.h"
#include "base/whole_write.h"
#include "host/run/signal_watch.h"

// Sanitizers that reserve shadow memory beside the program's own, far past
// any sensible limit on the address space.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KIN_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define KIN_SHADOW_MEMORY 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__)
#define KIN_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIN_LEAK_CHECK 1
#endif
#endif
#if defined(KIN_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>

// Each child checks for leaks before it reports (see `RunChild`). The
// importer library leaks on some damaged files, through the decompression
// library too (which nothing else here uses); those leaks are not this
// program's to fix, and a child that ends right after takes them with it.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libassimp.so\nleak:libz.so\n";
}
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
#endif

namespace kin::host {
namespace {

// Exit statuses of a child that ends before its report.
constexpr int kExitParentGone = 120;
constexpr int kExitOutOfMemory = 121;
[[maybe_unused]] constexpr int kExitLeaks = 122;  // leak-checking builds only

// The signals that end a process that crashed.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS,  SIGFPE, SIGILL,
                                 SIGABRT, SIGTRAP, SIGSYS};

// The child's slot, for the allocation-failure handler.
JobSlot* gChildSlot = nullptr;

void OnOutOfMemory() {
  if (gChildSlot != nullptr) gChildSlot->outOfMemory.store(1);
  _exit(kExitOutOfMemory);
}

// The length that starts each report on the pipe.
constexpr size_t kLengthBytes = 8;

std::string Framed(const std::string& report) {
  std::string bytes(kLengthBytes, '\0');
  uint64_t length = report.size();
  for (size_t i = 0; i < kLengthBytes; ++i) {
    bytes[i] = static_cast<char>(length & 0xFF);
    length >>= 8;
  }
  return bytes + report;
}

// The child's side: sets the process up, runs the works in turn, sends each
// report. `addressSpace` is the parent's when it forked: the child's own at
// its start, read there so that the child need not read /proc itself.
[[noreturn]] void RunChild(const std::vector<ChildWork>& works, JobSlot& slot,
                           int readEnd, int writeEnd, const JobLimits& limits,
                           const std::vector<int>& closeInChild, pid_t parent,
                           uint64_t addressSpace) {
  close(readEnd);
  for (int fd : closeInChild) close(fd);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(kExitParentGone);

  SignalWatch::ResetInChild();
  // The parent stops its children itself; a Ctrl-C meant for the run must
  // not end one first, as if it had crashed.
  for (int signalNumber : kStopSignals) signal(signalNumber, SIG_IGN);
  // A crash ends the child plainly, for the parent to report; a handler
  // (a sanitizer's) would turn it into an exit status.
  for (int signalNumber : kCrashSignals) signal(signalNumber, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  const rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
#if !defined(KIN_SHADOW_MEMORY)
  if (addressSpace > 0 && limits.memoryBytes <= RLIM_INFINITY - addressSpace) {
    const rlimit space = {addressSpace + limits.memoryBytes,
                          addressSpace + limits.memoryBytes};
    setrlimit(RLIMIT_AS, &space);
  }
#else
  (void)limits;
  (void)addressSpace;
#endif
  gChildSlot = &slot;
  std::set_new_handler(OnOutOfMemory);

  for (const ChildWork& work : works) {
    JobReport report;
    try {
      report = work(slot);
    } catch (...) {
      report.result.status = ErrorFromCurrentException();
    }
#if defined(KIN_LEAK_CHECK)
    if (__lsan_do_recoverable_leak_check() != 0) _exit(kExitLeaks);
#endif
    // The next job starts from nothing; should the child end before the
    // parent takes this report, the next job is the one that ended.
    slot.framesPosed.store(0);
    slot.framesTotal.store(0);
    slot.stage.store(kImporting);
    if (WriteAll(writeEnd, Framed(EncodeReport(report))) != 0) _exit(1);
  }
  _exit(0);
}

std::string SignalName(int signalNumber) {
  const char* abbreviation = sigabbrev_np(signalNumber);
  if (abbreviation == nullptr) return "signal " + std::to_string(signalNumber);
  return std::string("SIG") + abbreviation;
}

}  // namespace

Result<std::unique_ptr<JobProcess>> JobProcess::Start(
    const std::vector<ChildWork>& works, const JobLimits& limits,
    const std::vector<int>& closeInChild) {
  void* shared = mmap(nullptr, sizeof(JobSlot), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) {
    return IoError(std::string("cannot start a process: ") + ErrnoText(errno));
  }
  JobSlot* slot = new (shared) JobSlot;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    const int error = errno;
    munmap(shared, sizeof(JobSlot));
    return IoError(std::string("cannot start a process: ") + ErrnoText(error));
  }
  const MemoryUse own = OwnMemoryUse();
  const pid_t parent = getpid();
  // No signal handler may run in the child before it has reset them.
  sigset_t all, previous;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = fork();
  if (pid == 0) {
    RunChild(works, *slot, ends[0], ends[1], limits, closeInChild, parent,
             own.addressSpaceBytes);
  }
  const int error = errno;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  close(ends[1]);
  if (pid < 0) {
    close(ends[0]);
    munmap(shared, sizeof(JobSlot));
    return IoError(std::string("cannot start a process: ") + ErrnoText(error));
  }
  fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  // Close-on-exec already; -1 on systems before Linux 5.3.
  const int endFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  return std::unique_ptr<JobProcess>(
      new JobProcess(pid, ends[0], endFd, slot, own.residentBytes, limits));
}

JobProcess::JobProcess(pid_t pid, int fd, int endFd, JobSlot* slot,
                       uint64_t startResident, const JobLimits& limits)
    : pid_(pid),
      fd_(fd),
      endFd_(endFd),
      slot_(slot),
      startResident_(startResident),
      limits_(limits),
      started_(std::chrono::steady_clock::now()) {}

JobProcess::~JobProcess() {
  Stop();
  slot_->~JobSlot();
  munmap(slot_, sizeof(JobSlot));
}

void JobProcess::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void JobProcess::CloseEnd() {
  if (endFd_ >= 0) close(endFd_);
  endFd_ = -1;
}

void JobProcess::Read() {
  char buffer[65536];
  while (fd_ >= 0) {
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got > 0) {
      received_.append(buffer, static_cast<size_t>(got));
      if (Oversized()) {
        Kill(KillReason::kReportTooLarge);
        Close();
      }
    } else if (got == 0) {
      Close();
    } else if (errno != EINTR) {
      return;  // nothing more for now
    }
  }
}

uint64_t JobProcess::LengthAt(size_t offset) const {
  uint64_t length = 0;
  for (size_t i = kLengthBytes; i-- > 0;) {
    length = (length << 8) | static_cast<unsigned char>(received_[offset + i]);
  }
  return length;
}

bool JobProcess::Oversized() {
  // Past the whole reports, to the one still coming.
  while (received_.size() - scanned_ >= kLengthBytes) {
    const uint64_t length = LengthAt(scanned_);
    if (length > kMaxReportBytes) return true;
    if (length > received_.size() - scanned_ - kLengthBytes) return false;
    scanned_ += kLengthBytes + static_cast<size_t>(length);
  }
  return false;
}

bool JobProcess::TakeReport(JobReport* report) {
  const size_t waiting = received_.size() - consumed_;
  if (waiting < kLengthBytes) return false;
  const uint64_t length = LengthAt(consumed_);
  if (length > kMaxReportBytes) {
    Kill(KillReason::kReportTooLarge);
    return false;
  }
  if (length > waiting - kLengthBytes) return false;
  const std::string bytes = received_.substr(consumed_ + kLengthBytes, length);
  if (!DecodeReport(bytes, report)) {
    Kill(KillReason::kBrokenReport);
    return false;
  }
  consumed_ += kLengthBytes + length;
  if (consumed_ == received_.size()) {
    received_.clear();
    consumed_ = 0;
    scanned_ = 0;
  }
  ++taken_;
  started_ = std::chrono::steady_clock::now();
  return true;
}

bool JobProcess::Reap() {
  if (ended_) return true;
  int status = 0;
  const pid_t got = waitpid(pid_, &status, WNOHANG);
  if (got == 0 || (got < 0 && errno == EINTR)) return false;
  ended_ = true;
  // Gone without a status (reaped elsewhere): it ended without a report.
  status_ = got == pid_ ? status : 0xFF00;
  Read();  // what is left in the pipe
  Close();
  CloseEnd();
  return true;
}

void JobProcess::Kill(KillReason reason) {
  if (ended_) return;
  if (killed_ == KillReason::kNone) killed_ = reason;
  kill(pid_, SIGKILL);
}

void JobProcess::Stop() {
  if (!ended_) {
    Kill(KillReason::kStopped);
    int status = 0;
    pid_t got;
    do {
      got = waitpid(pid_, &status, 0);
    } while (got < 0 && errno == EINTR);
    ended_ = true;
    status_ = status;
  }
  Close();
  CloseEnd();
}

uint64_t JobProcess::GrowthBytes() const {
  const uint64_t resident = ResidentBytes(pid_);
  return resident > startResident_ ? resident - startResident_ : 0;
}

Error JobProcess::Ending() const {
  const bool importing = slot_->stage.load() == kImporting;
  const std::string doing = importing ? "the import" : "the export";
  switch (killed_) {
    case KillReason::kTime:
      return InvalidInput(doing + " took longer than " +
                          DurationText(limits_.seconds));
    case KillReason::kMemory:
      return InvalidInput(doing + " needed more than " +
                          MemoryText(limits_.memoryBytes));
    case KillReason::kReportTooLarge:
      return InvalidInput(doing + " sent a report larger than " +
                          MemoryText(kMaxReportBytes));
    case KillReason::kBrokenReport:
      return InvalidInput(doing + " sent a report that does not read back");
    case KillReason::kStopped:
      return InvalidInput(doing + " was stopped");
    case KillReason::kNone:
      break;
  }
  if (slot_->outOfMemory.load() != 0) {
    return InvalidInput(doing + " needed more than " +
                        MemoryText(limits_.memoryBytes));
  }
  if (WIFSIGNALED(status_)) {
    const int signalNumber = WTERMSIG(status_);
    for (int crash : kCrashSignals) {
      if (signalNumber == crash) {
        return InvalidInput(
            std::string(importing ? "the importer" : "the export") +
            " crashed (" + SignalName(signalNumber) + ")");
      }
    }
    return InvalidInput(doing + " was killed (" + SignalName(signalNumber) +
                        ")");
  }
  return InvalidInput(doing + " ended without a result (exit status " +
                      std::to_string(WEXITSTATUS(status_)) + ")");
}

}  // namespace kin::host
