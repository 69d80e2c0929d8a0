// The glTF JSON, checked and trimmed before tinygltf reads it.
//
// tinygltf converts `extras` by recursion, truncates integers to `int`, and
// silently skips or shortens some malformed arrays and channels. This pass
// parses the JSON first, refuses what tinygltf would read wrongly or that
// could exhaust the stack, and keeps only what an animation needs:
//   - nesting deeper than `kMaxJsonDepth` is refused;
//   - any integer outside `int` range (`extras` and `extensions` aside) is
//     refused;
//   - the glTF version must be 2.x, and every extension the file requires
//     must be one that leaves nodes, animations and buffers as they are;
//   - the members the importer reads (node hierarchy and transforms,
//     scenes, skins, animation channels and samplers) must have the types
//     and lengths the format gives them;
//   - images, textures, materials and texture samplers are removed: an
//     animation needs none, and a broken image must not fail the import;
//   - channels that name no target node (allowed, and meant for
//     extensions) are removed with a warning, and the file index of each
//     channel that stays is kept, so messages name channels as the file
//     numbers them;
//   - each animation's `extras.kin` (gltf_kin_extras.h) is read here,
//     before tinygltf would truncate its numbers.
#ifndef KIN_HOST_IMPORT_GLTF_GLTF_JSON_H_
#define KIN_HOST_IMPORT_GLTF_GLTF_JSON_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "host/base/json_shape_check.h"
#include "host/import/gltf/gltf_kin_extras.h"

namespace kin::host {

struct PreparedGltfJson {
  std::string text;  // the trimmed JSON, for tinygltf
  // The largest `byteLength` of any buffer: no external buffer file larger
  // than this is read.
  uint64_t largestBuffer = 0;
  // For each animation, the file's index of each channel kept, in order.
  std::vector<std::vector<int>> channelIndices;
  // For each animation, what its extras give for the KIN file (events and
  // words that `kin convert` wrote there).
  std::vector<GltfKinExtras> kinExtras;
  std::vector<std::string> warnings;
};

// Checks and trims the glTF JSON `text`. Fails (invalid input) with a
// message that names the JSON path of the first problem found.
Result<PreparedGltfJson> PrepareGltfJson(std::string_view text);

}  // namespace kin::host

#endif  // KIN_HOST_IMPORT_GLTF_GLTF_JSON_H_
