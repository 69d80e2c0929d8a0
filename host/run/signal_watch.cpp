/*
 * Turns watched signals into bytes on a non-blocking pipe for a poll loop. `Install` makes the
 * pipe, publishes its write end in a global that the handler reads, and saves each previous
 * disposition in `kWatched` order. The destructor puts those back before it withdraws the global
 * and closes the pipe. `Drain` reads back what arrived and picks out a stop signal.
 */
#include "host/run/signal_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/errno_text.h"

namespace kin::host {
namespace {

// The write end of the pipe of the watch that exists, or -1.
volatile sig_atomic_t gWriteFd = -1;

// SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGPIPE: the dispositions a watch
// changes, in the order of `SignalWatch::previous_`.
constexpr int kWatched[] = {SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGPIPE};

void OnSignal(int signalNumber) {
  // The handler keeps errno, since its write may change it under the code it interrupted.
  const int saved = errno;
  // Each watched signal number fits in one byte.
  const unsigned char byte = static_cast<unsigned char>(signalNumber);
  const int fd = gWriteFd;
  // A full pipe already holds a byte that wakes the loop.
  if (fd >= 0 && write(fd, &byte, 1) < 0) {
  }
  errno = saved;
}

}  // namespace

Result<std::unique_ptr<SignalWatch>> SignalWatch::Install() {
  // A write end in the global marks a live watch: one per process.
  if (gWriteFd >= 0) return IoError("signals are already being watched");
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    return IoError(std::string("cannot watch for signals: ") +
                   ErrnoText(errno));
  }
  std::unique_ptr<SignalWatch> watch(new SignalWatch(ends[0], ends[1]));
  // The global is set before any handler is installed, so a signal that comes in between already
  // finds the pipe.
  gWriteFd = ends[1];
  for (size_t i = 0; i < sizeof kWatched / sizeof kWatched[0]; ++i) {
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    if (kWatched[i] == SIGPIPE) {
      action.sa_handler = SIG_IGN;
    } else {
      action.sa_handler = OnSignal;
      // SA_RESTART resumes interrupted system calls; SA_NOCLDSTOP keeps stopped or continued
      // children from sending SIGCHLD.
      action.sa_flags =
          SA_RESTART | (kWatched[i] == SIGCHLD ? SA_NOCLDSTOP : 0);
    }
    sigaction(kWatched[i], &action, &watch->previous_[i]);
  }
  return watch;
}

SignalWatch::~SignalWatch() {
  for (size_t i = 0; i < sizeof kWatched / sizeof kWatched[0]; ++i) {
    sigaction(kWatched[i], &previous_[i], nullptr);
  }
  // The handlers are gone by now, so nothing writes to the ends as they are closed.
  gWriteFd = -1;
  close(readFd_);
  close(writeFd_);
}

int SignalWatch::Drain() {
  int stop = 0;
  unsigned char bytes[64];
  for (;;) {
    const ssize_t got = read(readFd_, bytes, sizeof bytes);
    // An empty non-blocking pipe gives -1 with EAGAIN, which ends the loop at the next check, as
    // does 0.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      for (int signalNumber : kStopSignals) {
        // The first stop signal in arrival order wins; SIGCHLD bytes are only emptied out.
        if (bytes[i] == signalNumber && stop == 0) stop = signalNumber;
      }
    }
  }
  return stop;
}

void SignalWatch::ResetInChild() {
  gWriteFd = -1;
  // SIGPIPE goes back to its default too, not left ignored.
  for (int signalNumber : kWatched) signal(signalNumber, SIG_DFL);
}

}  // namespace kin::host
