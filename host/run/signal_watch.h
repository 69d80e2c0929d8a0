// Signals as bytes on a pipe, for a single-threaded poll loop.
//
// While a `SignalWatch` exists, SIGINT, SIGTERM and SIGHUP (the signals
// that ask a run to stop) and SIGCHLD (a child process ended) no longer act
// on their own: each one writes a byte to a pipe that the loop polls, and
// the loop decides what to do. SIGPIPE is ignored meanwhile, so that a
// closed standard output shows as a failed write, not a sudden end. The
// previous dispositions come back when it goes. One at a time per process.
#ifndef KIN_HOST_RUN_SIGNAL_WATCH_H_
#define KIN_HOST_RUN_SIGNAL_WATCH_H_

#include <signal.h>

#include <memory>

#include "base/result.h"

namespace kin::host {

class SignalWatch {
 public:
  // Installs the handlers. Fails (I/O) when the pipe cannot be made or
  // another watch exists.
  static Result<std::unique_ptr<SignalWatch>> Install();
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // The end of the pipe to poll for reading.
  int fd() const { return readFd_; }
  // Both ends of the pipe, which a child process should close.
  int readFd() const { return readFd_; }
  int writeFd() const { return writeFd_; }

  // Empties the pipe. Returns the first of SIGINT, SIGTERM and SIGHUP that
  // arrived, or 0 when none did (only children ended).
  int Drain();

  // Puts every signal this watch handles back to its default action, as a
  // child process started under the watch wants them; called there, before
  // the child unblocks signals.
  static void ResetInChild();

 private:
  SignalWatch(int readFd, int writeFd) : readFd_(readFd), writeFd_(writeFd) {}

  int readFd_;
  int writeFd_;
  struct sigaction previous_[5] = {};
};

// The signals that ask a run to stop.
inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace kin::host

#endif  // KIN_HOST_RUN_SIGNAL_WATCH_H_
