// The events and opaque words that `kin convert` keeps in a glTF
// animation's extras, read back from the file's JSON:
//
//   {"kin": {"events": [{"frame": F, "name": "...", "value": V}, ...],
//            "valueA": A, "valueB": B}}
//
// F is the event's frame in the clip (0 at its start), a 32-bit integer;
// V, A and B are integers from 0 to 4294967295; names are texts. They are
// read from the JSON itself, exactly: tinygltf's own reading of extras
// truncates integers to `int` and drops empty arrays.
#ifndef KIN_HOST_IMPORT_GLTF_GLTF_KIN_EXTRAS_H_
#define KIN_HOST_IMPORT_GLTF_GLTF_KIN_EXTRAS_H_

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "host/source/source_scene.h"

namespace kin::host {

// What one animation's extras give; each part unset when absent.
struct GltfKinExtras {
  std::optional<std::vector<SourceEvent>> events;
  std::optional<uint32_t> valueA;
  std::optional<uint32_t> valueB;
};

// Reads `extras.kin` of the glTF animation object `animation`. Other
// members of `extras` and of `kin` are ignored. When `kin` is there but is
// not as above, nothing of it is taken and `warning` says what is wrong,
// naming `path` (the animation's JSON path); otherwise `warning` is left
// empty. Never throws for any JSON.
GltfKinExtras ReadGltfKinExtras(const nlohmann::json& animation,
                                const std::string& path, std::string* warning);

// Puts what `extras` gives into `animation`.
void ApplyGltfKinExtras(const GltfKinExtras& extras,
                        SourceAnimation* animation);

}  // namespace kin::host

#endif  // KIN_HOST_IMPORT_GLTF_GLTF_KIN_EXTRAS_H_
