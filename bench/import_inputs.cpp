#include "bench/import_inputs.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "bench/bench_files.h"
#include "bench/synthetic_fbx.h"

namespace kin_bench {
namespace {

bool IsFbxName(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return extension == ".fbx";
}

}  // namespace

std::vector<ImportInput> SampleFbxFiles(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<ImportInput> inputs;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, error);
  for (; !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (!it->is_regular_file(error) || !IsFbxName(it->path())) continue;
    ImportInput input;
    input.path = it->path().string();
    input.label = it->path().lexically_relative(folder).generic_string();
    input.bytes = FileSize(input.path);
    inputs.push_back(std::move(input));
  }
  if (error) {
    throw std::runtime_error("cannot list the samples folder " + folder + ": " +
                             error.message());
  }
  if (inputs.empty()) {
    throw std::runtime_error("the samples folder " + folder +
                             " holds no .fbx file");
  }
  std::sort(inputs.begin(), inputs.end(),
            [](const ImportInput& a, const ImportInput& b) {
              return a.label < b.label;
            });
  return inputs;
}

std::vector<ImportInput> SyntheticFbxFiles(const std::string& folder) {
  const FbxShape shape;  // 60 bones, 2,000 frames
  const std::string stem = "skeleton_" + std::to_string(shape.bones) + "x" +
                           std::to_string(shape.frames);
  std::vector<ImportInput> inputs;
  for (const FbxEncoding encoding :
       {FbxEncoding::kBinary, FbxEncoding::kAscii}) {
    const std::string name =
        stem + (encoding == FbxEncoding::kBinary ? "_binary" : "_ascii") +
        ".fbx";
    ImportInput input;
    input.label = "synthetic/" + name;
    input.path = (std::filesystem::path(folder) / name).string();
    WriteSyntheticFbx(input.path, shape, encoding);
    input.bytes = FileSize(input.path);
    inputs.push_back(std::move(input));
  }
  return inputs;
}

std::vector<ImportInput> HostileFbxFiles(const std::string& folder) {
  const std::pair<HostileFbx, const char*> kFiles[] = {
      {HostileFbx::kInflatingAttributes, "hostile_inflating_attributes.fbx"},
      {HostileFbx::kSharedCurve, "hostile_shared_curve.fbx"},
      {HostileFbx::kKeysAtTheBound, "hostile_keys_at_the_bound.fbx"}};
  std::vector<ImportInput> inputs;
  for (const auto& [kind, name] : kFiles) {
    ImportInput input;
    input.label = std::string("hostile/") + name;
    input.path = (std::filesystem::path(folder) / name).string();
    WriteHostileFbx(input.path, kind);
    input.bytes = FileSize(input.path);
    inputs.push_back(std::move(input));
  }
  return inputs;
}

}  // namespace kin_bench
