// The Channel records of FBX 5.x and 6.x files, where a model's transform
// is written as `Channel: "Transform"` holding `Channel: "T"`, `"R"` and
// `"S"` (translation, rotation, scaling), each holding `Channel: "X"`,
// `"Y"` and `"Z"` with a `Default` value (and, in a take, keys). A take
// animates a model through them; a 5.x model also states its rest
// transform in them.
#ifndef KIN_HOST_IMPORT_FBX_FBX_CHANNELS_H_
#define KIN_HOST_IMPORT_FBX_FBX_CHANNELS_H_

#include <string_view>

#include "host/import/fbx/fbx_document.h"
#include "host/import/fbx/fbx_nodes.h"

namespace kin::host::fbx {

// The channels of "Transform", and the transform property each is.
struct TransformChannel {
  const char* name;  // "T"
  TransformProperty property;
};
inline constexpr TransformChannel kTransformChannels[] = {
    {"T", TransformProperty::kTranslation},
    {"R", TransformProperty::kRotation},
    {"S", TransformProperty::kScaling}};

// The names of the component channels, in the order of a vector's
// components.
inline constexpr const char* kComponentChannels[3] = {"X", "Y", "Z"};

// The first child of `parent` that is `Channel: "<name>"`, or null.
const Node* ChannelNamed(const Node& parent, std::string_view name);

}  // namespace kin::host::fbx

#endif  // KIN_HOST_IMPORT_FBX_FBX_CHANNELS_H_
