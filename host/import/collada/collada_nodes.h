// The scene's nodes made of a COLLADA file's visual scene, and the joints
// of its skins.
//
// Node 0 is the importer's own root, standing for the visual scene (no node
// of the file). Below it come the visual scene's nodes in document order,
// parents first, each <instance_node> replaced by a copy of the node it
// names (and of everything below it), so one node of the file may be
// several nodes of the scene. A node's transform is its elements in
// document order as parts (`collada_targets.h` says how their numbers
// become properties), its rest transform also taken apart; its kind is a
// mesh when it instances a geometry or a controller, else a camera or a
// light when it instances one; it is named by its name, else its id, else
// "node <index>" (a made-up name).
//
// A skin's joints (`Name_array`) are sids, looked up under the nodes its
// <instance_controller>'s <skeleton>s name, else (no skeleton, or not found
// there) taken as a node's id, then its name; an `IDREF_array` names ids.
#ifndef KIN_HOST_IMPORT_COLLADA_COLLADA_NODES_H_
#define KIN_HOST_IMPORT_COLLADA_COLLADA_NODES_H_

#include <string>
#include <vector>

#include "base/result.h"
#include "host/import/collada/collada_file.h"
#include "host/source/source_scene.h"

namespace kin::host {

// The most nodes instancing may make, and the deepest it may nest them:
// far beyond any real scene, and a bound on a file that instances a node
// many times over at every level.
inline constexpr int kMaxColladaSceneNodes = 1 << 18;
inline constexpr int kMaxColladaNodeDepth = 1024;

struct ColladaSceneNodes {
  std::vector<SourceNode> nodes;  // parents first; node 0 the root
  std::vector<int> fileNodeOf;    // each node's index in `file.nodes`
  // For each node of the file, the scene nodes made of it, in order.
  std::vector<std::vector<int>> sceneNodesOf;
  // For each node of the file, its elements' first properties.
  std::vector<std::vector<int>> elementProperty;
};

// The nodes of `file`'s visual scene. Fails (invalid input) when an
// <instance_node> makes a node its own ancestor, or when instancing would
// nest deeper than `kMaxColladaNodeDepth` levels or make more than
// `kMaxColladaSceneNodes` nodes. Adds warnings for instances of nodes the
// file does not have and for <matrix> elements whose bottom row is not
// 0 0 0 1.
Result<ColladaSceneNodes> BuildColladaNodes(const ColladaFile& file,
                                            std::vector<std::string>* warnings);

// The joints of every skin that a node of `nodes` instances, in the file's
// order without repeats. Adds a warning for joints that name no node and
// for controllers the file does not have.
std::vector<int> ColladaSkinJoints(const ColladaFile& file,
                                   const ColladaSceneNodes& nodes,
                                   std::vector<std::string>* warnings);

}  // namespace kin::host

#endif  // KIN_HOST_IMPORT_COLLADA_COLLADA_NODES_H_
