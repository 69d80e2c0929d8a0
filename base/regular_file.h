// Opening an input file safely: only a regular file, and never waiting.
//
// A path given by a user may name a FIFO that nobody writes to, a device
// that blocks, a directory, or a file that is replaced while it is looked
// at. `OpenRegularFile` opens it without blocking and checks what it opened
// (not the path) before anything is read, so every caller that reads an
// input file refuses the same things with the same message. `ReadFileAt`
// and `CloseFile` serve a caller that reads the file at random. POSIX.
#ifndef KIN_BASE_REGULAR_FILE_H_
#define KIN_BASE_REGULAR_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/result.h"

namespace kin {

// An open regular file: its descriptor (blocking reads) and its size.
struct OpenedFile {
  int fd = -1;
  uint64_t size = 0;
};

// Opens `path` for reading. Fails (kind `kIo`, the message starting with
// the path) when it cannot be opened or is not a regular file: a
// directory, a FIFO, a device or a socket is refused without blocking and
// without a byte read. The caller closes the descriptor.
Result<OpenedFile> OpenRegularFile(const std::string& path);

// Opens and closes `path` as `OpenRegularFile` does: succeeds when it is a
// readable regular file.
Status CheckRegularFile(const std::string& path);

// Reads the `length` bytes at `offset` of the file open as `fd` into `out`,
// again after a short read or an interruption. Fails (I/O) when they cannot
// be read; the message is the reason alone (the system's text, or "the
// file ended early (did it shrink?)"), for the caller to put in context.
Status ReadFileAt(int fd, uint64_t offset, void* out, size_t length);

// Closes the descriptor of `file`.
void CloseFile(const OpenedFile& file);

}  // namespace kin

#endif  // KIN_BASE_REGULAR_FILE_H_
