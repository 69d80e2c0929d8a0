#include "host/import/fbx/fbx_nodes.h"

#include <cmath>
#include <utility>

#include "host/source/transform_parts.h"

namespace kin::host::fbx {
namespace {

constexpr const char* kNames[kTransformPropertyCount] = {
    "Lcl Translation", "RotationOffset", "RotationPivot",
    "PreRotation",     "Lcl Rotation",   "PostRotation",
    "ScalingOffset",   "ScalingPivot",   "Lcl Scaling"};

constexpr int Index(TransformProperty property) {
  return static_cast<int>(property);
}

// At most this many nodes are named in one warning.
constexpr size_t kNamesPerWarning = 5;

std::string NameList(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size() && i < kNamesPerWarning; ++i) {
    text += (i ? ", '" : "'") + names[i] + "'";
  }
  if (names.size() > kNamesPerWarning) {
    text += " and " + std::to_string(names.size() - kNamesPerWarning) + " more";
  }
  return text;
}

// A transform property's rest value: the model's own, else its template's,
// else FBX's default (a scaling of one, else zero). Fails when the file
// states one whose components are not finite numbers.
Result<Vec3> RestValue(const ObjectGraph& graph, const Object& model,
                       TransformProperty property) {
  const Vec3 fallback =
      property == TransformProperty::kScaling ? Vec3{1, 1, 1} : Vec3{0, 0, 0};
  const PropertyEntry* entry =
      model.properties().Find(TransformPropertyName(property));
  if (entry == nullptr) return fallback;
  double out[3] = {fallback.x, fallback.y, fallback.z};
  for (size_t i = 0; i < 3; ++i) {
    const Value* value = entry->node->value(entry->first + i);
    if (value == nullptr) continue;
    if (!value->IsNumber() || !std::isfinite(value->AsDouble())) {
      return InvalidInput(graph.Describe(model) + ": its " +
                          TransformPropertyName(property) + " (at " +
                          graph.Where(model) + ") is not three finite numbers");
    }
    out[i] = value->AsDouble();
  }
  return Vec3{out[0], out[1], out[2]};
}

bool IsZero(const Vec3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// Whether the property at `value` leaves the transform as it is.
bool IsIdentity(TransformProperty property, const Vec3& value) {
  if (property == TransformProperty::kScaling) {
    return value.x == 1 && value.y == 1 && value.z == 1;
  }
  return IsZero(value);
}

NodeKind KindOf(const ObjectGraph& graph, const Object& model) {
  bool geometry = false;
  for (const Connection* link : graph.Children(model.id)) {
    if (link->toProperty) continue;
    const Object* child = graph.Find(link->child);
    if (child == nullptr) continue;
    if (child->kind == ObjectKind::kNodeAttribute) {
      if (child->subclass == "Camera" || child->subclass == "CameraStereo") {
        return NodeKind::kCamera;
      }
      if (child->subclass == "Light") return NodeKind::kLight;
    } else if (child->kind == ObjectKind::kGeometry) {
      geometry = true;
    }
  }
  if (geometry || model.subclass == "Mesh") return NodeKind::kMesh;
  if (model.subclass == "Camera" || model.subclass == "CameraStereo") {
    return NodeKind::kCamera;
  }
  if (model.subclass == "Light") return NodeKind::kLight;
  return NodeKind::kPlain;
}

// The models of a file and how they nest.
struct ModelTree {
  std::vector<const Object*> models;
  std::unordered_map<int64_t, int> modelIndex;  // by object id
  // Each model's parent model (an index into `models`), or -1 for the
  // scene root.
  std::vector<int> parent;
  // Children in the order of their connections; models connected to no
  // parent at all stand at the top, after the root's own children.
  std::vector<std::vector<int>> children;
  std::vector<int> roots;
};

// The models of `graph`, each with its parent model. Fails (invalid input)
// for a model connected to itself as its parent, or to two parents.
Result<ModelTree> ReadModelParents(const ObjectGraph& graph) {
  ModelTree tree;
  for (const Object& object : graph.objects()) {
    if (object.kind != ObjectKind::kModel) continue;
    tree.modelIndex.emplace(object.id, static_cast<int>(tree.models.size()));
    tree.models.push_back(&object);
  }
  const int count = static_cast<int>(tree.models.size());
  tree.parent.assign(count, -1);
  for (int i = 0; i < count; ++i) {
    const Object& model = *tree.models[i];
    for (const Connection* link : graph.Parents(model.id)) {
      if (link->toProperty) continue;
      const auto found = tree.modelIndex.find(link->parent);
      if (found == tree.modelIndex.end()) continue;  // the root, a cluster ...
      if (found->second == i) {
        return InvalidInput(graph.Describe(model) +
                            " is connected to itself as its parent");
      }
      if (tree.parent[i] >= 0 && tree.parent[i] != found->second) {
        return InvalidInput(graph.Describe(model) + " is a child of both " +
                            graph.Describe(*tree.models[tree.parent[i]]) +
                            " and " +
                            graph.Describe(*tree.models[found->second]));
      }
      tree.parent[i] = found->second;
    }
  }
  return tree;
}

// Refuses (invalid input) cycles and too deep a nesting; walks up from
// each model once.
Status CheckModelNesting(const ObjectGraph& graph, const ModelTree& tree) {
  constexpr int kUnknown = -1, kOnPath = -2;
  const int count = static_cast<int>(tree.models.size());
  std::vector<int> depth(count, kUnknown);
  std::vector<int> path;
  for (int start = 0; start < count; ++start) {
    path.clear();
    int at = start;
    while (at >= 0 && depth[at] == kUnknown) {
      depth[at] = kOnPath;
      path.push_back(at);
      at = tree.parent[at];
    }
    if (at >= 0 && depth[at] == kOnPath) {
      return InvalidInput(graph.Describe(*tree.models[at]) +
                          " is its own ancestor: the models' parents "
                          "form a cycle");
    }
    int below = at >= 0 ? depth[at] : 0;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      depth[*it] = ++below;
      if (below > kMaxModelDepth) {
        return InvalidInput("models nest deeper than " +
                            std::to_string(kMaxModelDepth) + " levels (" +
                            graph.Describe(*tree.models[*it]) + ")");
      }
    }
  }
  return {};
}

// Fills the roots and the children of `tree`, in the order of their
// connections.
void OrderChildren(const ObjectGraph& graph, ModelTree* tree) {
  const int count = static_cast<int>(tree->models.size());
  tree->children.assign(count, {});
  std::vector<char> placed(count, 0);
  for (const Connection* link : graph.Children(0)) {
    if (link->toProperty) continue;
    const auto found = tree->modelIndex.find(link->child);
    if (found == tree->modelIndex.end() || tree->parent[found->second] >= 0 ||
        placed[found->second]) {
      continue;
    }
    placed[found->second] = 1;
    tree->roots.push_back(found->second);
  }
  for (int i = 0; i < count; ++i) {
    if (tree->parent[i] < 0 && !placed[i]) {
      placed[i] = 1;
      tree->roots.push_back(i);
    }
  }
  for (int i = 0; i < count; ++i) {
    for (const Connection* link : graph.Children(tree->models[i]->id)) {
      if (link->toProperty) continue;
      const auto found = tree->modelIndex.find(link->child);
      if (found == tree->modelIndex.end() || tree->parent[found->second] != i ||
          placed[found->second]) {
        continue;
      }
      placed[found->second] = 1;
      tree->children[i].push_back(found->second);
    }
  }
}

// The scene's own root node, at rest with no transform.
void AddRootNode(SceneNodes* scene) {
  SourceNode root;
  root.name = "RootNode";
  root.generatedName = true;
  scene->nodes.push_back(root);
  scene->transforms.emplace_back();
  for (int p = 0; p < kTransformPropertyCount; ++p) {
    scene->transforms[0].rest[p] =
        p == Index(TransformProperty::kScaling) ? Vec3{1, 1, 1} : Vec3{};
  }
}

// The nodes whose settings are taken otherwise than they say, by what.
struct NodeNotes {
  std::vector<std::string> inherit;       // an unknown InheritType
  std::vector<std::string> unknownOrder;  // an unknown RotationOrder
  std::vector<std::string> inactive;      // rotation settings not applied
};

// The name of model `index` of the file: its own, else one made up.
std::string ModelName(const ObjectGraph& graph, const Object& model, int index,
                      bool* generated) {
  std::string name = std::string(model.name);
  if (!name.empty()) return name;
  *generated = true;
  return graph.legacy() ? "model " + std::to_string(index + 1)
                        : "model " + std::to_string(model.id);
}

// The rest values of every transform property of `model`. Fails as
// `RestValue` does.
Status ReadRestValues(const ObjectGraph& graph, const Object& model,
                      ModelTransform* transform) {
  for (int p = 0; p < kTransformPropertyCount; ++p) {
    Result<Vec3> rest =
        RestValue(graph, model, static_cast<TransformProperty>(p));
    if (!rest) return rest.error();
    transform->rest[p] = rest.value();
  }
  return {};
}

// The rotation order and whether its settings apply, from `properties`;
// notes the node `name` when the order is unknown or settings are off.
void ReadRotationSettings(const ObjectProperties& properties,
                          const std::string& name, ModelTransform* transform,
                          NodeNotes* notes) {
  transform->rotationActive = properties.Integer("RotationActive", 0) != 0;
  const int64_t order = properties.Integer("RotationOrder", 0);
  std::optional<EulerOrder> euler = EulerOrderOf(order);
  if (!euler) notes->unknownOrder.push_back(name);
  if (!transform->rotationActive &&
      (!IsZero(transform->rest[Index(TransformProperty::kPreRotation)]) ||
       !IsZero(transform->rest[Index(TransformProperty::kPostRotation)]) ||
       (euler && *euler != EulerOrder::kXyz))) {
    notes->inactive.push_back(name);
  }
  transform->order =
      transform->rotationActive && euler ? *euler : EulerOrder::kXyz;
}

// How `node` inherits its parent's scaling, from `properties`; a model that
// states none (nor its template) is RrSs, as FBX has it. Notes the node
// when the value is unknown.
void ReadInheritType(const ObjectProperties& properties, SourceNode* node,
                     NodeNotes* notes) {
  switch (properties.Integer("InheritType", 0)) {
    case 0:
      node->inherit = ScaleInheritance::kAfterOwnRotation;
      break;
    case 1:
      break;
    case 2:
      node->inherit = ScaleInheritance::kWithoutParentLocal;
      break;
    default:
      notes->inherit.push_back(node->name);
  }
}

// Model `index` of `tree` as a node below node `parentNode`, and its
// transform. Fails as `RestValue` does.
Status AddModelNode(const ObjectGraph& graph, const ModelTree& tree, int index,
                    int parentNode, SceneNodes* scene, NodeNotes* notes) {
  const Object& model = *tree.models[index];
  SourceNode node;
  node.parent = parentNode;
  node.name = ModelName(graph, model, index, &node.generatedName);
  node.kind = KindOf(graph, model);

  ModelTransform transform;
  const Status rest = ReadRestValues(graph, model, &transform);
  if (!rest) return rest;
  const ObjectProperties properties = model.properties();
  ReadRotationSettings(properties, node.name, &transform, notes);
  ReadInheritType(properties, &node, notes);

  scene->nodeOf.emplace(model.id, static_cast<int>(scene->nodes.size()));
  scene->nodes.push_back(std::move(node));
  scene->transforms.push_back(transform);
  return {};
}

// Adds a warning naming `names` with `what` was made of them, if any.
void WarnOfNodes(const std::vector<std::string>& names, const char* what,
                 std::vector<std::string>* warnings) {
  if (names.empty()) return;
  warnings->push_back("node" + std::string(names.size() > 1 ? "s " : " ") +
                      NameList(names) + what);
}

}  // namespace

const char* TransformPropertyName(TransformProperty property) {
  return kNames[Index(property)];
}

std::optional<TransformProperty> TransformPropertyNamed(std::string_view name) {
  for (int i = 0; i < kTransformPropertyCount; ++i) {
    if (name == kNames[i]) return static_cast<TransformProperty>(i);
  }
  return std::nullopt;
}

std::optional<EulerOrder> EulerOrderOf(int64_t order) {
  switch (order) {
    case 0:
    case 6:  // spheric XYZ
      return EulerOrder::kXyz;
    case 1:
      return EulerOrder::kXzy;
    case 2:
      return EulerOrder::kYzx;
    case 3:
      return EulerOrder::kYxz;
    case 4:
      return EulerOrder::kZxy;
    case 5:
      return EulerOrder::kZyx;
    default:
      return std::nullopt;
  }
}

Result<SceneNodes> ReadSceneNodes(const ObjectGraph& graph,
                                  std::vector<std::string>* warnings) {
  Result<ModelTree> read = ReadModelParents(graph);
  if (!read) return std::move(read).error();
  ModelTree& tree = read.value();
  const Status nesting = CheckModelNesting(graph, tree);
  if (!nesting) return nesting.error();
  OrderChildren(graph, &tree);

  SceneNodes scene;
  AddRootNode(&scene);
  NodeNotes notes;
  // (model, its parent's node), in pre-order.
  std::vector<std::pair<int, int>> stack;
  for (auto it = tree.roots.rbegin(); it != tree.roots.rend(); ++it) {
    stack.emplace_back(*it, 0);
  }
  while (!stack.empty()) {
    const auto [index, parentNode] = stack.back();
    stack.pop_back();
    const int self = static_cast<int>(scene.nodes.size());
    const Status added =
        AddModelNode(graph, tree, index, parentNode, &scene, &notes);
    if (!added) return added.error();
    const std::vector<int>& children = tree.children[index];
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      stack.emplace_back(*it, self);
    }
  }

  WarnOfNodes(notes.inherit,
              ": an InheritType FBX does not define (0 to 2) is taken as 1 "
              "(the parent's rotation and scaling both apply to the child)",
              warnings);
  WarnOfNodes(notes.unknownOrder,
              ": a RotationOrder FBX does not define (0 to 6) is taken as XYZ",
              warnings);
  WarnOfNodes(notes.inactive,
              ": RotationActive is off, so (as FBX defines) the node's "
              "PreRotation, PostRotation and RotationOrder are not applied",
              warnings);
  return scene;
}

std::vector<std::array<int, kTransformPropertyCount>> BuildTransformParts(
    const std::vector<AnimatedProperties>& animated, SceneNodes* scene) {
  std::vector<std::array<int, kTransformPropertyCount>> indices(
      scene->nodes.size());
  for (size_t n = 0; n < scene->nodes.size(); ++n) {
    indices[n].fill(-1);
    SourceNode& node = scene->nodes[n];
    const ModelTransform& transform = scene->transforms[n];
    const AnimatedProperties none{};
    const AnimatedProperties& moving = n < animated.size() ? animated[n] : none;
    bool anyMoving = false;
    for (const bool m : moving) anyMoving = anyMoving || m;

    // Every part the formula has; those left out below leave the product
    // as it is.
    using Kind = TransformPart::Kind;
    using P = TransformProperty;
    struct Step {
      Kind kind;
      P property;
      bool inverse;
    };
    static const Step kChain[] = {
        {Kind::kTranslate, P::kTranslation, false},
        {Kind::kTranslate, P::kRotationOffset, false},
        {Kind::kTranslate, P::kRotationPivot, false},
        {Kind::kRotate, P::kPreRotation, false},
        {Kind::kRotate, P::kRotation, false},
        {Kind::kRotate, P::kPostRotation, true},
        {Kind::kTranslate, P::kRotationPivot, true},
        {Kind::kTranslate, P::kScalingOffset, false},
        {Kind::kTranslate, P::kScalingPivot, false},
        {Kind::kScale, P::kScaling, false},
        {Kind::kTranslate, P::kScalingPivot, true},
    };
    std::vector<NodeProperty> properties;
    std::vector<TransformPart> parts;
    for (const Step& step : kChain) {
      const int p = Index(step.property);
      const bool prePost =
          step.property == P::kPreRotation || step.property == P::kPostRotation;
      if (prePost && !transform.rotationActive) continue;
      if (!moving[p] && IsIdentity(step.property, transform.rest[p])) continue;
      if (indices[n][p] < 0) {
        indices[n][p] = static_cast<int>(properties.size());
        properties.push_back(
            {TransformPropertyName(step.property), transform.rest[p]});
      }
      TransformPart part;
      part.kind = step.kind;
      part.property = indices[n][p];
      part.inverse = step.inverse;
      part.order =
          step.property == P::kRotation ? transform.order : EulerOrder::kXyz;
      parts.push_back(part);
    }
    std::vector<Vec3> values;
    for (const NodeProperty& property : properties) {
      values.push_back(property.value);
    }
    const Affine rest = PartsTransform(parts, values);
    Decompose(rest, &node.position, &node.rotation, &node.scale);
    if (anyMoving) {
      node.properties = std::move(properties);
      node.parts = std::move(parts);
    } else {
      indices[n].fill(-1);
    }
  }
  return indices;
}

}  // namespace kin::host::fbx
