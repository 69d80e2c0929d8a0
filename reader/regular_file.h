// Opening an input file safely: only a regular file, and never waiting.
//
// A path given by a user may name a FIFO that nobody writes to, a device
// that blocks, a directory, or a file that is replaced while it is looked
// at. `OpenRegularFile` opens it without blocking and checks what it opened
// (not the path) before anything is read, so every caller that reads an
// input file refuses the same things with the same message.
#ifndef KIN_READER_REGULAR_FILE_H_
#define KIN_READER_REGULAR_FILE_H_

#include <cstdint>
#include <string>

#include "reader/result.h"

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

}  // namespace kin

#endif  // KIN_READER_REGULAR_FILE_H_
