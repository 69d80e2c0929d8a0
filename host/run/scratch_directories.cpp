/*
 * Keeps one private directory for each directory that outputs finally land in, keyed by the
 * normalized parent of the output's final target. It also removes an input's numbered files from
 * one of them.
 */
#include "host/run/scratch_directories.h"

#include <unistd.h>

#include <filesystem>
#include <utility>

#include "base/replace_file.h"

namespace kin::host {

Result<TemporaryDirectory*> ScratchDirectories::For(const std::string& output) {
  Result<std::string> target = FinalTarget(output);
  // A link that cannot be read fails here, before any directory is made.
  if (!target) return std::move(target).error();
  std::filesystem::path directory =
      std::filesystem::path(target.value()).lexically_normal().parent_path();
  // A target with no directory part, such as "out.kin" (or "./out.kin" after normalizing), uses
  // the key ".".
  if (directory.empty()) directory = ".";
  const auto found = directories_.find(directory.string());
  // A pointer into the map stays valid as other entries are added.
  if (found != directories_.end()) return &found->second;
  Result<TemporaryDirectory> made = TemporaryDirectory::CreateBeside(output);
  if (!made) return std::move(made).error();
  const auto added =
      directories_.emplace(directory.string(), std::move(made).value());
  return &added.first->second;
}

std::string ScratchDirectories::Prefix(size_t index) {
  return std::to_string(index) + "-";
}

void ScratchDirectories::RemoveFiles(const TemporaryDirectory& directory,
                                     size_t index, size_t from) {
  if (directory.path().empty()) return;
  const std::string stem = directory.path() + "/" + Prefix(index);
  for (size_t k = 0;; ++k) {
    const std::string file = stem + std::to_string(k);
    // A missing file below `from` is skipped; the first one at or past `from` that cannot be
    // unlinked ends the loop. E.g. from 2 with only files 0 and 3: 1 is skipped, 2 ends it, and 3
    // stays.
    if (unlink(file.c_str()) != 0 && k >= from) return;
  }
}

}  // namespace kin::host
