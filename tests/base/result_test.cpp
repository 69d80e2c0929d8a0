// Errors keep their kind when a caller adds where they happened, and the
// exceptions that reach kin's catch blocks become errors of the kind that
// says whose move it is: the expected ones as the input's or the system's,
// everything else as a bug in kin.
#include "base/result.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace kin {
namespace {

const char* KindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kInternal:
      return "internal";
    case ErrorKind::kUsage:
      return "usage";
    case ErrorKind::kPlugin:
      return "plugin";
    case ErrorKind::kIo:
      return "io";
    case ErrorKind::kInvalidInput:
      return "invalid input";
  }
  return "no kind";
}

TEST(WithContext, PutsTheContextFirstAndKeepsEveryKind) {
  const std::vector<Error> errors = {
      InternalError("internal error: vector::at"),
      UsageError("'0' is not a frame rate"),
      PluginError("ExportAnim returned 16"),
      IoError("cannot open: No such file or directory"),
      InvalidInput("no skeleton"),
  };
  // One of each kind.
  ASSERT_EQ(static_cast<size_t>(kErrorKindCount), errors.size());
  for (int k = 0; k < kErrorKindCount; ++k) {
    EXPECT_EQ(static_cast<ErrorKind>(k), errors[k].kind);
  }
  for (const Error& inner : errors) {
    SCOPED_TRACE(KindName(inner.kind));
    const Error once = WithContext("--fps", inner);
    EXPECT_EQ(inner.kind, once.kind);
    EXPECT_EQ("--fps: " + inner.message, once.message);
    // Contexts nest, the outermost first.
    const Error twice = WithContext("walk.bvh", once);
    EXPECT_EQ(inner.kind, twice.kind);
    EXPECT_EQ("walk.bvh: --fps: " + inner.message, twice.message);
  }
}

// What ErrorFromCurrentException makes of the exception `thrown` throws.
Error Caught(const std::function<void()>& thrown) {
  try {
    thrown();
  } catch (...) {
    return ErrorFromCurrentException();
  }
  ADD_FAILURE() << "nothing was thrown";
  return Error{};
}

TEST(ErrorFromCurrentException, MapsTheExpectedExceptionsAndCallsTheRestABug) {
  const std::system_error missing(ENOENT, std::generic_category(),
                                  "open walk.bvh");
  const std::filesystem::filesystem_error unlisted(
      "cannot list", "clips", std::make_error_code(std::errc::not_a_directory));
  struct Case {
    const char* name;
    std::function<void()> thrown;
    ErrorKind kind;
    std::string message;
  };
  const std::vector<Case> cases = {
      // The input asks for more memory than there is.
      {"bad_alloc", [] { throw std::bad_alloc(); }, ErrorKind::kInvalidInput,
       "out of memory"},
      {"bad_array_new_length", [] { throw std::bad_array_new_length(); },
       ErrorKind::kInvalidInput, "out of memory"},
      // A failed system call, with the system's text.
      {"system_error", [&] { throw missing; }, ErrorKind::kIo, missing.what()},
      {"filesystem_error", [&] { throw unlisted; }, ErrorKind::kIo,
       unlisted.what()},
      // Misusing a Result is kin's own fault, not the file's.
      {"bad_variant_access",
       [] {
         const Result<int> failed = IoError("unread");
         (void)failed.value();
       },
       ErrorKind::kInternal, "internal error: "},
      {"out_of_range", [] { throw std::out_of_range("vector::at"); },
       ErrorKind::kInternal, "internal error: vector::at"},
      {"runtime_error", [] { throw std::runtime_error("odd state"); },
       ErrorKind::kInternal, "internal error: odd state"},
      {"not an exception", [] { throw 42; }, ErrorKind::kInternal,
       "internal error: an exception of unknown type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Error error = Caught(c.thrown);
    EXPECT_EQ(KindName(c.kind), std::string(KindName(error.kind)));
    if (c.kind == ErrorKind::kInternal && c.message == "internal error: ") {
      // The library's own words follow.
      EXPECT_EQ(0u, error.message.find(c.message)) << error.message;
      EXPECT_GT(error.message.size(), c.message.size());
    } else {
      EXPECT_EQ(c.message, error.message);
    }
  }
}

}  // namespace
}  // namespace kin
