#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "base/errno_text.h"

namespace kin {

Result<OpenedFile> OpenRegularFile(const std::string& path) {
  // O_NONBLOCK: opening a FIFO without a writer, or some devices, would
  // otherwise wait for ever before the check below could refuse them.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return IoError(path + ": cannot open: " + ErrnoText(errno));
  }
  struct stat status;
  if (fstat(fd, &status) != 0) {
    const int error = errno;
    close(fd);
    return IoError(path + ": cannot examine: " + ErrnoText(error));
  }
  if (!S_ISREG(status.st_mode)) {
    close(fd);
    return IoError(path + ": cannot open: not a regular file" +
                   (S_ISDIR(status.st_mode) ? " (a directory)" : ""));
  }
  // Reads of a regular file never block; clear the flag all the same, so
  // that the descriptor behaves as a plain one for whoever reads it.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return OpenedFile{fd, static_cast<uint64_t>(status.st_size)};
}

Status CheckRegularFile(const std::string& path) {
  Result<OpenedFile> opened = OpenRegularFile(path);
  if (!opened) return std::move(opened).error();
  CloseFile(opened.value());
  return {};
}

Status ReadFileAt(int fd, uint64_t offset, void* out, size_t length) {
  if (offset > static_cast<uint64_t>(INT64_MAX) ||
      length > static_cast<uint64_t>(INT64_MAX) - offset) {
    return IoError(ErrnoText(EINVAL));
  }
  auto* bytes = static_cast<unsigned char*>(out);
  size_t done = 0;
  while (done < length) {
    const ssize_t got = pread(fd, bytes + done, length - done,
                              static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return IoError(ErrnoText(errno));
    if (got == 0) return IoError("the file ended early (did it shrink?)");
    done += static_cast<size_t>(got);
  }
  return {};
}

void CloseFile(const OpenedFile& file) { close(file.fd); }

}  // namespace kin
