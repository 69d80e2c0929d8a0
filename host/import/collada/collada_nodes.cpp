#include "host/import/collada/collada_nodes.h"

#include <algorithm>
#include <map>
#include <set>

#include "host/import/collada/collada_targets.h"
#include "host/source/transform_parts.h"

namespace kin::host {
namespace {

std::string LocalReference(const std::string& url) {
  return url.size() > 1 && url[0] == '#' ? url.substr(1) : "";
}

TransformPart::Kind PartKind(ColladaElementKind kind) {
  switch (kind) {
    case ColladaElementKind::kRotate:
      return TransformPart::Kind::kAxisAngle;
    case ColladaElementKind::kScale:
      return TransformPart::Kind::kScale;
    case ColladaElementKind::kMatrix:
      return TransformPart::Kind::kMatrix;
    case ColladaElementKind::kLookAt:
      return TransformPart::Kind::kLookAt;
    case ColladaElementKind::kSkew:
      return TransformPart::Kind::kSkew;
    case ColladaElementKind::kTranslate:
    default:
      return TransformPart::Kind::kTranslate;
  }
}

double& Component(Vec3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

// The scene node of `source`, its parts and rest transform, without name
// or parent; `first` gets each element's first property.
SourceNode MakeNode(const ColladaNode& source, std::vector<int>* first) {
  SourceNode node;
  node.kind = source.geometry ? NodeKind::kMesh
              : source.camera ? NodeKind::kCamera
              : source.light  ? NodeKind::kLight
                              : NodeKind::kPlain;
  first->clear();
  for (const ColladaElement& element : source.elements) {
    TransformPart part;
    part.kind = PartKind(element.kind);
    part.property = static_cast<int>(node.properties.size());
    first->push_back(part.property);
    const int count = PartPropertyCount(part.kind);
    const std::string label =
        element.sid.empty() ? ColladaElementTag(element.kind) : element.sid;
    for (int p = 0; p < count; ++p) {
      node.properties.push_back(
          {count == 1 ? label : label + "[" + std::to_string(p) + "]", {}});
    }
    for (size_t v = 0; v < element.values.size(); ++v) {
      const ValueSlot slot = SlotOf(element.kind, static_cast<int>(v));
      if (slot.property < 0) continue;
      Component(node.properties[part.property + slot.property].value,
                slot.component) = element.values[v];
    }
    node.parts.push_back(part);
  }
  std::vector<Vec3> values;
  for (const NodeProperty& property : node.properties) {
    values.push_back(property.value);
  }
  Decompose(PartsTransform(node.parts, values), &node.position, &node.rotation,
            &node.scale);
  return node;
}

bool HasProjectiveRow(const ColladaNode& node) {
  for (const ColladaElement& element : node.elements) {
    if (element.kind != ColladaElementKind::kMatrix) continue;
    const double* row = element.values.data() + 12;
    if (row[0] != 0 || row[1] != 0 || row[2] != 0 || row[3] != 1) return true;
  }
  return false;
}

// Whether scene node `node` lies in the subtree of `root` (itself
// included), given each node's subtree end (nodes are in pre-order).
bool Within(int node, int root, const std::vector<int>& subtreeEnd) {
  return node >= root && node < subtreeEnd[root];
}

}  // namespace

Result<ColladaSceneNodes> BuildColladaNodes(
    const ColladaFile& file, std::vector<std::string>* warnings) {
  ColladaSceneNodes scene;
  const int fileNodes = static_cast<int>(file.nodes.size());
  scene.sceneNodesOf.resize(file.nodes.size());
  scene.elementProperty.resize(file.nodes.size());
  std::map<std::string, int> byId;  // the first node of an id
  for (int i = 0; i < fileNodes; ++i) {
    if (!file.nodes[i].id.empty()) byId.emplace(file.nodes[i].id, i);
  }
  SourceNode root;
  root.name = file.sceneName.empty() ? "visual_scene" : file.sceneName;
  root.generatedName = file.sceneName.empty();
  scene.nodes.push_back(std::move(root));
  scene.fileNodeOf.push_back(-1);

  // Depth-first, children in document order; the stack is the chain of
  // ancestors of the node being expanded.
  struct Frame {
    int fileNode;  // -1 for the root
    int sceneNode;
    size_t next = 0;
  };
  std::vector<Frame> stack{{-1, 0, 0}};
  std::vector<int> onStack(file.nodes.size(), 0);
  int missing = 0;
  std::set<int> projective;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const size_t childCount = frame.fileNode < 0
                                  ? file.sceneNodes.size()
                                  : file.nodes[frame.fileNode].children.size();
    if (frame.next >= childCount) {
      if (frame.fileNode >= 0) --onStack[frame.fileNode];
      stack.pop_back();
      continue;
    }
    const size_t at = frame.next++;
    int child = -1;
    if (frame.fileNode < 0) {
      child = file.sceneNodes[at];
    } else {
      const ColladaNodeChild& reference =
          file.nodes[frame.fileNode].children[at];
      child = reference.node;
      if (child < 0) {
        const auto found = byId.find(LocalReference(reference.url));
        if (found == byId.end()) {
          ++missing;
          continue;
        }
        child = found->second;
        if (onStack[child] > 0) {
          const ColladaNode& looping = file.nodes[child];
          return InvalidInput(
              "node '" + looping.id.substr(0, 80) + "' (line " +
              std::to_string(looping.line) +
              ") is its own ancestor through <instance_node url='" +
              reference.url.substr(0, 80) + "'>");
        }
      }
    }
    if (child < 0 || child >= fileNodes) continue;
    if (stack.size() > static_cast<size_t>(kMaxColladaNodeDepth)) {
      return InvalidInput(
          "nodes nest deeper than " + std::to_string(kMaxColladaNodeDepth) +
          " levels (node '" + file.nodes[child].id.substr(0, 80) + "', line " +
          std::to_string(file.nodes[child].line) + ")");
    }
    if (scene.nodes.size() >= static_cast<size_t>(kMaxColladaSceneNodes)) {
      return InvalidInput("the visual scene makes more than " +
                          std::to_string(kMaxColladaSceneNodes) +
                          " nodes once its <instance_node>s are resolved");
    }
    const ColladaNode& source = file.nodes[child];
    const int index = static_cast<int>(scene.nodes.size());
    SourceNode node = MakeNode(source, &scene.elementProperty[child]);
    node.parent = frame.sceneNode;
    if (!source.name.empty()) {
      node.name = source.name;
    } else if (!source.id.empty()) {
      node.name = source.id;
    } else {
      node.name = "node " + std::to_string(index);
      node.generatedName = true;
    }
    if (HasProjectiveRow(source)) projective.insert(child);
    scene.nodes.push_back(std::move(node));
    scene.fileNodeOf.push_back(child);
    scene.sceneNodesOf[child].push_back(index);
    ++onStack[child];
    stack.push_back({child, index, 0});
  }
  if (missing > 0) {
    warnings->push_back(std::to_string(missing) +
                        " <instance_node>s name no node of the file; they "
                        "are left out");
  }
  for (int node : projective) {
    warnings->push_back("node '" +
                        scene.nodes[scene.sceneNodesOf[node][0]].name +
                        "' has a <matrix> whose bottom row is not 0 0 0 1: "
                        "kin takes it as 0 0 0 1");
  }
  return scene;
}

std::vector<int> ColladaSkinJoints(const ColladaFile& file,
                                   const ColladaSceneNodes& nodes,
                                   std::vector<std::string>* warnings) {
  const int count = static_cast<int>(nodes.nodes.size());
  std::vector<int> subtreeEnd(nodes.nodes.size());
  for (int i = count - 1; i >= 0; --i) {
    subtreeEnd[i] = std::max(subtreeEnd[i], i + 1);
    const int parent = nodes.nodes[i].parent;
    if (parent >= 0) {
      subtreeEnd[parent] = std::max(subtreeEnd[parent], subtreeEnd[i]);
    }
  }
  std::map<std::string, int> byId;
  for (size_t i = 0; i < file.nodes.size(); ++i) {
    if (!file.nodes[i].id.empty()) {
      byId.emplace(file.nodes[i].id, static_cast<int>(i));
    }
  }
  // The scene nodes made of the file node with id `id`, within `roots`
  // when any of them is.
  const auto byIdWithin = [&](const std::string& id,
                              const std::vector<int>& roots) {
    const auto found = byId.find(id);
    if (found == byId.end()) return std::vector<int>{};
    const std::vector<int>& all = nodes.sceneNodesOf[found->second];
    std::vector<int> within;
    for (int node : all) {
      for (int root : roots) {
        if (Within(node, root, subtreeEnd)) {
          within.push_back(node);
          break;
        }
      }
    }
    return within.empty() ? all : within;
  };

  std::vector<int> joints;
  std::vector<char> taken(nodes.nodes.size(), 0);
  int unresolved = 0;
  std::set<std::string> unknownControllers;
  for (int node = 1; node < count; ++node) {
    const ColladaNode& source = file.nodes[nodes.fileNodeOf[node]];
    for (const ColladaControllerInstance& instance : source.controllers) {
      // A morph's source may itself be a skin; follow a few of them.
      const ColladaController* controller = nullptr;
      std::string url = instance.url;
      for (int hop = 0; hop < 4; ++hop) {
        const auto found = file.controllers.find(LocalReference(url));
        if (found == file.controllers.end()) break;
        controller = &found->second;
        if (controller->skin || controller->morphSource.empty()) break;
        url = controller->morphSource;
      }
      if (controller == nullptr) {
        unknownControllers.insert(instance.url.substr(0, 80));
        continue;
      }
      if (!controller->skin) continue;
      std::vector<int> roots;
      for (const std::string& skeleton : instance.skeletons) {
        for (int root : byIdWithin(LocalReference(skeleton), {})) {
          roots.push_back(root);
        }
      }
      for (const std::string& name : controller->joints) {
        std::vector<int> found;
        if (!controller->jointsAreIds) {
          for (int root : roots) {
            for (int i = root; i < subtreeEnd[root] && found.empty(); ++i) {
              if (file.nodes[nodes.fileNodeOf[i]].sid == name) {
                found.push_back(i);
              }
            }
            if (!found.empty()) break;
          }
        }
        if (found.empty()) found = byIdWithin(name, roots);
        if (found.empty() && !controller->jointsAreIds) {
          for (int i = 1; i < count && found.empty(); ++i) {
            if (file.nodes[nodes.fileNodeOf[i]].name == name) {
              found.push_back(i);
            }
          }
        }
        if (found.empty()) ++unresolved;
        for (int joint : found) {
          if (!taken[joint]) {
            taken[joint] = 1;
            joints.push_back(joint);
          }
        }
      }
    }
  }
  if (unresolved > 0) {
    warnings->push_back(std::to_string(unresolved) +
                        " skin joints name no node of the scene; they are "
                        "left out");
  }
  for (const std::string& url : unknownControllers) {
    warnings->push_back("<instance_controller url='" + url +
                        "'> names no controller of the file; its joints are "
                        "not known");
  }
  return joints;
}

}  // namespace kin::host
