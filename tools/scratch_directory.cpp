#include "tools/scratch_directory.h"

#include <stdlib.h>

namespace kin::tools {

namespace fs = std::filesystem;

Result<std::unique_ptr<ScratchDirectory>> ScratchDirectory::Create(
    const std::string& prefix) {
  std::error_code error;
  const fs::path temporary = fs::temp_directory_path(error);
  if (error) {
    return IoError("cannot find the temporary directory: " + error.message());
  }
  std::string pattern = (temporary / (prefix + "XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    return IoError("cannot create a temporary directory in '" +
                   temporary.string() + "'");
  }
  return std::unique_ptr<ScratchDirectory>(new ScratchDirectory(pattern));
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

}  // namespace kin::tools
