#include "base/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "base/errno_text.h"
#include "base/whole_write.h"

namespace kin {
namespace {

namespace fs = std::filesystem;

Error WriteError(const std::string& output, int error) {
  return IoError("cannot write '" + output + "': " + ErrnoText(error));
}

// A hidden name beside `target` for a temporary file or directory of this
// process: ".walk.kin.1234-5.tmp".
std::string HiddenNameBeside(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  const fs::path directory =
      target.has_parent_path() ? target.parent_path() : fs::path(".");
  return (directory /
          ("." + target.filename().string() + "." + std::to_string(getpid()) +
           "-" + std::to_string(counter.fetch_add(1)) + ".tmp"))
      .string();
}

// A new file at `name` for writing alone; -1 with errno set when it cannot
// be made.
int CreateNewFile(const std::string& name) {
  return open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

}  // namespace

Result<std::string> FinalTarget(const std::string& output) {
  // As the system follows links when it opens a path: at most 40 of them.
  std::string target = output;
  for (int links = 0; links <= 40; ++links) {
    struct stat status;
    if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      return target;
    }
    std::error_code error;
    const fs::path link = fs::read_symlink(target, error);
    if (error) {
      return IoError("cannot write '" + output + "': " + error.message());
    }
    target = link.is_absolute()
                 ? link.string()
                 : (fs::path(target).parent_path() / link).string();
  }
  return WriteError(output, ELOOP);
}

Result<std::string> MakeHiddenBeside(
    const std::string& output,
    const std::function<int(const std::string& name)>& make,
    std::string* target) {
  Result<std::string> resolved = FinalTarget(output);
  if (!resolved) return std::move(resolved).error();
  *target = resolved.value();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = HiddenNameBeside(*target);
    const int error = make(candidate);
    if (error == 0) return candidate;
    if (error != EEXIST) return WriteError(output, error);
  }
  return IoError("cannot write '" + output +
                 "': no free temporary name beside it");
}

int RenameOver(const std::string& from, const std::string& target) {
  struct stat existing;
  if (stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    if (existing.st_uid != geteuid() || existing.st_gid != getegid()) {
      if (chown(from.c_str(), existing.st_uid, existing.st_gid) != 0) {
        // Not allowed to give the file away: it stays the writer's, as a
        // new file would.
      }
    }
    if (chmod(from.c_str(), existing.st_mode & 07777) != 0) return errno;
  }
  if (std::rename(from.c_str(), target.c_str()) != 0) return errno;
  return 0;
}

Result<TemporaryFile> TemporaryFile::CreateBeside(const std::string& output) {
  std::string target;
  Result<std::string> made = MakeHiddenBeside(
      output,
      [](const std::string& candidate) {
        const int fd = CreateNewFile(candidate);
        if (fd < 0) return errno;
        close(fd);
        return 0;
      },
      &target);
  if (!made) return std::move(made).error();
  return TemporaryFile(std::move(made).value(), output, std::move(target));
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : path_(std::move(other.path_)),
      output_(std::move(other.output_)),
      target_(std::move(other.target_)) {
  other.path_.clear();
}

TemporaryFile::~TemporaryFile() { Discard(); }

void TemporaryFile::Discard() {
  if (!path_.empty()) std::remove(path_.c_str());
  path_.clear();
}

bool TemporaryFile::Exists() const {
  std::error_code error;
  return !path_.empty() &&
         fs::symlink_status(path_, error).type() != fs::file_type::not_found &&
         !error;
}

Status TemporaryFile::Commit() {
  const std::string from = std::move(path_);
  path_.clear();
  const int error = RenameOver(from, target_);
  if (error != 0) {
    std::remove(from.c_str());
    return WriteError(output_, error);
  }
  return {};
}

Status ReplaceFile(const std::string& output, const std::string& bytes) {
  std::string target;
  int fd = -1;
  Result<std::string> made = MakeHiddenBeside(
      output,
      [&fd](const std::string& candidate) {
        fd = CreateNewFile(candidate);
        return fd < 0 ? errno : 0;
      },
      &target);
  if (!made) return std::move(made).error();
  TemporaryFile temporary(std::move(made).value(), output, std::move(target));
  int error = WriteAll(fd, bytes);
  if (close(fd) != 0 && error == 0) error = errno;
  if (error != 0) return WriteError(output, error);  // removed on the way out
  return temporary.Commit();
}

}  // namespace kin
