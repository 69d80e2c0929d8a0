/*
 * Names the output files of an export and writes them through temporary files. ResolveOutputPaths
 * maps inputs to outputs and refuses two inputs writing one path, and any output that is an input.
 * FinalTarget follows symbolic links to the file they lead to. TemporaryOutput creates a hidden
 * file beside that target. Commit renames it over the target, keeping an old file's mode and
 * owner; Discard or the destructor removes it instead.
 */
#include "host/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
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
      // equivalent compares file identity. With the error-code form, an input or output that does
      // not exist sets an error and compares as different.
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
    // Keyed by lexically normal path: a/x.bvh and b/x.fbx with -o out/ both give out/x.kin, and
    // the second is refused.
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
  // Applies to a single file output as well as a directory.
  const Status unharmed = CheckNoInputOverwritten(options, outputs);
  if (!unharmed) return unharmed.error();
  return outputs;
}

Result<std::string> FinalTarget(const std::string& output) {
  // As the system follows links when it opens a path: at most 40 of them.
  std::string target = output;
  // Each pass follows one link. A target reached through up to 40 links is returned; a longer
  // chain gives ELOOP.
  for (int links = 0; links <= 40; ++links) {
    struct stat status;
    // A path that does not exist, or is not a link, is the target itself, so a new output is
    // created at its own path.
    if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      return target;
    }
    std::error_code error;
    const fs::path link = fs::read_symlink(target, error);
    if (error) {
      return IoError("cannot write '" + output + "': " + error.message());
    }
    // A relative link is read from the link's own folder: out/a.kin pointing to ../b.kin gives
    // out/../b.kin.
    target = link.is_absolute()
                 ? link.string()
                 : (fs::path(target).parent_path() / link).string();
  }
  return IoError("cannot write '" + output + "': " + ErrnoText(ELOOP));
}

Result<TemporaryOutput> TemporaryOutput::CreateBeside(
    const std::string& output) {
  // Shared by every thread. Together with the process id, it gives each attempt a fresh name.
  static std::atomic<unsigned> counter{0};
  Result<std::string> resolved = FinalTarget(output);
  if (!resolved) return std::move(resolved).error();
  const fs::path target(resolved.value());
  const fs::path directory =
      target.has_parent_path() ? target.parent_path() : fs::path(".");
  // O_EXCL fails on a name that already exists, so a name taken by another writer is skipped.
  // After 100 taken names it gives up.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate =
        directory /
        ("." + target.filename().string() + "." + std::to_string(getpid()) +
         "-" + std::to_string(counter.fetch_add(1)) + ".tmp");
    const int fd =
        open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // The descriptor is closed at once; the object keeps only the path.
      close(fd);
      // output is kept for messages, and target for the rename.
      return TemporaryOutput(candidate.string(), output, target.string());
    }
    if (errno != EEXIST) {
      return IoError("cannot write '" + output + "': " + ErrnoText(errno));
    }
  }
  return IoError("cannot write '" + output +
                 "': no free temporary name beside it");
}

TemporaryOutput::TemporaryOutput(TemporaryOutput&& other) noexcept
    : path_(std::move(other.path_)),
      output_(std::move(other.output_)),
      target_(std::move(other.target_)) {
  other.path_.clear();
}

TemporaryOutput::~TemporaryOutput() { Discard(); }

void TemporaryOutput::Discard() {
  // A failure to remove the file is ignored.
  if (!path_.empty()) std::remove(path_.c_str());
  path_.clear();
}

bool TemporaryOutput::Exists() const {
  std::error_code error;
  return !path_.empty() &&
         fs::symlink_status(path_, error).type() != fs::file_type::not_found &&
         !error;
}

Status TemporaryOutput::Commit() {
  // path_ is emptied first, so the destructor does not remove the file; each failure below removes
  // it itself.
  const std::string from = std::move(path_);
  path_.clear();
  // A file that is replaced keeps its permissions (and, where allowed, its
  // owner); a new one has those a new file gets.
  struct stat existing;
  // Only a regular file's mode is copied. 07777 keeps the permission, setuid, setgid and sticky
  // bits, and drops the type bits.
  if (stat(target_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    // chown is tried only when the old file's owner or group differs from the writer's.
    if (existing.st_uid != geteuid() || existing.st_gid != getegid()) {
      if (chown(from.c_str(), existing.st_uid, existing.st_gid) != 0) {
        // Not allowed to give the file away: it stays the writer's, as a
        // new file would.
      }
    }
    if (chmod(from.c_str(), existing.st_mode & 07777) != 0) {
      const int saved = errno;
      std::remove(from.c_str());
      return IoError("cannot write '" + output_ + "': " + ErrnoText(saved));
    }
  }
  // rename replaces the target in one step, so readers see either the old file or the new one. It
  // works within one file system, which is why the temporary file lies in the target's folder.
  if (std::rename(from.c_str(), target_.c_str()) != 0) {
    const int saved = errno;
    std::remove(from.c_str());
    return IoError("cannot write '" + output_ + "': " + ErrnoText(saved));
  }
  return {};
}

}  // namespace kin::host
