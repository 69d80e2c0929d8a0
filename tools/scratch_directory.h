// A fresh private directory under the system's temporary directory, for a
// command that exports on the way (`kin view`) or copies an export to
// standard output (`kin export -o -`); removed with what it holds when it
// goes away.
#ifndef KIN_TOOLS_SCRATCH_DIRECTORY_H_
#define KIN_TOOLS_SCRATCH_DIRECTORY_H_

#include <filesystem>
#include <memory>
#include <string>

#include "base/result.h"

namespace kin::tools {

class ScratchDirectory {
 public:
  // Makes `<temporary directory>/<prefix>XXXXXX`, open to its owner only.
  // Fails (I/O, naming the temporary directory) when it cannot.
  static Result<std::unique_ptr<ScratchDirectory>> Create(
      const std::string& prefix);
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit ScratchDirectory(std::string path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace kin::tools

#endif  // KIN_TOOLS_SCRATCH_DIRECTORY_H_
