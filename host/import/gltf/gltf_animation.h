// One glTF animation as a `SourceAnimation`.
//
// Each channel that drives a node's translation, rotation or scale becomes
// keys of that node's `SourceChannel`, with its sampler's interpolation
// (LINEAR, STEP or CUBICSPLINE; a CUBICSPLINE sampler's output holds an
// in-tangent, the value and an out-tangent per key). Times are the file's
// seconds; the clip runs from 0 to its last key. Morph-target weight
// channels and channels of other kinds are left out with a warning.
#ifndef KIN_HOST_IMPORT_GLTF_GLTF_ANIMATION_H_
#define KIN_HOST_IMPORT_GLTF_GLTF_ANIMATION_H_

#include <string>
#include <vector>

#include "base/result.h"
#include "host/source/source_scene.h"
#include "tinygltf/gltf_model.h"

namespace kin::host {

// Reads animation `index` of `model`. `channelIndices` gives the file's
// index of each of its channels, `sceneIndex` each file node's index in the
// scene (-1 outside it). Adds what it leaves out to `warnings`. Fails
// (invalid input), naming the animation, channel, sampler and accessor,
// when a channel names no sampler or node, two channels drive the same part
// of a node, an interpolation is unknown, an input is not float scalar times
// that start at 0 or later and strictly increase, an output's count does not
// fit its input and interpolation, or any accessor is malformed (see
// `ReadAccessor`), or a value is not finite.
Result<SourceAnimation> ReadGltfAnimation(
    const tinygltf::Model& model, int index,
    const std::vector<int>& channelIndices, const std::vector<int>& sceneIndex,
    std::vector<std::string>* warnings);

}  // namespace kin::host

#endif  // KIN_HOST_IMPORT_GLTF_GLTF_ANIMATION_H_
