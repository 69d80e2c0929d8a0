#include "tools/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/standard_streams.h"

namespace kin::tools {
namespace {

namespace fs = std::filesystem;

std::string ErrnoText(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);
}

Error WriteError(const std::string& path, int error) {
  return IoError("cannot write '" + path + "': " + ErrnoText(error));
}

// Writes all of `bytes` to `fd`; returns 0 or the errno of the failure.
int WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(wrote);
  }
  return 0;
}

}  // namespace

Status WriteWholeFile(const std::string& path, const std::string& bytes) {
  const fs::path target(path);
  const fs::path directory =
      target.has_parent_path() ? target.parent_path() : fs::path(".");
  int fd = -1;
  std::string temporary;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = (directory / ("." + target.filename().string() + "." +
                              std::to_string(getpid()) + "-" +
                              std::to_string(attempt) + ".tmp"))
                    .string();
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return WriteError(path, errno);
  }
  if (fd < 0) {
    return IoError("cannot write '" + path +
                   "': no free temporary name beside it");
  }
  int error = WriteAll(fd, bytes);
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    std::remove(temporary.c_str());
    return WriteError(path, error);
  }
  return {};
}

Status PrepareOutputFolder(const std::string& output) {
  if (output.empty()) return {};
  std::error_code error;
  if (output.back() == '/') {
    fs::create_directories(output, error);
    if (error) {
      return IoError("cannot make the output directory '" + output +
                     "': " + error.message());
    }
    return {};
  }
  const fs::path folder = fs::path(output).parent_path();
  if (folder.empty() || fs::exists(folder, error)) return {};
  return IoError("cannot write '" + output + "': the folder '" +
                 folder.string() + "' does not exist: make it, or give -o '" +
                 folder.string() + "/' to have it made");
}

Status CheckNotInput(const std::string& input, const std::string& output) {
  std::error_code status;
  if (fs::equivalent(input, output, status)) {
    return UsageError("the output '" + output + "' is the input '" + input +
                      "' itself");
  }
  return {};
}

std::string OutputPath(const std::string& input, const std::string& output,
                       const std::string& extension) {
  std::error_code status;
  if (!output.empty() && output.back() != '/' &&
      !fs::is_directory(output, status)) {
    return output;
  }
  const std::string name = fs::path(input).stem().string() + extension;
  return output.empty() ? name : (fs::path(output) / name).string();
}

Result<std::string> ChooseOutputPath(const std::string& input,
                                     const std::string& output,
                                     const std::string& extension) {
  if (NamesStandardStream(input)) {
    std::error_code status;
    if (output.empty() || output.back() == '/' ||
        fs::is_directory(output, status)) {
      return UsageError(
          "standard input has no name to make the output's from: give the "
          "file with -o (such as -o out" +
          extension + "), or -o - for standard output");
    }
  }
  if (Status folder = PrepareOutputFolder(output); !folder) {
    return folder.error();
  }
  const std::string path = OutputPath(input, output, extension);
  if (!NamesStandardStream(input)) {
    if (Status distinct = CheckNotInput(input, path); !distinct) {
      return distinct.error();
    }
  }
  return path;
}

}  // namespace kin::tools
