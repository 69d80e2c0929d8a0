// The outcome of a run over many files: whether anything failed, the kind
// that decides the run's exit code, and the signal that stopped it.
//
// Header only, over base/result.h alone: the `kin` command's reading
// commands (info, dump, validate) keep their outcome in it too, also in a
// kin built without the exporter host.
#ifndef KIN_HOST_RUN_RUN_OUTCOME_H_
#define KIN_HOST_RUN_RUN_OUTCOME_H_

#include "base/result.h"

namespace kin {

// The deciding kind is the first in `ErrorKind`'s order of those met. A run
// stopped by a signal (Ctrl-C, SIGTERM, a hang-up) is decided by that
// signal, whatever else it met.
class RunOutcome {
 public:
  void Add(ErrorKind kind) {
    if (!failed_ || static_cast<int>(kind) < static_cast<int>(worst_)) {
      worst_ = kind;
    }
    failed_ = true;
  }
  void Add(const Error& error) { Add(error.kind); }
  void Add(const RunOutcome& other) {
    if (other.failed_) Add(other.worst_);
    if (other.stoppedBy_ != 0) Stop(other.stoppedBy_);
  }
  // Records that the run was stopped by signal `signalNumber` (> 0).
  void Stop(int signalNumber) {
    if (stoppedBy_ == 0) stoppedBy_ = signalNumber;
  }

  bool ok() const { return !failed_ && stoppedBy_ == 0; }
  // Whether any failure was added (a stop by a signal is none).
  bool failed() const { return failed_; }
  // The signal that stopped the run; 0 when none did.
  int stoppedBy() const { return stoppedBy_; }
  // The deciding kind; only meaningful when something failed.
  ErrorKind worst() const { return worst_; }
  // Whether an internal error (a bug in kin) was among the failures.
  bool metInternalError() const {
    return failed_ && worst_ == ErrorKind::kInternal;
  }

 private:
  bool failed_ = false;
  ErrorKind worst_ = ErrorKind::kInvalidInput;
  int stoppedBy_ = 0;
};

}  // namespace kin

#endif  // KIN_HOST_RUN_RUN_OUTCOME_H_
