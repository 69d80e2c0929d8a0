// The value of a node's property at a time over a clip's layers
// (`source_curves.h`), bottom layer first.
//
// Where no layer drives a property, it keeps the node's own value. Each
// layer's value of a property is its curves' values at that time, a
// component without a curve taking the layer's own value for it. Layers
// then combine in order, each with the value of the layers below it (or
// the node's own value when none below drives the property):
// - The bottom layer of the clip (the first of `SourceAnimation::layers`,
//   or the only one when there are none) is the base: its value is the
//   property's value outright, whatever its weight and blend mode, as
//   Maya's and MotionBuilder's base layer has neither.
// - A layer's weight is its weight curve's value at that time, where it has
//   one, else its weight; either clamped into [0, 1].
// - Additive: the layer adds its value times the weight to the value below
//   (FBX, Maya and MotionBuilder: the sum of the layers).
// - Override: the layer is opaque, nothing from below passes, and the
//   weight says how much of the layer's own value plays: the value is the
//   weight times the layer's value (Maya's and MotionBuilder's description
//   of an override layer without passthrough: "completely opaque, blocking
//   all animation from preceding layers; the Weight still controls how much
//   of the layer's animation plays in the result"). Not confirmed against
//   FBX's own evaluator, whose documentation says only that an override
//   layer blocks the layers below; at weight 1, the usual case, every
//   reading agrees.
// - Override-passthrough: the weight is the layer's opacity, the value a
//   blend from the value below (weight 0) to the layer's (weight 1)
//   (FBX SDK: "the Weight value influences how much animation from the
//   preceding layers is allowed to pass through").
// Rotations (Euler angles, a property that a rotate part takes) combine as
// the layer's rotation accumulation says:
// - by channel: angle by angle, as numbers, as above (FBX SDK: "weighted
//   per component ... adding each independent Euler XYZ value");
// - by layer: as whole rotations (FBX SDK: "weighted per layer ...
//   concatenated quaternion values"): a weight w scales a rotation by
//   slerping from the identity to it; additive composes the value below
//   with the layer's scaled rotation (q_below * q_layer^w, the layer's turn
//   applied first), override gives the layer's scaled rotation,
//   passthrough slerps from the rotation below to the layer's. The result
//   goes back to Euler angles in the property's order. The order of the
//   product in the additive case is our reading, not confirmed.
// Scales (a property that a scale part takes) combine as the layer's scale
// accumulation says:
// - multiply: per axis, the layer's factor raised to the weight multiplies
//   the value below (FBX SDK: "using the layer weight value as an exponent,
//   ... multiplying each independent XYZ scale value"); override gives the
//   factor raised to the weight, passthrough below^(1-w) * layer^w. A
//   negative factor keeps its sign: -|s|^w.
// - additive: per axis as numbers, as above (FBX SDK: "adding each
//   independent XYZ value").
#ifndef KIN_HOST_POSE_LAYER_BLEND_H_
#define KIN_HOST_POSE_LAYER_BLEND_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/base/transform_math.h"
#include "host/source/source_curves.h"

namespace kin::host {

// What a property is to the node's transform, which decides how layers
// combine it.
enum class PropertyKind : uint8_t {
  kVector,    // a translation, or anything not below
  kRotation,  // Euler angles in degrees
  kScale,     // per-axis factors
};

// The weight of `layer` at `time` (its weight curve prepared by
// `PrepareCurve`), in [0, 1]; 0 when it is not a number.
double LayerWeight(const SourceLayer& layer, double time, double tolerance = 0);

// One layer's value of a property at `time`: each component's curve
// (prepared), or `curves.value`'s component where it has none.
Vec3 LayerValue(const PropertyCurves& curves, double time,
                double tolerance = 0);

// The value at `time` of a property whose node's own value is `own`, of
// kind `kind` (Euler angles in `order` for a rotation), driven by the
// `count` curve sets at `curves`, in the order of their layers (bottom
// first, at most one per layer). A set whose layer is not one of `layers`
// (when `layers` is empty: other than 0) is left out.
Vec3 BlendLayers(const Vec3& own, PropertyKind kind, EulerOrder order,
                 const std::vector<SourceLayer>& layers,
                 const PropertyCurves* curves, size_t count, double time,
                 double tolerance = 0);

}  // namespace kin::host

#endif  // KIN_HOST_POSE_LAYER_BLEND_H_
