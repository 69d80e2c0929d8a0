#include "host/import/fbx/fbx_tangents.h"

#include <algorithm>
#include <cmath>

namespace kin::host::fbx {
namespace {

// A bias (percent) this small leaves a time-independent auto tangent
// unbiased; compared in single precision, as the file stores it.
constexpr float kLeastBias = 0.01f;
// Past |b| = 5 a bias adds kBiasSquare * (|b| - 5)^2 to the slope (values
// per second, whatever the curve's times and values).
constexpr double kBiasKnee = 5;
constexpr double kBiasSquare = 40;

bool Biased(double percent) {
  return std::fabs(static_cast<float>(percent)) > kLeastBias;
}

// The term a bias `b` adds beyond its knee, `sign` saying which way.
double BeyondKnee(double b, double sign) {
  const double past = std::max(0.0, std::fabs(b) - kBiasKnee);
  return std::copysign(1.0, b) * sign * kBiasSquare * past * past;
}

}  // namespace

KeySlopes::KeySlopes(const std::vector<KeyDraft>& keys,
                     const std::vector<double>& times)
    : keys_(keys), times_(times) {
  const size_t n = keys.size();
  lines_.resize(n > 0 ? n - 1 : 0);
  for (size_t k = 0; k + 1 < n; ++k) {
    lines_[k] = (keys[k + 1].value - keys[k].value) / (times[k + 1] - times[k]);
  }
  unbiased_.resize(n);
  for (size_t k = 0; k < n; ++k) {
    if (keys[k].tangent == TangentMode::kAuto) {
      unbiased_[k] = AutoUnbiased(k, FlagsOf(keys[k]));
    }
  }
}

bool KeySlopes::Clamped(size_t k) const {
  const double value = keys_[k].value;
  const bool sameAfter = !Last(k) && keys_[k + 1].value == value;
  // A key before of the same value clamps only across a cubic segment.
  const bool sameBefore =
      !First(k) && keys_[k - 1].value == value &&
      keys_[k - 1].interpolation == CurveInterpolation::kBezier;
  return sameAfter || sameBefore;
}

double KeySlopes::AutoUnbiased(size_t k, const AutoFlags& flags) const {
  if (keys_.size() < 2) return 0;
  if (First(k) || Last(k)) {
    if (flags.clampProgressive) return 0;
    if (flags.clamp && Clamped(k)) return 0;
    return First(k) ? Out(k) : In(k);
  }
  if (flags.clamp && Clamped(k)) return 0;
  const double in = In(k), out = Out(k);
  if (!flags.timeIndependent) return (in + out) / 2;
  const double through = (keys_[k + 1].value - keys_[k - 1].value) /
                         (times_[k + 1] - times_[k - 1]);
  if (!flags.clampProgressive) return through;
  // Flat at an extremum; elsewhere no handle a third along a segment may
  // pass the neighbour's value.
  const double before = keys_[k].value - keys_[k - 1].value;
  const double after = keys_[k + 1].value - keys_[k].value;
  if (before * after <= 0) return 0;
  const double limit =
      std::min(std::fabs(through),
               std::min(3 * std::fabs(before) / (times_[k] - times_[k - 1]),
                        3 * std::fabs(after) / (times_[k + 1] - times_[k])));
  return std::copysign(limit, through);
}

double KeySlopes::Auto(size_t k, double biasPercent,
                       const AutoFlags& flags) const {
  // The time-independent slope holds unless a bias is given; the other
  // one is the biased slope with a bias of 0, which is the unbiased one.
  if (biasPercent == 0 || flags.clampProgressive || keys_.size() < 2 ||
      (flags.timeIndependent && !Biased(biasPercent))) {
    return Unbiased(k, flags);
  }
  if (flags.clamp && Clamped(k)) return 0;
  const double b = biasPercent / 100;
  if (First(k) || Last(k)) {
    return (First(k) ? Out(k) : In(k)) + BeyondKnee(b, -1);
  }
  const double in = In(k), out = Out(k);
  return ((1 + b) * in + (1 - b) * out) / 2 + BeyondKnee(b, in > out ? 1 : -1);
}

double KeySlopes::Tcb(size_t k, const KeyDraft& settings, bool left) const {
  if (keys_.size() < 2) return 0;
  const double t = settings.tension, c = settings.continuity, b = settings.bias;
  if (First(k)) return (1 - t) * (1 - c) * (1 - b) * Out(k);
  if (Last(k)) return (1 - t) * (1 - c) * (1 + b) * In(k);
  const double in = In(k), out = Out(k);
  if (left) {
    return (1 - t) * ((1 - c) * (1 + b) / 2 * in + (1 + c) * (1 - b) / 2 * out);
  }
  return (1 - t) * ((1 + c) * (1 + b) / 2 * in + (1 - c) * (1 - b) / 2 * out);
}

double KeySlopes::OwnRight(size_t k) const {
  const KeyDraft& key = keys_[k];
  if (Last(k)) {
    return key.tangent == TangentMode::kAuto ? unbiased_[k] : 0;
  }
  switch (key.tangent) {
    case TangentMode::kAuto:
      return Auto(k, -key.right, FlagsOf(key));
    case TangentMode::kTcb:
      return Tcb(k, key, false);
    case TangentMode::kUser:
      return key.right;
    case TangentMode::kFlat:
      return 0;
    case TangentMode::kNone:
    default:
      return key.interpolation == CurveInterpolation::kLinear ? Out(k) : 0;
  }
}

double KeySlopes::ArrivingAtNext(size_t k) const {
  const KeyDraft& key = keys_[k];
  const KeyDraft& next = keys_[k + 1];
  if (next.tangent == TangentMode::kTcb) return Tcb(k + 1, next, true);
  if (next.tangent == TangentMode::kFlat) return 0;
  if (key.tangent == TangentMode::kTcb) {
    // The TCB key's words hold no slope for the next key.
    if (next.broken && next.tangent == TangentMode::kUser) {
      return Tcb(k + 1, key, true);
    }
    if (next.broken && next.tangent == TangentMode::kAuto) return In(k + 1);
    return OwnRight(k + 1);
  }
  switch (next.tangent) {
    case TangentMode::kAuto:
      return Auto(k + 1, key.nextLeft, FlagsOf(next));
    case TangentMode::kUser:
      return key.nextLeft;
    case TangentMode::kNone:
    default:
      // A constant or linear key ends the segment as the key before has it.
      if (key.tangent == TangentMode::kAuto) {
        AutoFlags flags;
        flags.timeIndependent = key.timeIndependent;
        flags.clampProgressive = key.clampProgressive;
        return Auto(k + 1, key.nextLeft, flags);
      }
      if (key.tangent == TangentMode::kFlat) return 0;
      return key.nextLeft;
  }
}

}  // namespace kin::host::fbx
