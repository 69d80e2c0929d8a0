/*
 * Evaluates one property of a node across a clip's animation layers. LayerValue samples a layer's
 * three component curves, LayerWeight gives its clamped weight, and BlendLayers folds the curve
 * sets from the bottom up: the base set replaces the running value, and each higher set is merged
 * into it by Combine, following the layer's blend mode and its rotation or scale accumulation.
 */
#include "host/pose/layer_blend.h"

#include <algorithm>
#include <cmath>

#include "host/pose/curve_sampling.h"
#include "host/source/transform_parts.h"

namespace kin::host {
namespace {

double Weight(double weight) {
  // A NaN weight becomes 0 rather than reaching std::clamp, which would return NaN unchanged;
  // otherwise 1.7 gives 1 and -0.2 gives 0.
  return std::isnan(weight) ? 0.0 : std::clamp(weight, 0.0, 1.0);
}

Vec3 Scaled(const Vec3& v, double w) { return {v.x * w, v.y * w, v.z * w}; }

Vec3 Sum(const Vec3& a, const Vec3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// |v|^e with v's sign; 1 for an exponent of 0 or less, v itself for 1 or
// more.
double SignedPower(double v, double e) {
  if (e <= 0) return 1;
  if (e >= 1) return v;
  // For example v = -4 and e = 0.5 give -2, so a negative scale factor keeps its sign under a
  // fractional weight.
  return std::copysign(std::pow(std::fabs(v), e), v);
}

Vec3 SignedPower(const Vec3& v, double e) {
  return {SignedPower(v.x, e), SignedPower(v.y, e), SignedPower(v.z, e)};
}

Vec3 Product(const Vec3& a, const Vec3& b) {
  return {a.x * b.x, a.y * b.y, a.z * b.z};
}

// Layer `layer` (not the base) combined with `below`.
Vec3 Combine(const Vec3& below, const Vec3& value, double w,
             const SourceLayer& layer, PropertyKind kind, EulerOrder order) {
  // Only whole-rotation and multiply-scale layers leave plain per-component arithmetic; every
  // other kind and accumulation uses the numeric branches.
  const bool wholeRotation = kind == PropertyKind::kRotation &&
                             layer.rotation == RotationAccumulation::kByLayer;
  const bool multiply = kind == PropertyKind::kScale &&
                        layer.scale == ScaleAccumulation::kMultiply;
  switch (layer.blend) {
    case LayerBlend::kOverride:
      if (wholeRotation) {
        // Slerping from the identity by w scales the rotation's angle: a 90 degree turn at w = 0.5
        // becomes 45 degrees about the same axis.
        return QuatToEuler(Slerp(Quat{}, EulerToQuat(value, order), w), order);
      }
      if (multiply) return SignedPower(value, w);
      return Scaled(value, w);
    case LayerBlend::kOverridePassthrough:
      if (wholeRotation) {
        return QuatToEuler(
            Slerp(EulerToQuat(below, order), EulerToQuat(value, order), w),
            order);
      }
      if (multiply) {
        // For example below 2, layer 4 and w = 0.25 give 2^0.75 * 4^0.25, about 1.68 * 1.41 =
        // 2.38.
        return Product(SignedPower(below, 1 - w), SignedPower(value, w));
      }
      return Lerp(below, value, w);
    case LayerBlend::kAdditive:
    // Any blend value not named above is treated as additive.
    default:
      if (wholeRotation) {
        const Quat scaled = Slerp(Quat{}, EulerToQuat(value, order), w);
        return QuatToEuler(Multiply(EulerToQuat(below, order), scaled), order);
      }
      if (multiply) return Product(below, SignedPower(value, w));
      return Sum(below, Scaled(value, w));
  }
}

}  // namespace

double LayerWeight(const SourceLayer& layer, double time, double tolerance) {
  // A weight curve with no keys counts as absent, and the static weight is used; both paths are
  // clamped the same way.
  if (layer.weightCurve && !layer.weightCurve->keys.empty()) {
    return Weight(
        SampleCurve(*layer.weightCurve, time, layer.weight, tolerance));
  }
  return Weight(layer.weight);
}

Vec3 LayerValue(const PropertyCurves& curves, double time, double tolerance) {
  const auto component = [&](int i, double own) {
    const SharedCurve& curve = curves.curves[i];
    return curve ? SampleCurve(*curve, time, own, tolerance) : own;
  };
  return {component(0, curves.value.x), component(1, curves.value.y),
          component(2, curves.value.z)};
}

Vec3 BlendLayers(const Vec3& own, PropertyKind kind, EulerOrder order,
                 const std::vector<SourceLayer>& layers,
                 const PropertyCurves* curves, size_t count, double time,
                 double tolerance) {
  Vec3 value = own;
  // With no layers declared, only index 0 is accepted, so a lone base set still applies and layers
  // is never indexed.
  const int layerCount = layers.empty() ? 1 : static_cast<int>(layers.size());
  for (size_t i = 0; i < count; ++i) {
    const PropertyCurves& set = curves[i];
    if (set.layer < 0 || set.layer >= layerCount) continue;
    const Vec3 layerValue = LayerValue(set, time, tolerance);
    if (set.layer == 0) {
      value = layerValue;  // the base layer
      continue;
    }
    const SourceLayer& layer = layers[set.layer];
    // The weight is sampled at the same time and tolerance as the layer's curves.
    value = Combine(value, layerValue, LayerWeight(layer, time, tolerance),
                    layer, kind, order);
  }
  return value;
}

}  // namespace kin::host
