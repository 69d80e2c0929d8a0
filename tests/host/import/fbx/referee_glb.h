// The binary glTF file the tests' second FBX referee writes
// (referee_converter.h), read with tinygltf: its nodes (the FBX models,
// under the scene root "RootNode") and, per animation, every node's world
// transform at every baked sample, composed from the nodes' baked local
// translation, rotation and scale (their rest values where an animation
// has none).
#ifndef KIN_TESTS_HOST_IMPORT_FBX_REFEREE_GLB_H_
#define KIN_TESTS_HOST_IMPORT_FBX_REFEREE_GLB_H_

#include <string>
#include <vector>

#include "fbx_math.h"

namespace fbx_referee {

struct RefereeAnimation {
  std::string name;
  size_t samples = 0;
  // [sample][node]: the node's world transform.
  std::vector<std::vector<fbx_reference::Affine>> world;
};

struct RefereeScene {
  std::vector<std::string> names;  // per node
  std::vector<int> parent;         // per node; -1 at the top
  std::vector<RefereeAnimation> animations;

  int NodeNamed(const std::string& name) const;  // the first; -1: none
  int CountNamed(const std::string& name) const;
  // Whether node `node` is `ancestor` or lies below it.
  bool Below(int node, int ancestor) const;
};

// Reads the .glb file at `path`. Throws std::runtime_error with tinygltf's
// message, or when an animation's channels are sampled at different times.
RefereeScene ReadRefereeGlb(const std::string& path);

}  // namespace fbx_referee

#endif  // KIN_TESTS_HOST_IMPORT_FBX_REFEREE_GLB_H_
