#include "host/import/fbx/fbx_keys.h"

#include <cmath>

#include "host/import/fbx/fbx_global_settings.h"
#include "host/import/fbx/fbx_tangents.h"

namespace kin::host::fbx {
namespace {

std::string KeyName(const std::string& curve, size_t k) {
  return curve + ", key " + std::to_string(k);
}

}  // namespace

Result<std::optional<ScalarCurve>> CurveFromKeys(
    const std::vector<KeyDraft>& keys, const CurveExtrapolation& before,
    const CurveExtrapolation& after, const std::string& curve) {
  const size_t n = keys.size();
  if (n == 0) return std::optional<ScalarCurve>();
  std::vector<double> times(n);
  for (size_t k = 0; k < n; ++k) {
    const KeyDraft& key = keys[k];
    if (k > 0 && key.ticks <= keys[k - 1].ticks) {
      return InvalidInput(
          KeyName(curve, k) + ": its time (" + std::to_string(key.ticks) +
          " ticks) is not after the time of the key before "
          "it (" +
          std::to_string(keys[k - 1].ticks) + "): key times must increase");
    }
    const double numbers[] = {
        key.value,          key.right,   key.nextLeft,   key.rightWeight,
        key.nextLeftWeight, key.tension, key.continuity, key.bias};
    for (const double number : numbers) {
      if (!std::isfinite(number)) {
        return InvalidInput(KeyName(curve, k) +
                            ": a value, slope, weight or tangent setting is "
                            "not a finite number");
      }
    }
    times[k] = TicksToSeconds(key.ticks);
  }

  ScalarCurve result;
  result.before = before;
  result.after = after;
  result.keys.resize(n);
  for (size_t k = 0; k < n; ++k) {
    CurveKey& out = result.keys[k];
    out.time = times[k];
    out.value = keys[k].value;
    out.interpolation = keys[k].interpolation;
    out.leftTime = out.rightTime = out.time;
    out.leftValue = out.rightValue = out.value;
  }
  const KeySlopes slopes(keys, times);
  for (size_t k = 0; k + 1 < n; ++k) {
    const KeyDraft& key = keys[k];
    CurveKey& a = result.keys[k];
    CurveKey& b = result.keys[k + 1];
    const double dt = b.time - a.time;
    double rightSlope = 0, leftSlope = 0;
    double rightWeight = kDefaultWeight, leftWeight = kDefaultWeight;
    switch (a.interpolation) {
      case CurveInterpolation::kConstant:
      case CurveInterpolation::kConstantNext:
        continue;  // the handles stay on the keys
      case CurveInterpolation::kLinear:
        rightSlope = leftSlope = (b.value - a.value) / dt;
        break;
      case CurveInterpolation::kBezier:
        rightSlope = slopes.Right(k);
        leftSlope = slopes.NextLeft(k);
        rightWeight = key.rightWeight;
        leftWeight = key.nextLeftWeight;
        break;
    }
    a.rightTime = a.time + rightWeight * dt;
    a.rightValue = a.value + rightSlope * rightWeight * dt;
    b.leftTime = b.time - leftWeight * dt;
    b.leftValue = b.value - leftSlope * leftWeight * dt;
    if (!std::isfinite(a.rightValue) || !std::isfinite(b.leftValue)) {
      return InvalidInput(KeyName(curve, k) +
                          ": its tangent handles are not finite numbers");
    }
  }
  return std::optional<ScalarCurve>(std::move(result));
}

ScalarCurve ScaledCurve(ScalarCurve curve, double factor) {
  for (CurveKey& key : curve.keys) {
    key.value *= factor;
    key.leftValue *= factor;
    key.rightValue *= factor;
  }
  return curve;
}

}  // namespace kin::host::fbx
