// Results in kin: a value or an error a person can act on.
//
// The reader, the exporter host and the `kin` command all report failure the
// same way. A call returns `Result<T>`, which holds either the value it
// produced or an `Error`; a call with nothing to return gives a `Status`. An
// error has a kind, which says whose move it is (the person typing the
// command, the disk, the input file, the export plug-in, or kin itself) and
// decides the exit code of the `kin` command, and a one-line message that
// says what failed and where: the file, and where it applies the byte
// offset, chunk, bone, frame or setting, and what was expected.
//
// A caller that knows more of where a failure happened says so with
// `WithContext`, which keeps the kind. Standard library only.
#ifndef KIN_BASE_RESULT_H_
#define KIN_BASE_RESULT_H_

#include <string>
#include <utility>
#include <variant>

namespace kin {

// The kinds of failure. When a run meets several, the kind that comes first
// in this list decides its outcome: a fault of kin itself beats everything
// (whatever else the run met may follow from it, and the one code that
// asks for a bug report must not hide behind another), then a malformed
// command, then a failing plug-in, then a file that cannot be read or
// written, then a file whose content is unusable.
enum class ErrorKind {
  kInternal,      // kin met a state it has no answer for: a bug in kin
  kUsage,         // the command line or a setting is malformed: fix it
  kPlugin,        // the export plug-in could not be loaded, or failed
  kIo,            // a file could not be read or written
  kInvalidInput,  // a file was read, but its content is unusable
};

// The number of kinds: every kind is below it.
inline constexpr int kErrorKindCount =
    static_cast<int>(ErrorKind::kInvalidInput) + 1;

struct Error {
  ErrorKind kind = ErrorKind::kIo;
  // One line: what failed and where, e.g.
  // "walk.kin: offset 16, INFO: chunk size is not a multiple of 4 (...)".
  std::string message;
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
  return Error{ErrorKind::kUsage, std::move(message)};
}
inline Error IoError(std::string message) {
  return Error{ErrorKind::kIo, std::move(message)};
}
inline Error InvalidInput(std::string message) {
  return Error{ErrorKind::kInvalidInput, std::move(message)};
}
inline Error PluginError(std::string message) {
  return Error{ErrorKind::kPlugin, std::move(message)};
}
// `message` says what kin met ("internal error: ..."); the `kin` command
// adds `kBugReportRequest` once at the end of the run.
inline Error InternalError(std::string message) {
  return Error{ErrorKind::kInternal, std::move(message)};
}

// What the `kin` command says, after everything else, when a run met an
// internal error.
inline constexpr const char* kBugReportRequest =
    "this is a bug in kin, not a fault of its input: please report it as a "
    "bug in kin, with the command you ran and, if you can, its input files";

// `error` with "`context`: " in front of its message, its kind kept:
// WithContext("walk.bvh", error) says which input failed.
inline Error WithContext(const std::string& context, Error error) {
  error.message = context + ": " + error.message;
  return error;
}

// The error for the exception being handled; call it only inside a catch
// block. It maps the exceptions kin expects: running out of memory means
// the input asks for more memory than there is (invalid input, "out of
// memory"); a failed system call (std::system_error, std::filesystem's
// errors among them) is I/O, with the system's text. kin's readers catch
// the exceptions they throw themselves and return errors, so no other
// exception is expected: anything else is an internal error ("internal
// error: " and what it says), a bug in kin.
Error ErrorFromCurrentException();

}  // namespace kin

#endif  // KIN_BASE_RESULT_H_
