// Reads a glTF 2.0 file (.gltf or .glb) into tinygltf's model, safely.
//
// The file is read whole (a regular file only), its binary container is
// checked by `SplitGlb` and its JSON by `PrepareGltfJson` before tinygltf
// sees either. tinygltf then parses the checked JSON and loads the buffers:
// embedded ones, the GLB's BIN chunk, or files named by a relative URI,
// which are read only when they are regular files within reach of the
// glTF file's folder and no larger than the buffer they hold. Accessors
// are not checked here: `ReadAccessor` checks each one it reads.
#ifndef KIN_HOST_IMPORT_GLTF_GLTF_LOADER_H_
#define KIN_HOST_IMPORT_GLTF_GLTF_LOADER_H_

#include <string>
#include <vector>

#include "base/result.h"
#include "host/import/gltf/gltf_kin_extras.h"
#include "tinygltf/gltf_model.h"

namespace kin::host {

struct LoadedGltf {
  tinygltf::Model model;
  // For each animation of `model`, the file's index of each of its
  // channels (channels that target no node are not in the model).
  std::vector<std::vector<int>> channelIndices;
  // For each animation of `model`, what its extras give for the KIN file.
  std::vector<GltfKinExtras> kinExtras;
  // What was left out or could not be read, one sentence each.
  std::vector<std::string> warnings;
};

// Loads the glTF file at `path`; binary when it starts with the GLB magic,
// else JSON. Fails with an I/O error when the file or an external buffer
// cannot be read, and with invalid input, saying why, when either is
// malformed. Messages do not name `path`. Safe to call from several threads.
Result<LoadedGltf> LoadGltf(const std::string& path);

}  // namespace kin::host

#endif  // KIN_HOST_IMPORT_GLTF_GLTF_LOADER_H_
