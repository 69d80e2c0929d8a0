// The objects of an FBX 5.x file (versions 5000 and 5800), whose records
// are flat: no Objects, no Connections, no Definitions. Every `Model`
// record stands at the top level:
//
//   Model: "Bone01" {                  ("Bone01\0\1Model" in some files)
//     Type: "LimbNode"                 ("Null"; a camera's Type is a number)
//     TypeFlags: "Skeleton"            ("Null", "Camera", "Light")
//     Channel: "Transform" { ... }     its rest transform (fbx_flat_rest.h)
//     Children: "Bone02", "Box01"      the names of its child models
//     Vertices: ...                    a mesh: its geometry, and
//     Link: "Bone01" { Indexes, Weights, Transform, TransformLink }
//   }                                  one per joint of its skin
//
// They become the objects and connections of a 6.x file (fbx_objects.h),
// so that the models, skins and takes are read as there.
#include <string>
#include <string_view>
#include <utility>

#include "host/import/fbx/fbx_objects.h"

namespace kin::host::fbx {
namespace {

// The text of `node`'s first `name` child's first value, when a string.
std::string_view TextChild(const Node& node, std::string_view name) {
  const Node* child = node.Child(name);
  const Value* value = child != nullptr ? child->value(0) : nullptr;
  return value != nullptr && value->type() == Value::Type::kString
             ? value->AsText()
             : std::string_view();
}

// What a 5.x model is, in the words 6.x files use for a model's class:
// "Mesh" for a model that holds vertices, "Camera" and "Light" where its
// TypeFlags (or Type) says so, else its Type ("LimbNode", "Null").
std::string_view FlatSubclass(const Node& model) {
  if (model.Child("Vertices") != nullptr) return "Mesh";
  const std::string_view type = TextChild(model, "Type");
  const std::string_view flags = TextChild(model, "TypeFlags");
  for (const std::string_view kind : {"Camera", "Light"}) {
    if (flags == kind || type == kind) return kind;
  }
  return type.empty() ? flags : type;
}

std::string ModelKey(std::string_view name) {
  return "Model::" + std::string(name);
}

}  // namespace

// Fills one graph from a 5.x document.
class ObjectGraph::FlatReader {
 public:
  FlatReader(const Document& document, ObjectGraph* graph)
      : document_(document), graph_(*graph) {
    graph_.document_ = &document;
    graph_.legacy_ = true;
    graph_.flat_ = true;
  }

  Status Read() {
    if (Status models = AddModels(); !models) return models;
    const size_t models = graph_.objects_.size();
    for (size_t m = 0; m < models; ++m) {
      if (Status children = AddChildren(m); !children) return children;
      if (Status skin = AddSkin(m); !skin) return skin;
    }
    return {};
  }

 private:
  // Every top-level Model record, as a model named as in 6.x files.
  Status AddModels() {
    for (const Node& node : document_.root().children()) {
      if (node.name() != "Model") continue;
      const Value* name = node.value(0);
      const std::string_view text =
          name != nullptr && name->type() == Value::Type::kString
              ? SplitObjectName(name->AsText()).name
              : std::string_view();
      if (text.empty()) {
        return InvalidInput("the Model record at " + document_.Where(node) +
                            " has no name (a string as its first value)");
      }
      if (graph_.legacyIds_.count(ModelKey(text)) != 0) {
        return InvalidInput("model '" + std::string(text) + "' at " +
                            document_.Where(node) +
                            " has the name of a model before it: every "
                            "model needs a name of its own");
      }
      const int64_t id =
          Add(ObjectKind::kModel, FlatSubclass(node), node, text);
      graph_.legacyIds_.emplace(ModelKey(text), id);
    }
    return {};
  }

  // A connection to model `m` from each model its Children lists name.
  Status AddChildren(size_t m) {
    for (const Node& list : graph_.objects_[m].node->children()) {
      if (list.name() != "Children") continue;
      for (size_t i = 0; i < list.values().size(); ++i) {
        Result<int64_t> child = Named(m, list, i, "Children list");
        if (!child) return std::move(child).error();
        if (child.value() == graph_.objects_[m].id) {
          return InvalidInput(Owner(m, list, "Children list") +
                              " names the model itself");
        }
        Connect(child.value(), graph_.objects_[m].id, list);
      }
    }
    return {};
  }

  // Model `m`'s skin, when it holds Link records: a cluster per link, its
  // joint connected to it.
  Status AddSkin(size_t m) {
    int64_t skin = 0;
    const Node& record = *graph_.objects_[m].node;
    for (const Node& link : record.children()) {
      if (link.name() != "Link") continue;
      Result<int64_t> joint = Named(m, link, 0, "Link");
      if (!joint) return std::move(joint).error();
      if (skin == 0) {
        skin = Add(ObjectKind::kSkin, "Skin", record, graph_.objects_[m].name);
      }
      const int64_t cluster = Add(ObjectKind::kCluster, "Cluster", link,
                                  graph_.Find(joint.value())->name);
      Connect(cluster, skin, link);
      Connect(joint.value(), cluster, link);
    }
    return {};
  }

  // "model 'Hips' (at byte offset 12): its Children list at byte offset 34".
  std::string Owner(size_t m, const Node& list, const char* what) const {
    const Object& owner = graph_.objects_[m];
    return graph_.Describe(owner) + " (at " + graph_.Where(owner) + "): its " +
           what + " at " + document_.Where(list);
  }

  // The id of the model value `index` of `list` (under model `m`) names.
  Result<int64_t> Named(size_t m, const Node& list, size_t index,
                        const char* what) const {
    const Value* value = list.value(index);
    if (value == nullptr || value->type() != Value::Type::kString) {
      return InvalidInput(Owner(m, list, what) + " has no name as its value " +
                          std::to_string(index));
    }
    const std::string_view name = SplitObjectName(value->AsText()).name;
    const auto found = graph_.legacyIds_.find(ModelKey(name));
    if (found == graph_.legacyIds_.end()) {
      return InvalidInput(Owner(m, list, what) + " names '" +
                          std::string(name) +
                          "', which is no model of the file");
    }
    return found->second;
  }

  int64_t Add(ObjectKind kind, std::string_view subclass, const Node& node,
              std::string_view name) {
    Object object;
    object.id = static_cast<int64_t>(graph_.objects_.size()) + 1;
    object.kind = kind;
    object.subclass = subclass;
    object.node = &node;
    object.name = name;
    graph_.byId_.emplace(object.id, graph_.objects_.size());
    graph_.objects_.push_back(std::move(object));
    return graph_.objects_.back().id;
  }

  void Connect(int64_t child, int64_t parent, const Node& node) {
    Connection connection;
    connection.child = child;
    connection.parent = parent;
    connection.node = &node;
    graph_.AddConnection(connection);
  }

  const Document& document_;
  ObjectGraph& graph_;
};

Result<ObjectGraph> ObjectGraph::ReadFlat(const Document& document) {
  ObjectGraph graph;
  if (Status read = FlatReader(document, &graph).Read(); !read) {
    return std::move(read).error();
  }
  return graph;
}

}  // namespace kin::host::fbx
