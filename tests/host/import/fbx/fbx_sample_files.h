// The FBX files of the samples folder (KIN_SAMPLES_DIR/fbx), for suites
// that check each: their names, sorted, and each one's test name.
#ifndef KIN_TESTS_HOST_IMPORT_FBX_FBX_SAMPLE_FILES_H_
#define KIN_TESTS_HOST_IMPORT_FBX_FBX_SAMPLE_FILES_H_

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace fbx_samples {

// The names of the `.fbx` files (in any case) in the samples' fbx folder.
inline std::vector<std::string> SampleFiles() {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry :
       fs::directory_iterator(fs::path(KIN_SAMPLES_DIR) / "fbx", error)) {
    std::string extension = entry.path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (extension == ".fbx") files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// `file`'s stem with every character but letters and digits made '_'.
inline std::string TestNameOf(const std::string& file) {
  std::string name = std::filesystem::path(file).stem().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

}  // namespace fbx_samples

#endif  // KIN_TESTS_HOST_IMPORT_FBX_FBX_SAMPLE_FILES_H_
