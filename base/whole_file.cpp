#include "base/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/errno_text.h"

namespace kin {
namespace {

Error Failed(const char* what, int error) {
  return IoError(std::string(what) + ErrnoText(error));
}

}  // namespace

Result<std::string> ReadWholeFile(
    const std::string& path, uint64_t largestBytes,
    const std::function<Error(uint64_t size)>& tooLarge) {
  // O_NONBLOCK: a FIFO without a writer would otherwise block the open
  // before the check below could refuse it.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Failed("cannot open the file: ", errno);
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    return Failed("cannot read the file: ", error);
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return IoError("cannot read the file: it is not a regular file");
  }
  const auto size = static_cast<uint64_t>(info.st_size);
  if (size > largestBytes) {
    close(fd);
    return tooLarge(size);
  }
  std::string bytes;
  try {
    bytes.resize(static_cast<size_t>(size));
  } catch (...) {
    close(fd);
    throw;
  }
  size_t used = 0;
  while (used < bytes.size()) {
    const ssize_t got = read(fd, &bytes[used], bytes.size() - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      close(fd);
      return Failed("cannot read the file: ", error);
    }
    if (got == 0) break;  // shorter: it shrank meanwhile
    used += static_cast<size_t>(got);
  }
  close(fd);
  bytes.resize(used);
  return bytes;
}

}  // namespace kin
