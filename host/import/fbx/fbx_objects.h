// The objects of an FBX file and the connections between them.
//
// Everything an FBX scene holds is an object in `Objects` (a model, a node
// attribute, a geometry, a skin or cluster deformer, an animation stack,
// layer, curve node or curve ...), and `Connections` says how they hang
// together: "OO" links an object to another (a child model to its parent,
// a curve node to its layer, a cluster to its skin, a model to the cluster
// it drives), "OP" links an object to a property of another (a curve node
// to a model's "Lcl Rotation", a curve to its curve node's "d|X").
//
// 7.x files give every object a 64-bit id (0 is the scene root, which is no
// object of the file) and connect ids. 6.x files name objects by class and
// name ("Model::Hips") and connect names, the scene root being
// "Model::Scene"; here they get ids of their own, 1, 2, ... in file order,
// so the rest of the reader never asks which it has.
//
// 5.x files have neither: their models are top-level `Model` records
// (named "Hips", or "Hips\0\1Model" as 6.x binary files write names),
// each listing its children's names in `Children`, and a mesh model holds
// one `Link` record per joint of its skin. They are read into the same
// graph (fbx_flat_objects.cpp): models named as in 6.x files, an "OO"
// connection from each child to the model whose Children list names it,
// and per mesh with links a skin object, with a cluster object (its Link
// record) per link, its joint connected to it.
//
// A connection whose object the file does not have is refused where the
// scene needs it (a model's parent, a curve node's curve or target, a
// layer's stack, a skin's cluster); elsewhere (materials, textures ...) it
// is ignored, like the objects kin does not read.
#ifndef KIN_HOST_IMPORT_FBX_FBX_OBJECTS_H_
#define KIN_HOST_IMPORT_FBX_FBX_OBJECTS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "host/import/fbx/fbx_document.h"
#include "host/import/fbx/fbx_properties.h"

namespace kin::host::fbx {

enum class ObjectKind : uint8_t {
  kOther,  // read by no one here: materials, textures, poses ...
  kModel,
  kNodeAttribute,
  kGeometry,
  kSkin,
  kCluster,
  kStack,
  kLayer,
  kCurveNode,
  kCurve,
};

struct Object {
  int64_t id = 0;
  ObjectKind kind = ObjectKind::kOther;
  std::string_view name;      // without its class; may be empty
  std::string_view subclass;  // "LimbNode", "Mesh", "Skin", "Camera" ...
  const Node* node = nullptr;
  PropertyTable own;                        // its Properties70 / Properties60
  const PropertyTable* fallback = nullptr;  // its type's template
  ObjectProperties properties() const { return {&own, fallback}; }
};

struct Connection {
  int64_t child = 0;
  int64_t parent = 0;
  bool toProperty = false;    // "OP"
  std::string_view property;  // OP: the parent's property
  const Node* node = nullptr;
};

class ObjectGraph {
 public:
  // Reads the objects and connections of `document` (7.x, 6.x or 5.x).
  // Fails with invalid input when an object the scene needs has no usable
  // id or shares one, or a needed connection names an object the file does
  // not have (5.x: a Model record without a name, two with one name, a
  // Children list or Link that names no model); the message names the
  // object (its name and id) and where.
  static Result<ObjectGraph> Read(const Document& document);

  const std::vector<Object>& objects() const { return objects_; }
  // The object with `id`, or null (0, the scene root, is no object).
  const Object* Find(int64_t id) const;
  // 6.x: the object a take or connection names ("Model::Hips", or as a
  // binary file writes it; 5.x: "Hips" for a model too), or null.
  const Object* FindNamed(std::string_view fullName) const;
  // Connections with `id` as the child / the parent, in file order.
  std::vector<const Connection*> Parents(int64_t id) const;
  std::vector<const Connection*> Children(int64_t id) const;

  // "model 'Hips' (id 123)", for messages; 6.x objects by their names.
  std::string Describe(const Object& object) const;
  // Where the object is in the file ("line 12", "byte offset 345").
  std::string Where(const Object& object) const;

  bool legacy() const { return legacy_; }
  // 5.x: the models were flat records (`legacy()` holds too).
  bool flat() const { return flat_; }

 private:
  // The objects of a 5.x document (fbx_flat_objects.cpp).
  class FlatReader;
  static Result<ObjectGraph> ReadFlat(const Document& document);
  Status AddObject(const Node& node, int64_t id, const Value* fullName,
                   const Value* subclass, const Templates& templates);
  void AddConnection(const Connection& connection);
  Status CheckConnections() const;

  const Document* document_ = nullptr;
  bool legacy_ = false;  // 6.x and 5.x: names instead of ids
  bool flat_ = false;    // 5.x
  std::vector<Object> objects_;
  std::unordered_map<int64_t, size_t> byId_;
  std::unordered_map<std::string, int64_t> legacyIds_;  // 6.x
  std::vector<Connection> connections_;
  std::unordered_map<int64_t, std::vector<size_t>> byChild_;
  std::unordered_map<int64_t, std::vector<size_t>> byParent_;
  Templates templates_;
};

}  // namespace kin::host::fbx

#endif  // KIN_HOST_IMPORT_FBX_FBX_OBJECTS_H_
