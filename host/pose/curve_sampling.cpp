#include "host/pose/curve_sampling.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

namespace kin::host {
namespace {

constexpr double kLargest = std::numeric_limits<double>::max();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// `value` within the range of a double; 0 for a value that is not a number
// (which only arithmetic on values near the largest double makes).
double Bounded(double value) {
  if (std::isnan(value)) return 0;
  return std::clamp(value, -kLargest, kLargest);
}

bool IsFinite(const CurveKey& key) {
  return std::isfinite(key.time) && std::isfinite(key.value) &&
         std::isfinite(key.leftTime) && std::isfinite(key.leftValue) &&
         std::isfinite(key.rightTime) && std::isfinite(key.rightValue);
}

// The handle times of the segment from `a` to `b` (`span` seconds long) as
// fractions of it, each taken into [0, 1].
struct HandleTimes {
  double right;  // `a`'s right handle
  double left;   // `b`'s left handle
};
HandleTimes HandlesOf(const CurveKey& a, const CurveKey& b, double span) {
  const auto fraction = [&](double time) {
    const double f = (time - a.time) / span;
    return std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
  };
  return {fraction(a.rightTime), fraction(b.leftTime)};
}

// The parameter u in [0, 1] at which the Bezier time polynomial
// x(u) = 3(1-u)^2 u x1 + 3(1-u) u^2 x2 + u^3 equals `s` in [0, 1]. With x1
// and x2 in [0, 1], x rises monotonically from 0 to 1, so [0, 1] brackets
// one root: Newton's steps converge fast, and a bisection replaces any step
// that would leave the bracket (where x' vanishes, for one).
double SolveBezierTime(double x1, double x2, double s) {
  // x(u) = a u^3 + b u^2 + c u.
  const double a = 1 + 3 * x1 - 3 * x2;
  const double b = 3 * x2 - 6 * x1;
  const double c = 3 * x1;
  double low = 0;
  double high = 1;
  double u = s;
  for (int step = 0; step < 100; ++step) {
    const double error = ((a * u + b) * u + c) * u - s;
    if (std::fabs(error) <= 1e-15) break;
    if (error < 0) {
      low = u;
    } else {
      high = u;
    }
    if (high - low <= 1e-15) break;
    const double slope = (3 * a * u + 2 * b) * u + c;
    double next = slope > 0 ? u - error / slope : low;
    if (!(next > low && next < high)) next = 0.5 * (low + high);
    u = next;
  }
  return u;
}

// The value at `s` (0 to 1, the fraction of the segment's time) of the
// Bezier segment from `a` to `b`.
double BezierValue(const CurveKey& a, const CurveKey& b, double s,
                   double span) {
  const HandleTimes handles = HandlesOf(a, b, span);
  const bool thirds = std::fabs(handles.right - 1.0 / 3) <= 1e-12 &&
                      std::fabs(handles.left - 2.0 / 3) <= 1e-12;
  const double u = thirds ? s : SolveBezierTime(handles.right, handles.left, s);
  const double v = 1 - u;
  return v * v * v * a.value + 3 * v * v * u * a.rightValue +
         3 * v * u * u * b.leftValue + u * u * u * b.value;
}

// The value of the segment from `a` to `b` at `time`, strictly between
// their times.
double SegmentValue(const CurveKey& a, const CurveKey& b, double time) {
  const double span = b.time - a.time;
  if (!(span > 0)) return b.value;
  const double s = std::clamp((time - a.time) / span, 0.0, 1.0);
  switch (a.interpolation) {
    case CurveInterpolation::kConstant:
      return a.value;
    case CurveInterpolation::kConstantNext:
      return b.value;
    case CurveInterpolation::kBezier:
      return BezierValue(a, b, s, span);
    case CurveInterpolation::kLinear:
    default:
      return a.value + (b.value - a.value) * s;
  }
}

// The value of `keys` (sorted, at least one) at `time`, holding the end
// keys outside them.
double KeysValue(const std::vector<CurveKey>& keys, double time,
                 double tolerance) {
  const size_t after =
      static_cast<size_t>(std::upper_bound(keys.begin(), keys.end(), time,
                                           [](double t, const CurveKey& key) {
                                             return t < key.time;
                                           }) -
                          keys.begin());
  // A key within the tolerance: the nearer one, the later on a tie (which
  // is also the last of several keys at one time).
  const bool nearBefore = after > 0 && time - keys[after - 1].time <= tolerance;
  const bool nearAfter =
      after < keys.size() && keys[after].time - time <= tolerance;
  if (nearBefore || nearAfter) {
    const bool useAfter =
        nearAfter &&
        (!nearBefore || keys[after].time - time <= time - keys[after - 1].time);
    return keys[useAfter ? after : after - 1].value;
  }
  if (after == 0) return keys.front().value;
  if (after == keys.size()) return keys.back().value;
  return SegmentValue(keys[after - 1], keys[after], time);
}

// The slope (value per second) with which the segment from `a` to `b`
// leaves `a` (`atStart`) or reaches `b`.
double SegmentSlope(const CurveKey& a, const CurveKey& b, bool atStart) {
  const double span = b.time - a.time;
  if (!(span > 0)) return 0;
  switch (a.interpolation) {
    case CurveInterpolation::kLinear:
      return (b.value - a.value) / span;
    case CurveInterpolation::kBezier: {
      // The direction from the end key to the nearest control point that
      // lies apart from it in time.
      const HandleTimes handles = HandlesOf(a, b, span);
      if (atStart) {
        if (handles.right > 0) {
          return (a.rightValue - a.value) / (handles.right * span);
        }
        if (handles.left > 0) {
          return (b.leftValue - a.value) / (handles.left * span);
        }
        return (b.value - a.value) / span;
      }
      if (handles.left < 1) {
        return (b.value - b.leftValue) / ((1 - handles.left) * span);
      }
      if (handles.right < 1) {
        return (b.value - a.rightValue) / ((1 - handles.right) * span);
      }
      return (b.value - a.value) / span;
    }
    case CurveInterpolation::kConstant:
    case CurveInterpolation::kConstantNext:
    default:
      return 0;
  }
}

// The curve's slope just after its first key time.
double StartSlope(const std::vector<CurveKey>& keys) {
  // The last of the keys at the first time starts the first segment.
  size_t i = 0;
  while (i + 1 < keys.size() && !(keys[i + 1].time > keys[i].time)) ++i;
  if (i + 1 >= keys.size()) return 0;
  return SegmentSlope(keys[i], keys[i + 1], true);
}

// The curve's slope just before its last key time.
double EndSlope(const std::vector<CurveKey>& keys) {
  // The first of the keys at the last time ends the last segment.
  size_t j = keys.size() - 1;
  while (j > 0 && !(keys[j].time > keys[j - 1].time)) --j;
  if (j == 0) return 0;
  return SegmentSlope(keys[j - 1], keys[j], false);
}

bool Repeats(Extrapolation mode) {
  return mode == Extrapolation::kRepeat ||
         mode == Extrapolation::kRepeatRelative ||
         mode == Extrapolation::kMirror;
}

// The value of `keys` (two or more, sorted, with a period) at `time` beyond
// them, repeated as `extrapolation` says.
double RepeatedValue(const std::vector<CurveKey>& keys,
                     const CurveExtrapolation& extrapolation, bool before,
                     double time, double tolerance) {
  const double first = keys.front().time;
  const double last = keys.back().time;
  const double period = last - first;
  // After the keys cycle k covers [first + k P, first + (k + 1) P), and
  // before them (first + k P, first + (k + 1) P]: a time where two cycles
  // meet belongs to the one farther from the keys, and takes its first key's
  // value after the keys and its last key's before them. The keys are
  // cycle 0.
  double k;
  double phase;
  const double offset = time - first;
  if (!std::isfinite(offset)) {
    k = offset > 0 ? kLargest : -kLargest;
    phase = 0;
  } else {
    phase = std::fmod(offset, period);  // exact
    if (phase < 0) phase += period;
    // A time within the tolerance of a boundary is on it, as a time that
    // lands on it exactly (or is rounded onto it) is.
    if (!(phase < period - tolerance)) phase = 0;
    if (before && phase <= tolerance) phase = period;
    k = std::round((offset - phase) / period);
    if (!std::isfinite(k)) k = offset > 0 ? kLargest : -kLargest;
  }
  // Which cycle beyond the keys this is, counting from 0; a limited count
  // holds the value where its last cycle ends.
  const double beyond = before ? -k - 1 : k - 1;
  bool atCycleEnd = false;  // the end (after) or start (before) of cycle k
  if (extrapolation.cycles >= 0 && beyond >= extrapolation.cycles) {
    k = before ? -static_cast<double>(extrapolation.cycles)
               : static_cast<double>(extrapolation.cycles);
    atCycleEnd = true;
  }
  const bool backwards = extrapolation.mode == Extrapolation::kMirror &&
                         std::fmod(std::fabs(k), 2.0) == 1.0;
  double mapped;
  if (atCycleEnd) {
    // After the keys the last cycle's end, before them its start.
    mapped = (before == backwards) ? last : first;
  } else {
    mapped = backwards ? last - phase : first + phase;
  }
  double value = KeysValue(keys, mapped, tolerance);
  if (extrapolation.mode == Extrapolation::kRepeatRelative) {
    value += k * (keys.back().value - keys.front().value);
  }
  return Bounded(value);
}

// The value of `keys` (two or more, sorted) at `time` beyond them.
double ExtrapolatedValue(const ScalarCurve& curve, bool before, double time,
                         double tolerance) {
  const std::vector<CurveKey>& keys = curve.keys;
  const CurveExtrapolation& extrapolation = before ? curve.before : curve.after;
  const CurveKey& end = before ? keys.front() : keys.back();
  const double period = keys.back().time - keys.front().time;
  switch (extrapolation.mode) {
    case Extrapolation::kLinear: {
      const double slope = before ? StartSlope(keys) : EndSlope(keys);
      if (slope == 0) return end.value;
      return Bounded(end.value + slope * (time - end.time));
    }
    case Extrapolation::kRepeat:
    case Extrapolation::kRepeatRelative:
    case Extrapolation::kMirror:
      if (extrapolation.cycles == 0 || !(period > 0) ||
          !std::isfinite(period)) {
        return end.value;
      }
      return RepeatedValue(keys, extrapolation, before, time, tolerance);
    case Extrapolation::kConstant:
    default:
      return end.value;
  }
}

// Where the curve stops changing on one side of its keys: `end` (the end
// key's time) or as far as its extrapolation keeps it changing.
double ChangingUntil(const ScalarCurve& curve, bool before) {
  const std::vector<CurveKey>& keys = curve.keys;
  const double end = before ? keys.front().time : keys.back().time;
  const CurveExtrapolation& extrapolation = before ? curve.before : curve.after;
  const double period = keys.back().time - keys.front().time;
  const double away = before ? -kInfinity : kInfinity;
  if (extrapolation.mode == Extrapolation::kLinear) {
    const double slope = before ? StartSlope(keys) : EndSlope(keys);
    return slope == 0 ? end : away;
  }
  if (!Repeats(extrapolation.mode) || extrapolation.cycles == 0 ||
      !(period > 0) || !std::isfinite(period)) {
    return end;
  }
  if (extrapolation.cycles < 0) return away;
  const double reach = extrapolation.cycles * period;
  return before ? end - reach : end + reach;
}

}  // namespace

int PrepareCurve(ScalarCurve* curve) {
  std::vector<CurveKey>& keys = curve->keys;
  const size_t before = keys.size();
  keys.erase(std::remove_if(keys.begin(), keys.end(),
                            [](const CurveKey& key) { return !IsFinite(key); }),
             keys.end());
  const auto byTime = [](const CurveKey& a, const CurveKey& b) {
    return a.time < b.time;
  };
  if (!std::is_sorted(keys.begin(), keys.end(), byTime)) {
    std::stable_sort(keys.begin(), keys.end(), byTime);
  }
  return static_cast<int>(before - keys.size());
}

SharedCurve PreparedCurve(const SharedCurve& curve, int* dropped) {
  if (curve == nullptr) return curve;
  const std::vector<CurveKey>& keys = curve->keys;
  bool ready = true;
  for (size_t k = 0; k < keys.size() && ready; ++k) {
    ready = IsFinite(keys[k]) && (k == 0 || keys[k - 1].time <= keys[k].time);
  }
  if (ready) return curve;
  ScalarCurve copy = *curve;
  *dropped += PrepareCurve(&copy);
  return std::make_shared<const ScalarCurve>(std::move(copy));
}

double SampleCurve(const ScalarCurve& curve, double time, double rest,
                   double tolerance) {
  const std::vector<CurveKey>& keys = curve.keys;
  if (keys.empty()) return Bounded(rest);
  if (keys.size() == 1 || std::isnan(time)) return keys.front().value;
  if (time < keys.front().time - tolerance) {
    return ExtrapolatedValue(curve, true, time, tolerance);
  }
  if (time > keys.back().time + tolerance) {
    return ExtrapolatedValue(curve, false, time, tolerance);
  }
  return Bounded(KeysValue(keys, time, tolerance));
}

CurveSpan ChangingSpan(const ScalarCurve& curve) {
  CurveSpan span;
  if (curve.keys.empty()) return span;
  span.changes = true;
  span.first = curve.keys.front().time;
  span.last = curve.keys.back().time;
  if (curve.keys.size() > 1) {
    span.first = ChangingUntil(curve, true);
    span.last = ChangingUntil(curve, false);
  }
  return span;
}

bool IsFlat(const ScalarCurve& curve) {
  const std::vector<CurveKey>& keys = curve.keys;
  if (keys.empty()) return true;
  const double value = keys.front().value;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].value != value) return false;
    const bool bezierAfter =
        i + 1 < keys.size() &&
        keys[i].interpolation == CurveInterpolation::kBezier;
    const bool bezierBefore =
        i > 0 && keys[i - 1].interpolation == CurveInterpolation::kBezier;
    if (bezierAfter && keys[i].rightValue != value) return false;
    if (bezierBefore && keys[i].leftValue != value) return false;
  }
  return true;
}

}  // namespace kin::host
