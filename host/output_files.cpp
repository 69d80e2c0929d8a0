#include "host/output_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

namespace kin::host {
namespace {

namespace fs = std::filesystem;

// Fails when an output names the same file as an input.
Status CheckNoInputOverwritten(const ExportOptions& options,
                               const std::vector<std::string>& outputs) {
  for (const std::string& output : outputs) {
    for (const std::string& input : options.inputs) {
      std::error_code status;
      if (fs::equivalent(input, output, status)) {
        return UsageError("the output '" + output + "' is the input '" + input +
                          "' itself");
      }
    }
  }
  return {};
}

// The system's text for `errno` value `error`, safe from any thread.
std::string ErrnoText(int error) {
  char buffer[256];
  // The GNU strerror_r, which is thread-safe and may return a static text.
  return strerror_r(error, buffer, sizeof buffer);
}

}  // namespace

Result<std::vector<std::string>> ResolveOutputPaths(
    const ExportOptions& options, const std::string& extension) {
  std::vector<std::string> outputs;
  std::string lower = extension;
  for (char& c : lower) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  std::error_code status;
  const bool toDirectory = options.output.empty() ||
                           options.output.back() == '/' ||
                           fs::is_directory(options.output, status);
  if (!toDirectory) {
    if (options.inputs.size() != 1) {
      return UsageError(
          "-o '" + options.output + "' names one file, but there are " +
          std::to_string(options.inputs.size()) + " inputs: give a directory");
    }
    outputs.push_back(options.output);
  } else {
    const fs::path directory(options.output);
    std::map<std::string, std::string> claimed;
    for (const std::string& input : options.inputs) {
      const fs::path file =
          directory / (fs::path(input).stem().string() + "." + lower);
      const std::string path = file.lexically_normal().string();
      const auto [at, added] = claimed.emplace(path, input);
      if (!added) {
        return UsageError("'" + at->second + "' and '" + input +
                          "' would both write '" + path + "'");
      }
      outputs.push_back(path);
    }
  }
  const Status unharmed = CheckNoInputOverwritten(options, outputs);
  if (!unharmed) return unharmed.error();
  return outputs;
}

Result<TemporaryOutput> TemporaryOutput::CreateBeside(
    const std::string& output) {
  static std::atomic<unsigned> counter{0};
  const fs::path target(output);
  const fs::path directory =
      target.has_parent_path() ? target.parent_path() : fs::path(".");
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate =
        directory /
        ("." + target.filename().string() + "." + std::to_string(getpid()) +
         "-" + std::to_string(counter.fetch_add(1)) + ".tmp");
    const int fd =
        open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      return TemporaryOutput(candidate.string(), output);
    }
    if (errno != EEXIST) {
      return IoError("cannot write '" + output + "': " + ErrnoText(errno));
    }
  }
  return IoError("cannot write '" + output +
                 "': no free temporary name beside it");
}

TemporaryOutput::TemporaryOutput(TemporaryOutput&& other) noexcept
    : path_(std::move(other.path_)), output_(std::move(other.output_)) {
  other.path_.clear();
}

TemporaryOutput::~TemporaryOutput() {
  if (!path_.empty()) std::remove(path_.c_str());
}

bool TemporaryOutput::Exists() const {
  std::error_code error;
  return !path_.empty() &&
         fs::symlink_status(path_, error).type() != fs::file_type::not_found &&
         !error;
}

Status TemporaryOutput::Commit() {
  const std::string from = std::move(path_);
  path_.clear();
  if (std::rename(from.c_str(), output_.c_str()) != 0) {
    const int saved = errno;
    std::remove(from.c_str());
    return IoError("cannot write '" + output_ + "': " + ErrnoText(saved));
  }
  return {};
}

}  // namespace kin::host
