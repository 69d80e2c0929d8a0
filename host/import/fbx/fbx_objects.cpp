/*
 * Builds the object graph of an FBX document: every object under Objects gets an id, a kind, a
 * name, a subclass and its property tables, and every OO or OP connection under Connections is
 * indexed both by child and by parent. In 7.x files the id is the object's first value; in 6.x
 * files objects are keyed by class and name and numbered from 1 in file order, and names that only
 * connections mention get ids past those. Read adds all objects, then all connections, and only
 * then runs CheckConnections, which refuses links that leave a needed object without its other
 * end. A document that IsFlatVersion accepts goes to ReadFlat instead.
 */
#include "host/import/fbx/fbx_objects.h"

#include <utility>

namespace kin::host::fbx {
namespace {

// Only a Deformer looks at its subclass; a deformer that is neither Skin nor Cluster, and any
// element not listed, is kOther, the kind the importer does not read.
ObjectKind KindOf(std::string_view element, std::string_view subclass) {
  if (element == "Model") return ObjectKind::kModel;
  if (element == "NodeAttribute") return ObjectKind::kNodeAttribute;
  if (element == "Geometry") return ObjectKind::kGeometry;
  if (element == "Deformer") {
    if (subclass == "Skin") return ObjectKind::kSkin;
    if (subclass == "Cluster") return ObjectKind::kCluster;
    return ObjectKind::kOther;
  }
  if (element == "AnimationStack") return ObjectKind::kStack;
  if (element == "AnimationLayer") return ObjectKind::kLayer;
  if (element == "AnimationCurveNode") return ObjectKind::kCurveNode;
  if (element == "AnimationCurve") return ObjectKind::kCurve;
  return ObjectKind::kOther;
}

// The word that opens descriptions and error messages; kOther falls through to "object".
const char* KindWord(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::kModel:
      return "model";
    case ObjectKind::kNodeAttribute:
      return "node attribute";
    case ObjectKind::kGeometry:
      return "geometry";
    case ObjectKind::kSkin:
      return "skin";
    case ObjectKind::kCluster:
      return "cluster";
    case ObjectKind::kStack:
      return "animation stack";
    case ObjectKind::kLayer:
      return "animation layer";
    case ObjectKind::kCurveNode:
      return "curve node";
    case ObjectKind::kCurve:
      return "curve";
    case ObjectKind::kOther:
      break;
  }
  return "object";
}

// Whether a connection from this object (as the child) to an object the
// file does not have leaves the scene without something it needs.
bool NeedsItsParent(ObjectKind kind) {
  return kind == ObjectKind::kModel || kind == ObjectKind::kLayer ||
         kind == ObjectKind::kCurveNode || kind == ObjectKind::kCurve ||
         kind == ObjectKind::kCluster || kind == ObjectKind::kSkin;
}

// Whether a connection to this object (as the parent) from an object the
// file does not have does.
bool NeedsItsChildren(ObjectKind kind) {
  return kind == ObjectKind::kCurveNode || kind == ObjectKind::kLayer ||
         kind == ObjectKind::kStack || kind == ObjectKind::kSkin ||
         kind == ObjectKind::kCluster;
}

// A 6.x object's key: its class and name, whichever way the file wrote them.
std::string LegacyKey(std::string_view text) {
  // Keys compare by class and name alone, so an object and a connection that name it match
  // whenever SplitObjectName splits them alike; "Model::Hips" keys as "Model::Hips".
  const ObjectName split = SplitObjectName(text);
  std::string key(split.className);
  key += "::";
  key += split.name;
  return key;
}

// legacyId maps this name to id 0, the scene root, before any key lookup.
bool IsLegacySceneRoot(std::string_view text) {
  const ObjectName split = SplitObjectName(text);
  return split.className == "Model" && split.name == "Scene";
}

}  // namespace

Status ObjectGraph::AddObject(const Node& node, int64_t id,
                              const Value* fullName, const Value* subclass,
                              const Templates& templates) {
  Object object;
  object.id = id;
  object.node = &node;
  // A subclass that is absent or not a string reads as empty, which makes a Deformer kOther.
  const std::string_view sub =
      subclass != nullptr && subclass->type() == Value::Type::kString
          ? subclass->AsText()
          : std::string_view();
  object.subclass = sub;
  object.kind = KindOf(node.name(), sub);
  if (fullName != nullptr && fullName->type() == Value::Type::kString) {
    // Only the name part of the full name is kept; an absent or non-string name leaves it empty.
    object.name = SplitObjectName(fullName->AsText()).name;
  }
  // The slot index is objects_.size(), matching the push_back below; when the id is taken nothing
  // is inserted and `at` points to the object that holds it.
  const auto [at, added] = byId_.emplace(id, objects_.size());
  if (!added) {
    const Object& first = objects_[at->second];
    // A clash between two objects the importer does not read is tolerated and the later one, with
    // its property tables, is dropped; any other clash fails.
    if (object.kind == ObjectKind::kOther && first.kind == ObjectKind::kOther) {
      return {};  // neither is read: the first stands
    }
    return InvalidInput(std::string(KindWord(object.kind)) + " '" +
                        std::string(object.name) + "' at " +
                        document_->Where(node) + " has the id " +
                        std::to_string(id) + " of " + Describe(first) + " at " +
                        Where(first) + ": every object needs an id of its own");
  }
  object.own = PropertyTable::Of(node);
  object.fallback = templates.For(node.name());
  objects_.push_back(std::move(object));
  return {};
}

Result<ObjectGraph> ObjectGraph::Read(const Document& document) {
  if (IsFlatVersion(document.version())) return ReadFlat(document);
  ObjectGraph graph;
  graph.document_ = &document;
  // Below 7000 the file names objects instead of numbering them.
  graph.legacy_ = document.version() < 7000;
  graph.templates_ = Templates::Read(document.root());
  const Node* objects = document.root().Child("Objects");
  // 6.x: each object's key ("Model::Hips") to its id.
  std::unordered_map<std::string, int64_t>& legacyIds = graph.legacyIds_;
  if (objects != nullptr) {
    for (const Node& node : objects->children()) {
      if (graph.legacy_) {
        // Model: "Model::Hips", "LimbNode" { ... }
        const Value* name = node.value(0);
        if (name == nullptr || name->type() != Value::Type::kString) continue;
        const std::string key = LegacyKey(name->AsText());
        // A repeated key is tolerated only when the later node is kOther, which is skipped;
        // otherwise the file fails.
        if (legacyIds.count(key) != 0) {
          if (KindOf(node.name(), node.value(1) != nullptr
                                      ? node.value(1)->AsText()
                                      : std::string_view()) ==
              ObjectKind::kOther) {
            continue;
          }
          return InvalidInput(
              std::string(node.name()) + " '" +
              std::string(SplitObjectName(name->AsText()).name) + "' at " +
              document.Where(node) +
              " has the name of an object before it: every "
              "object needs a name of its own");
        }
        // Each new key gets one more than the keys so far, so the first object is 1, the third
        // distinct one 3, and id 0 stays free for the scene root.
        const int64_t id = static_cast<int64_t>(legacyIds.size()) + 1;
        legacyIds.emplace(key, id);
        if (Status added = graph.AddObject(node, id, name, node.value(1),
                                           graph.templates_);
            !added) {
          return std::move(added).error();
        }
        continue;
      }
      // Model: 123, "Model::Hips", "LimbNode" { ... }
      const Value* id = node.value(0);
      // The id must be an integer; a float, a bool or a missing first value fails only for a kind
      // the importer reads, and other nodes are skipped.
      if (id == nullptr || !id->IsNumber() ||
          id->type() == Value::Type::kFloat32 ||
          id->type() == Value::Type::kFloat64 ||
          id->type() == Value::Type::kBool) {
        if (KindOf(node.name(), node.value(2) != nullptr
                                    ? node.value(2)->AsText()
                                    : std::string_view()) !=
            ObjectKind::kOther) {
          return InvalidInput(std::string(node.name()) + " at " +
                              document.Where(node) +
                              " has no id (an integer as its first value)");
        }
        continue;
      }
      // Id 0 stands for the scene root in connections, so no object may take it.
      if (id->AsInt64() == 0) {
        if (KindOf(node.name(), node.value(2) != nullptr
                                    ? node.value(2)->AsText()
                                    : std::string_view()) !=
            ObjectKind::kOther) {
          return InvalidInput(std::string(node.name()) + " at " +
                              document.Where(node) +
                              " has the id 0, which stands for the scene root");
        }
        continue;
      }
      if (Status added = graph.AddObject(node, id->AsInt64(), node.value(1),
                                         node.value(2), graph.templates_);
          !added) {
        return std::move(added).error();
      }
    }
  }

  // 6.x names that no object has get ids of their own, past the objects'.
  std::unordered_map<std::string, int64_t> missingIds;
  // Unknown 6.x names are numbered from just past the objects: with four objects the first unknown
  // name gets 5, and missingIds gives a repeated unknown name the same id. legacyId returns -1 for
  // a value that is not a string.
  int64_t nextMissing = static_cast<int64_t>(legacyIds.size()) + 1;
  const auto legacyId = [&](const Value* value) -> int64_t {
    if (value == nullptr || value->type() != Value::Type::kString) return -1;
    if (IsLegacySceneRoot(value->AsText())) return 0;
    const std::string key = LegacyKey(value->AsText());
    const auto known = legacyIds.find(key);
    if (known != legacyIds.end()) return known->second;
    const auto [at, added] = missingIds.emplace(key, nextMissing);
    if (added) ++nextMissing;
    return at->second;
  };
  if (const Node* connections = document.root().Child("Connections")) {
    for (const Node& node : connections->children()) {
      // Connection nodes are "Connect" in 6.x and "C" in 7.x; other children, and types other than
      // OO and OP, are skipped.
      if (node.name() != (graph.legacy_ ? "Connect" : "C")) continue;
      const Value* type = node.value(0);
      if (type == nullptr || type->type() != Value::Type::kString) continue;
      const std::string_view kind = type->AsText();
      if (kind != "OO" && kind != "OP") continue;
      Connection connection;
      connection.node = &node;
      connection.toProperty = kind == "OP";
      if (graph.legacy_) {
        connection.child = legacyId(node.value(1));
        connection.parent = legacyId(node.value(2));
        // A 6.x connection with a non-string end is dropped.
        if (connection.child < 0 || connection.parent < 0) continue;
      } else {
        const Value* child = node.value(1);
        const Value* parent = node.value(2);
        // 7.x ends are taken as numbers without checking them against the objects here;
        // CheckConnections does that.
        if (child == nullptr || parent == nullptr || !child->IsNumber() ||
            !parent->IsNumber()) {
          continue;
        }
        connection.child = child->AsInt64();
        connection.parent = parent->AsInt64();
      }
      if (connection.toProperty) {
        const Value* property = node.value(3);
        // An OP connection without a string property name is dropped.
        if (property == nullptr || property->type() != Value::Type::kString) {
          continue;
        }
        connection.property = property->AsText();
      }
      graph.AddConnection(connection);
    }
  }
  // Runs only once every connection is in, so a connection is judged by the whole file.
  if (Status checked = graph.CheckConnections(); !checked) {
    return std::move(checked).error();
  }
  return graph;
}

// The two indexes keep positions into connections_, not pointers, so they stay valid while the
// vector grows during reading; Parents and Children turn them into pointers.
void ObjectGraph::AddConnection(const Connection& connection) {
  const size_t index = connections_.size();
  byChild_[connection.child].push_back(index);
  byParent_[connection.parent].push_back(index);
  connections_.push_back(connection);
}

Status ObjectGraph::CheckConnections() const {
  for (const Connection& connection : connections_) {
    // Ids made up for unknown 6.x names are never in byId_, so Find returns null for them and they
    // count as missing.
    const Object* child = Find(connection.child);
    const Object* parent = Find(connection.parent);
    const bool childMissing = child == nullptr;
    // Parent id 0 is the scene root, never an object, so it is not missing.
    const bool parentMissing = parent == nullptr && connection.parent != 0;
    // A connection whose two ends are both missing, or whose present end does not need the other,
    // passes.
    if (!childMissing && parentMissing && NeedsItsParent(child->kind)) {
      return InvalidInput(
          Describe(*child) + " is connected (at " +
          document_->Where(*connection.node) +
          ") to an object the file does not have" +
          (legacy_ ? std::string()
                   : " (id " + std::to_string(connection.parent) + ")"));
    }
    // The reverse case: a stack, layer, curve node, skin or cluster with a missing child fails.
    if (childMissing && parent != nullptr && NeedsItsChildren(parent->kind)) {
      return InvalidInput(
          Describe(*parent) + " has an object connected to it (at " +
          document_->Where(*connection.node) + ") that the file does not have" +
          (legacy_ ? std::string()
                   : " (id " + std::to_string(connection.child) + ")"));
    }
  }
  return {};
}

const Object* ObjectGraph::Find(int64_t id) const {
  const auto found = byId_.find(id);
  return found == byId_.end() ? nullptr : &objects_[found->second];
}

const Object* ObjectGraph::FindNamed(std::string_view fullName) const {
  std::string key = LegacyKey(fullName);
  // When flat_ is set, a name without a class is taken as a model: "Hips" keys as "::Hips", and
  // inserting "Model" at the front makes "Model::Hips".
  if (flat_ && SplitObjectName(fullName).className.empty()) {
    key.insert(0, "Model");  // 5.x takes name models alone
  }
  // Only keys in legacyIds_ are found; names given made-up ids while connections were read are not
  // there and return null.
  const auto found = legacyIds_.find(key);
  return found == legacyIds_.end() ? nullptr : Find(found->second);
}

// The connections in which `id` is the child, in file order; an id with none gives an empty list.
std::vector<const Connection*> ObjectGraph::Parents(int64_t id) const {
  std::vector<const Connection*> found;
  const auto list = byChild_.find(id);
  if (list == byChild_.end()) return found;
  for (const size_t index : list->second) {
    found.push_back(&connections_[index]);
  }
  return found;
}

// The connections in which `id` is the parent, in file order; id 0 lists the scene root's
// children.
std::vector<const Connection*> ObjectGraph::Children(int64_t id) const {
  std::vector<const Connection*> found;
  const auto list = byParent_.find(id);
  if (list == byParent_.end()) return found;
  for (const size_t index : list->second) {
    found.push_back(&connections_[index]);
  }
  return found;
}

std::string ObjectGraph::Describe(const Object& object) const {
  std::string text = std::string(KindWord(object.kind)) + " '" +
                     std::string(object.name) + "'";
  // Only 7.x ids are shown; in 6.x they come from the reader's own numbering.
  if (!legacy_) text += " (id " + std::to_string(object.id) + ")";
  return text;
}

std::string ObjectGraph::Where(const Object& object) const {
  return document_->Where(*object.node);
}

}  // namespace kin::host::fbx
