// The node hierarchy of a glTF model as `SourceNode`s.
//
// The nodes of the model's scene (the default one, else the first, else,
// when the file has no scene, every node without a parent) are copied in
// pre-order, children in the order their parent lists them. With one root
// node, that node is node 0; with several (or none), node 0 is a root of
// the importer's own holding them, and `rootFromImporter` is set. Nodes are
// matched by index only. A node without a name is called `nodes[<index>]`
// (its index in the file). Rest transforms come from `matrix`, taken apart
// into translation, rotation and scale, or from the node's own three.
#ifndef KIN_HOST_IMPORT_GLTF_GLTF_HIERARCHY_H_
#define KIN_HOST_IMPORT_GLTF_GLTF_HIERARCHY_H_

#include <vector>

#include "base/result.h"
#include "host/source/source_scene.h"
#include "tinygltf/gltf_model.h"

namespace kin::host {

// The deepest nesting of nodes accepted, in levels below a root node.
constexpr int kMaxGltfNodeDepth = 1024;

// Fills `scene->nodes` and `scene->rootFromImporter` from `model`. Returns,
// for each node of the file, its index in `scene->nodes`, or -1 when it is
// not in the scene. Fails (invalid input), naming the nodes, when a child
// or scene index names no node, a node has two parents or is its own
// ancestor, a scene lists a node that is not a root, the default scene does
// not exist, a node's mesh, camera, light or skin does not exist, or nodes
// nest deeper than `kMaxGltfNodeDepth`. Uses no recursion.
Result<std::vector<int>> ReadGltfHierarchy(const tinygltf::Model& model,
                                           SourceScene* scene);

// The joints of every skin of `model`, in file order without repeats, as
// indices into the scene nodes (`sceneIndex` as returned above). Joints
// outside the scene are left out with a warning. Fails (invalid input) when
// a joint names no node.
Result<std::vector<int>> ReadGltfSkinJoints(const tinygltf::Model& model,
                                            const std::vector<int>& sceneIndex,
                                            std::vector<std::string>* warnings);

}  // namespace kin::host

#endif  // KIN_HOST_IMPORT_GLTF_GLTF_HIERARCHY_H_
