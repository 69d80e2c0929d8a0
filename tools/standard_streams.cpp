#include "tools/standard_streams.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "base/errno_text.h"
#include "base/whole_write.h"

namespace kin::tools {
namespace {

constexpr size_t kCopyBlock = 64 * 1024;

// TMPDIR when it is set, else /tmp.
std::string TemporaryDirectory() {
  const char* set = getenv("TMPDIR");
  return set != nullptr && *set != '\0' ? set : "/tmp";
}

// A new file in `directory` that no name leads to, open for reading and
// writing; -1 with errno set when none can be made.
int CreateUnnamedFile(const std::string& directory) {
  const int fd = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC,
                      S_IRUSR | S_IWUSR);
  if (fd >= 0) return fd;
  // A file system without O_TMPFILE: a named file, unlinked at once.
  std::string pattern = directory + "/kin-stdin-XXXXXX";
  const int named = mkostemp(pattern.data(), O_CLOEXEC);
  if (named < 0) return -1;
  unlink(pattern.c_str());
  return named;
}

// SIGPIPE ignored while it lives, so that a write to a pipe nobody reads
// fails with EPIPE; the disposition before it is put back after.
class IgnoredSigpipe {
 public:
  IgnoredSigpipe() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    saved_ = sigaction(SIGPIPE, &ignore, &before_) == 0;
  }
  ~IgnoredSigpipe() {
    if (saved_) sigaction(SIGPIPE, &before_, nullptr);
  }
  IgnoredSigpipe(const IgnoredSigpipe&) = delete;
  IgnoredSigpipe& operator=(const IgnoredSigpipe&) = delete;

 private:
  struct sigaction before_ {};
  bool saved_ = false;
};

Error StandardOutputError(int error) {
  return IoError(std::string("cannot write to ") + kStandardOutputName + ": " +
                 ErrnoText(error));
}

}  // namespace

bool NamesStandardStream(const std::string& argument) {
  return argument == kStandardStreamArgument;
}

Result<OpenedFile> SpoolToTemporaryFile(int fd, uint64_t largestBytes,
                                        const std::string& label) {
  const std::string directory = TemporaryDirectory();
  const int spool = CreateUnnamedFile(directory);
  if (spool < 0) {
    return IoError(label + ": cannot make a temporary file in '" + directory +
                   "' to hold it: " + ErrnoText(errno));
  }
  const auto fail = [spool](Error error) {
    close(spool);
    return error;
  };
  std::string block(kCopyBlock, '\0');
  uint64_t size = 0;
  for (;;) {
    const ssize_t got = read(fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      return fail(IoError(label + ": cannot read: " + ErrnoText(errno)));
    }
    if (got == 0) break;
    if (static_cast<uint64_t>(got) > largestBytes - size) {
      return fail(IoError(label + ": longer than " +
                          std::to_string(largestBytes) +
                          " bytes, which no KIN file is: give the file's "
                          "name instead"));
    }
    if (const int error =
            WriteAll(spool, block.data(), static_cast<size_t>(got));
        error != 0) {
      return fail(IoError(label +
                          ": cannot copy it into a temporary file in '" +
                          directory + "': " + ErrnoText(error)));
    }
    size += static_cast<uint64_t>(got);
  }
  if (size == 0) {
    return fail(IoError(label + ": empty: nothing was piped in"));
  }
  if (lseek(spool, 0, SEEK_SET) != 0) {
    return fail(IoError(
        label + ": cannot read back its temporary copy: " + ErrnoText(errno)));
  }
  return OpenedFile{spool, size};
}

Result<OpenedFile> SpoolStandardInput() {
  if (isatty(STDIN_FILENO) == 1) {
    return UsageError(std::string(kStandardInputName) +
                      " is a terminal: pipe a KIN file into it, or give the "
                      "file's name");
  }
  return SpoolToTemporaryFile(STDIN_FILENO, kMaxStandardInputBytes,
                              kStandardInputName);
}

Status CheckStandardInputOnce(const std::vector<std::string>& files) {
  size_t given = 0;
  for (const std::string& file : files) given += NamesStandardStream(file);
  if (given > 1) {
    return UsageError("'-' (standard input) is given " + std::to_string(given) +
                      " times: it can be read once");
  }
  return {};
}

Status CheckStandardOutputFor(bool binary) {
  if (binary && isatty(STDOUT_FILENO) == 1) {
    return UsageError(std::string(kStandardOutputName) +
                      " is a terminal: redirect it, or give -o FILE");
  }
  return {};
}

Status WriteStandardOutput(const std::string& bytes) {
  std::cout.flush();
  const IgnoredSigpipe ignored;
  if (const int error = WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
      error != 0) {
    return StandardOutputError(error);
  }
  return {};
}

Status CopyToStandardOutput(int fd) {
  std::cout.flush();
  const IgnoredSigpipe ignored;
  std::string block(kCopyBlock, '\0');
  for (;;) {
    const ssize_t got = read(fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      return IoError("cannot read the output back to copy it to " +
                     std::string(kStandardOutputName) + ": " +
                     ErrnoText(errno));
    }
    if (got == 0) return {};
    if (const int error =
            WriteAll(STDOUT_FILENO, block.data(), static_cast<size_t>(got));
        error != 0) {
      return StandardOutputError(error);
    }
  }
}

}  // namespace kin::tools
