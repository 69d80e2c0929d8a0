// Animation as a file draws it: scalar curves with per-key interpolation,
// tangent handles and extrapolation; node transforms made of parts (FBX's
// pivots, offsets and pre-/post-rotations, a COLLADA node's elements); and
// layers blended by weight.
//
// These extend the plain-data scene (`source_scene.h`) for formats whose
// animation is not a list of position, rotation and scale keys: an importer
// hands over the curves themselves, and the pose sampler evaluates them at
// any time (any frame rate, any cut, before the first key and after the
// last), so nothing is resampled or joined by straight lines on the way.
// Everything here is plain data: tests describe such a scene by hand.
//
// A node that has `parts` takes its local transform from them (and from the
// curves that drive their properties); a node without keeps the position,
// rotation and scale of `SourceNode` and its channel's keys, as before.
#ifndef KIN_HOST_SOURCE_SOURCE_CURVES_H_
#define KIN_HOST_SOURCE_SOURCE_CURVES_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/base/transform_math.h"

namespace kin::host {

// How a curve goes from one key to the next.
enum class CurveInterpolation : uint8_t {
  kConstant,      // this key's value holds until the next key
  kConstantNext,  // the next key's value holds from just after this key
  kLinear,        // a straight line to the next key
  // A cubic Bezier curve in (time, value) from this key through this key's
  // right handle and the next key's left handle to the next key. Where the
  // handles' times lie at a third and two thirds of the segment, time runs
  // evenly along the curve; elsewhere the curve is "weighted" and the
  // parameter for a time is found by solving the curve's time polynomial.
  kBezier,
};

// One key of a scalar curve.
struct CurveKey {
  double time = 0;  // seconds, on the time line of the clip's keys
  double value = 0;
  // How the segment from this key to the next is drawn (ignored on the
  // last key).
  CurveInterpolation interpolation = CurveInterpolation::kLinear;
  // The Bezier handles, as absolute (time, value) points. `right*` shapes
  // the segment that starts at this key, `left*` the one that ends here
  // (when the previous key's interpolation is kBezier). A handle whose time
  // lies outside its segment is taken at the segment's nearer end, so that
  // time never runs backwards along a segment.
  double leftTime = 0;
  double leftValue = 0;
  double rightTime = 0;
  double rightValue = 0;
};

// What a curve does before its first key and after its last.
enum class Extrapolation : uint8_t {
  kConstant,        // the end key's value holds
  kRepeat,          // the keys repeat, cycle after cycle
  kRepeatRelative,  // they repeat, each cycle shifted by the change of one
  kMirror,          // they repeat, every other cycle reversed in time
  kLinear,          // the curve goes on straight, along its slope at the end
};

struct CurveExtrapolation {
  Extrapolation mode = Extrapolation::kConstant;
  // For the repeating modes: how many cycles repeat beyond the keys before
  // the value holds at where the last of them ends; -1 for ever.
  int32_t cycles = -1;
};

// One animated number: a property's component, or a layer's weight.
struct ScalarCurve {
  std::vector<CurveKey> keys;  // by time; at least one
  CurveExtrapolation before;
  CurveExtrapolation after;
};

// A curve as the scene holds it: read-only, and shared by every curve set
// and layer that uses it (an FBX curve that many curve nodes name, a
// COLLADA channel of a node instanced in many places), so that its keys
// are held once however often the file uses them. Null: no curve.
using SharedCurve = std::shared_ptr<const ScalarCurve>;

// The orders of Euler angles, named by the axes in the order they apply:
// kXyz turns about X first, then Y, then Z (R = Rz * Ry * Rx).
enum class EulerOrder : uint8_t { kXyz, kXzy, kYzx, kYxz, kZxy, kZyx };

// A vector that a node's transform parts take: its value where no curve
// drives it.
struct NodeProperty {
  std::string name;  // as the file names it ("Lcl Rotation", "RotationPivot")
  Vec3 value;
};

// One factor of a node's local transform. The node's transform is the
// product of its parts in order, the first outermost (applied last):
// parts {translate T, rotate R, scale S} give T * R * S.
struct TransformPart {
  enum class Kind : uint8_t {
    kTranslate,  // by the property's vector
    kRotate,     // by the property's Euler angles, in degrees, in `order`
    kScale,      // by the property's per-axis factors
    // The kinds below take more than three numbers, from consecutive
    // properties starting at `property` (a COLLADA node's elements).
    // About the axis `property` by the angle, in degrees, in the x of
    // `property + 1` (<rotate>).
    kAxisAngle,
    // The affine matrix whose 3x3 part has the columns `property` to
    // `property + 2` and whose translation is `property + 3` (<matrix>,
    // whose bottom row is 0 0 0 1).
    kMatrix,
    // An eye at `property` looking at `property + 1`, with `property + 2`
    // up (<lookat>).
    kLookAt,
    // A shear by the angle, in degrees, in the x of `property`, with the
    // rotation axis `property + 1` and the translation axis `property + 2`
    // (<skew>).
    kSkew,
  };
  Kind kind = Kind::kTranslate;
  int property = -1;                    // index into the node's `properties`
  EulerOrder order = EulerOrder::kXyz;  // kRotate only
  // The part's inverse: a pivot taken back out (-v), a post-rotation
  // undone (R^-1), a scale divided out (1/s); for the other kinds the
  // inverse of their matrix.
  bool inverse = false;
};

// How a layer's value of a property combines with the value of the layers
// below it.
enum class LayerBlend : uint8_t {
  kAdditive,  // adds to it, times the weight
  // Replaces it with the layer's value times the weight: nothing of the
  // layers below passes through.
  kOverride,
  // Replaces it, the weight saying how much of the layer's value is blended
  // over the layers below.
  kOverridePassthrough,
};
// How rotations (Euler angles) of layers combine: as whole rotations
// (quaternions) or angle by angle.
enum class RotationAccumulation : uint8_t { kByLayer, kByChannel };
// How scales of layers combine: multiplied, or added.
enum class ScaleAccumulation : uint8_t { kMultiply, kAdditive };

// One layer of a clip. Layers blend in the order of
// `SourceAnimation::layers`, the first at the bottom. Muted layers, and
// those a solo leaves out, are not in the scene.
struct SourceLayer {
  std::string name;
  double weight = 1;        // 0 to 1, where no curve drives it
  SharedCurve weightCurve;  // its values 0 to 1
  LayerBlend blend = LayerBlend::kAdditive;
  RotationAccumulation rotation = RotationAccumulation::kByLayer;
  ScaleAccumulation scale = ScaleAccumulation::kMultiply;
};

// The curves of one layer for one property of a node.
struct PropertyCurves {
  int property = -1;  // index into the node's `properties`
  int layer = 0;      // index into `SourceAnimation::layers` (0: no layers)
  // One curve per component, or none: a component without a curve takes
  // `value`'s component (in FBX, the curve node's own value).
  std::array<SharedCurve, 3> curves;
  Vec3 value;
};

}  // namespace kin::host

#endif  // KIN_HOST_SOURCE_SOURCE_CURVES_H_
