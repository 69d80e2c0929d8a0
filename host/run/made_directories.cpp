#include "host/run/made_directories.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace kin::host {

namespace fs = std::filesystem;

void MadeDirectories::Note(const std::string& folder) {
  if (folder.empty()) return;
  std::error_code error;
  fs::path path = fs::absolute(folder, error);
  if (error) return;
  path = path.lexically_normal();
  if (!path.has_filename()) path = path.parent_path();  // a trailing '/'
  while (!path.empty() && path != path.root_path()) {
    // A link, even a broken one, is something there: never noted.
    if (fs::symlink_status(path, error).type() != fs::file_type::not_found) {
      return;
    }
    noted_.insert(path.string());
    path = path.parent_path();
  }
}

size_t MadeDirectories::RemoveEmpty() {
  size_t removed = 0;
  // A child's path sorts after its parent's: the last comes first.
  for (auto folder = noted_.rbegin(); folder != noted_.rend(); ++folder) {
    // rmdir removes only an empty directory, never a file or a link.
    if (rmdir(folder->c_str()) == 0) ++removed;
  }
  noted_.clear();
  return removed;
}

}  // namespace kin::host
