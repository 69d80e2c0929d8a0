// Reading a whole input file into memory, for the readers of formats that
// are parsed from one buffer (FBX, COLLADA, IQM).
//
// The file must be a regular file no larger than the reader accepts: the
// size is checked before anything is allocated or read, so a huge or
// special file is refused at once. Messages name no path: the caller
// already says which input it reads. POSIX.
#ifndef KIN_BASE_WHOLE_FILE_H_
#define KIN_BASE_WHOLE_FILE_H_

#include <cstdint>
#include <functional>
#include <string>

#include "base/result.h"

namespace kin {

// Returns every byte of the regular file `path` (fewer when the file
// shrinks while it is read). Fails with kind `kIo` when the file cannot be
// opened or read or is not a regular file ("cannot open the file: ...",
// "cannot read the file: ..."), and with the error `tooLarge(size)` when
// it has more than `largestBytes` bytes; nothing is read then.
Result<std::string> ReadWholeFile(
    const std::string& path, uint64_t largestBytes,
    const std::function<Error(uint64_t size)>& tooLarge);

// Reads the file at `path` whole and returns what `parse` makes of its
// bytes (a `Result<T>`, given a `const std::string&`). A file of more than
// `largestBytes` bytes fails (invalid input) unread: "the `format` file has
// N bytes, more than the M MiB kin reads". Fails as `ReadWholeFile` and
// `parse` do, and with `ErrorFromCurrentException`'s error for an exception
// from either.
template <typename T, typename Parse>
Result<T> ParseWholeFile(const std::string& path, uint64_t largestBytes,
                         const std::string& format, Parse parse) {
  try {
    Result<std::string> bytes =
        ReadWholeFile(path, largestBytes, [&](uint64_t size) {
          return InvalidInput("the " + format + " file has " +
                              std::to_string(size) + " bytes, more than the " +
                              std::to_string(largestBytes >> 20) +
                              " MiB kin reads");
        });
    if (!bytes) return std::move(bytes).error();
    return parse(bytes.value());
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

}  // namespace kin

#endif  // KIN_BASE_WHOLE_FILE_H_
