// Results on the tool side of kin: a value or an error a person can act on.
//
// The reader, the exporter host and the `kin` command all report failure the
// same way. A call returns `Result<T>`, which holds either the value it
// produced or an `Error`; a call with nothing to return gives a `Status`. An
// error has a kind, which says whose move it is (the person typing the
// command, the disk, the input file, the export plug-in) and decides the
// exit code of the `kin` command, and a one-line message that says what
// failed and where: the file, and where it applies the byte offset, chunk,
// bone, frame or setting, and what was expected.
//
// A run over many files meets many errors; `RunOutcome` keeps the one rule
// by which their kinds combine into the run's outcome.
#ifndef KIN_READER_RESULT_H_
#define KIN_READER_RESULT_H_

#include <exception>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "reader/issue.h"

namespace kin {

// The kinds of failure. When a run meets several, the kind that comes first
// in this list decides its outcome: a malformed command beats everything,
// then a failing plug-in, then a file that cannot be read or written, then
// a file whose content is unusable.
enum class ErrorKind {
  kUsage,         // the command line or a setting is malformed: fix it
  kPlugin,        // the export plug-in could not be loaded, or failed
  kIo,            // a file could not be read or written
  kInvalidInput,  // a file was read, but its content is unusable
};

struct Error {
  ErrorKind kind = ErrorKind::kIo;
  // One line: what failed and where, e.g.
  // "walk.kin: offset 16, INFO: chunk size is not a multiple of 4 (...)".
  std::string message;
  // For a KIN file that breaks the format: every problem found, in the
  // order found (at most `reader::Report::kMaxIssuesPerCode` of each code).
  std::vector<reader::Issue> issues;
};

template <typename T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}      // NOLINT: implicit
  Result(Error error) : state_(std::move(error)) {}  // NOLINT: implicit

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // The value; only when `ok()` (otherwise throws std::bad_variant_access).
  const T& value() const& { return std::get<0>(state_); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }

  // The error; only when `!ok()` (otherwise throws std::bad_variant_access).
  const Error& error() const& { return std::get<1>(state_); }
  Error&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Error> state_;
};

// The result of a call that returns nothing but may fail.
template <>
class Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), ok_(false) {}  // NOLINT

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  // The error; only meaningful when `!ok()`.
  const Error& error() const& { return error_; }
  Error&& error() && { return std::move(error_); }

 private:
  Error error_;
  bool ok_ = true;
};

using Status = Result<void>;

inline Error UsageError(std::string message) {
  return Error{ErrorKind::kUsage, std::move(message), {}};
}
inline Error IoError(std::string message) {
  return Error{ErrorKind::kIo, std::move(message), {}};
}
inline Error InvalidInput(std::string message) {
  return Error{ErrorKind::kInvalidInput, std::move(message), {}};
}
inline Error PluginError(std::string message) {
  return Error{ErrorKind::kPlugin, std::move(message), {}};
}

// The error for the exception being handled; call it only inside a catch
// block. Running out of memory means the input asks for more than the
// machine has (invalid input); a failed system call is I/O; anything else
// is taken for unusable input. `where` goes in front of the message.
inline Error ErrorFromCurrentException(const std::string& where) {
  const std::string prefix = where.empty() ? "" : where + ": ";
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return InvalidInput(prefix + "out of memory");
  } catch (const std::system_error& e) {
    return IoError(prefix + e.what());
  } catch (const std::exception& e) {
    return InvalidInput(prefix + e.what());
  } catch (...) {
    return InvalidInput(prefix + "an unknown failure");
  }
}

// The outcome of a run over many files: whether anything failed, and the
// kind that decides the run's exit code (the first in `ErrorKind`'s order).
// A run stopped by a signal (Ctrl-C, SIGTERM, a hang-up) is decided by that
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
  // The signal that stopped the run; 0 when none did.
  int stoppedBy() const { return stoppedBy_; }
  // The deciding kind; only meaningful when something failed and no signal
  // stopped the run.
  ErrorKind worst() const { return worst_; }

 private:
  bool failed_ = false;
  ErrorKind worst_ = ErrorKind::kInvalidInput;
  int stoppedBy_ = 0;
};

namespace reader {
using kin::Error;
using kin::ErrorKind;
using kin::Result;
}  // namespace reader

}  // namespace kin

#endif  // KIN_READER_RESULT_H_
