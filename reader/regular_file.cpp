#include "reader/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kin {

Result<OpenedFile> OpenRegularFile(const std::string& path) {
  // O_NONBLOCK: opening a FIFO without a writer, or some devices, would
  // otherwise wait for ever before the check below could refuse them.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return IoError(path + ": cannot open: " + std::strerror(errno));
  }
  struct stat status;
  if (fstat(fd, &status) != 0) {
    const int error = errno;
    close(fd);
    return IoError(path + ": cannot examine: " + std::strerror(error));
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
  close(opened.value().fd);
  return {};
}

}  // namespace kin
