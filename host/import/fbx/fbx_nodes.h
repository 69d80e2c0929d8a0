// An FBX file's models as the scene's nodes: hierarchy, names, kinds and
// transforms.
//
// A model's parent is the model it is connected to ("OO", child to
// parent); a top-level model is connected to the scene root (id 0 in 7.x,
// "Model::Scene" in 6.x), which is no node of the file: node 0 is the
// importer's root standing for it. A model carries a mesh when a Geometry
// is connected to it (6.x: when it is a "Mesh" model), a camera or a light
// when its NodeAttribute (or, failing one, the model itself) says so.
//
// A model's transform relative to its parent is
//   T * Roff * Rp * Rpre * R * Rpost^-1 * Rp^-1 * Soff * Sp * S * Sp^-1
// from its properties Lcl Translation (T), RotationOffset, RotationPivot,
// PreRotation, Lcl Rotation (R, in the model's RotationOrder: 0 XYZ, 1 XZY,
// 2 YZX, 3 YXZ, 4 ZXY, 5 ZYX, 6 "spheric XYZ" = XYZ), PostRotation,
// ScalingOffset, ScalingPivot and Lcl Scaling; pre- and post-rotations turn
// in XYZ order. When the model's RotationActive is off, FBX ignores its
// RotationOrder and its pre- and post-rotation (R turns in XYZ order).
// A model's InheritType says how it takes its parent's scale (0 RrSs: after
// its own rotation; 1 RSrs: in full; 2 Rrs: after its own rotation and
// without the parent's own Lcl Scaling; `ScaleInheritance`).
// The Geometric* properties move only what the model carries, not the
// model or its children, and are not read.
#ifndef KIN_HOST_IMPORT_FBX_FBX_NODES_H_
#define KIN_HOST_IMPORT_FBX_FBX_NODES_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "host/import/fbx/fbx_objects.h"
#include "host/source/source_scene.h"

namespace kin::host::fbx {

// The deepest nesting of models accepted.
inline constexpr int kMaxModelDepth = 1024;

// The properties a model's transform is made of.
enum class TransformProperty : uint8_t {
  kTranslation,     // Lcl Translation
  kRotationOffset,  // RotationOffset
  kRotationPivot,   // RotationPivot
  kPreRotation,     // PreRotation
  kRotation,        // Lcl Rotation
  kPostRotation,    // PostRotation
  kScalingOffset,   // ScalingOffset
  kScalingPivot,    // ScalingPivot
  kScaling,         // Lcl Scaling
};
inline constexpr int kTransformPropertyCount = 9;

// The FBX name of `property`.
const char* TransformPropertyName(TransformProperty property);
// The transform property FBX calls `name`, or nothing.
std::optional<TransformProperty> TransformPropertyNamed(std::string_view name);

// The EulerOrder of FBX RotationOrder `order`, or nothing for an order FBX
// does not define (6, spheric XYZ, is XYZ).
std::optional<EulerOrder> EulerOrderOf(int64_t order);

// What a model's transform is made of, at rest.
struct ModelTransform {
  std::array<Vec3, kTransformPropertyCount> rest;
  EulerOrder order = EulerOrder::kXyz;
  bool rotationActive = false;
};

struct SceneNodes {
  // Node 0 is the importer's root; the models follow, parents first.
  std::vector<SourceNode> nodes;
  std::vector<ModelTransform> transforms;   // one per node (node 0: rest)
  std::unordered_map<int64_t, int> nodeOf;  // a model's id to its node
};

// The models of `graph` as nodes, with their names, parents, kinds and
// transforms (the parts are built later, by `BuildTransformParts`). Fails
// with invalid input naming the model (name and id) when a model is its own
// ancestor, models nest deeper than `kMaxModelDepth`, a model has two model
// parents, or a transform property is not finite numbers. Warns, naming
// the models, where an InheritType or a RotationOrder FBX does not define
// is taken as the default and where RotationActive off leaves out a
// pre- or post-rotation or a rotation order the file gives.
Result<SceneNodes> ReadSceneNodes(const ObjectGraph& graph,
                                  std::vector<std::string>* warnings);

// Which transform properties of a node some clip animates.
using AnimatedProperties = std::array<bool, kTransformPropertyCount>;

// Gives every node its transform parts (and their properties) and its rest
// position, rotation and scale. A node no clip animates keeps the rest
// transform only (no parts); an animated node gets the parts whose
// property is animated or not at identity, in the order above. Returns for
// every node the index in its `properties` of each transform property, or
// -1 where it has none.
std::vector<std::array<int, kTransformPropertyCount>> BuildTransformParts(
    const std::vector<AnimatedProperties>& animated, SceneNodes* scene);

}  // namespace kin::host::fbx

#endif  // KIN_HOST_IMPORT_FBX_FBX_NODES_H_
