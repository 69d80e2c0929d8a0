/*
 * Evaluates an FBX animation curve for the reference reader. The constructor rejects keys that are
 * not strictly after their predecessor and unknown extrapolation modes. It then stores each key's
 * value and flags, its weights (a third unless weighted, clamped to [0, 1]) and the slopes of each
 * segment's ends. Evaluate returns a key's own value within `snap` of it, sends times beyond the
 * keys to Outside, which folds them back onto the keys, and others to Inside. Inside finds the
 * segment by binary search, and Segment draws it as constant, linear or a weighted cubic Bezier in
 * both time and value.
 */
#include "fbx_curve.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "fbx_tangents.h"

namespace fbx_reference {
namespace {

constexpr double kThird = 1.0 / 3;

double Seconds(double ticks) {
  return ticks / static_cast<double>(kTicksPerSecond);
}

// The parameter u in [0, 1] at which the Bezier with time control values
// 0, x1, x2, 1 reaches `x`. With x1 and x2 in [0, 1] its time never falls,
// so Newton's steps, kept inside a shrinking bracket, find the one root.
double BezierParameter(double x1, double x2, double x) {
  // Weights of a third give control times 1/3 and 2/3, for which the time is u itself.
  if (std::fabs(x1 - kThird) < 1e-12 && std::fabs(x2 - 2 * kThird) < 1e-12) {
    return x;  // time runs evenly
  }
  const auto time = [&](double u) {
    const double v = 1 - u;
    return 3 * v * v * u * x1 + 3 * v * u * u * x2 + u * u * u;
  };
  const auto slope = [&](double u) {
    const double v = 1 - u;
    return 3 * v * v * x1 + 6 * v * u * (x2 - x1) + 3 * u * u * (1 - x2);
  };
  // Starts from u = x inside [0, 1]; since the time only rises, the sign of the error says which
  // side of the root u is on.
  double low = 0, high = 1, u = x;
  for (int i = 0; i < 200; ++i) {
    const double error = time(u) - x;
    if (std::fabs(error) < 1e-15) break;
    if (error > 0) {
      high = u;
    } else {
      low = u;
    }
    const double d = slope(u);
    // A slope that is not positive, or a step leaving the bracket, falls back to bisection; 200
    // steps cap the loop.
    double next = d > 0 ? u - error / d : 0.5 * (low + high);
    if (!(next > low && next < high)) next = 0.5 * (low + high);
    if (std::fabs(next - u) < 1e-17) break;
    u = next;
  }
  return u;
}

bool IsCubic(uint32_t flags) { return (flags & kCubic) != 0; }

}  // namespace

Curve::Curve(std::vector<StoredKey> keys, Extrapolation pre, Extrapolation post,
             const std::string& what)
    : pre_(pre), post_(post) {
  const size_t n = keys.size();
  for (size_t k = 1; k < n; ++k) {
    // Equal times fail too, so every segment has a positive span.
    if (keys[k].time <= keys[k - 1].time) {
      throw std::runtime_error("fbx reference: " + what + ": key " +
                               std::to_string(k) + " is not after key " +
                               std::to_string(k - 1));
    }
  }
  for (const Extrapolation* e : {&pre, &post}) {
    // The mode must be one of C, R, M, K and A.
    if (std::string("CRMKA").find(e->mode) == std::string::npos) {
      throw std::runtime_error("fbx reference: " + what +
                               ": extrapolation type '" +
                               std::string(1, e->mode) + "' is not known");
    }
  }
  keys_.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const StoredKey& key = keys[k];
    // Slopes start at 0 and weights at a third, for keys that no segment rule below overwrites.
    keys_[k] = {key.time, key.value, key.flags, 0, 0, kThird, kThird};
  }
  // The weights: a key's right weight, and the next key's left weight,
  // which the key before it stores.
  for (size_t k = 0; k + 1 < n; ++k) {
    if (keys[k].flags & kWeightedRight) {
      keys_[k].rightWeight = keys[k].rightWeight;
    }
    // The weight belongs to the next key: key 0 weighted next-left with 0.5 sets key 1's left
    // weight to 0.5. The last key's flags are never read for weights.
    if (keys[k].flags & kWeightedNextLeft) {
      keys_[k + 1].leftWeight = keys[k].nextLeftWeight;
    }
  }
  for (Key& key : keys_) {
    key.leftWeight = std::clamp(key.leftWeight, 0.0, 1.0);
    key.rightWeight = std::clamp(key.rightWeight, 0.0, 1.0);
  }
  // The slopes of each segment's two ends.
  const std::vector<KeySlopes> cubic = CubicSlopes(keys);
  for (size_t k = 0; k + 1 < n; ++k) {
    const StoredKey& key = keys[k];
    const StoredKey& next = keys[k + 1];
    // A segment's kind comes from its first key, constant before cubic.
    if (key.flags & kConstant) {
      keys_[k].rightSlope = 0;
      keys_[k + 1].leftSlope = 0;
    } else if (IsCubic(key.flags)) {
      keys_[k].rightSlope = cubic[k].right;
      keys_[k + 1].leftSlope = cubic[k + 1].left;
    } else {
      // Units per second: from 0 to 10 over one second gives 10 at both ends.
      const double secant = (next.value - key.value) /
                            Seconds(static_cast<double>(next.time - key.time));
      keys_[k].rightSlope = secant;
      keys_[k + 1].leftSlope = secant;
    }
  }
}

double Curve::Evaluate(double ticks, double snap) const {
  const size_t n = keys_.size();
  if (n == 1) return keys_[0].value;
  // On a key (or within `snap` of one): its value.
  const auto after = std::lower_bound(
      keys_.begin(), keys_.end(), ticks, [](const Key& key, double t) {
        return static_cast<double>(key.time) < t;
      });
  // Checks the first key at or after the time and the one before it.
  for (auto it : {after, after == keys_.begin() ? after : after - 1}) {
    if (it != keys_.end() &&
        std::fabs(static_cast<double>(it->time) - ticks) <= snap) {
      return it->value;
    }
  }
  if (ticks < static_cast<double>(keys_.front().time) ||
      ticks > static_cast<double>(keys_.back().time)) {
    return Outside(ticks);
  }
  return Inside(ticks);
}

double Curve::Inside(double ticks) const {
  const size_t n = keys_.size();
  if (ticks <= static_cast<double>(keys_.front().time)) return keys_[0].value;
  if (ticks >= static_cast<double>(keys_.back().time))
    return keys_[n - 1].value;
  // The segment [k, k + 1) holding the time.
  size_t low = 0, high = n - 1;
  // Keeps keys_[low].time ≤ ticks < keys_[high].time until the two are adjacent.
  while (high - low > 1) {
    const size_t middle = (low + high) / 2;
    if (static_cast<double>(keys_[middle].time) <= ticks) {
      low = middle;
    } else {
      high = middle;
    }
  }
  if (static_cast<double>(keys_[low].time) == ticks) return keys_[low].value;
  return Segment(low, ticks);
}

double Curve::Segment(size_t k, double ticks) const {
  const Key& a = keys_[k];
  const Key& b = keys_[k + 1];
  if (a.flags & kConstant) {
    // With kConstantNext the segment holds the next key's value instead.
    return (a.flags & kConstantNext) ? b.value : a.value;
  }
  const double span = static_cast<double>(b.time - a.time);
  const double x = (ticks - static_cast<double>(a.time)) / span;
  if (!IsCubic(a.flags)) return a.value + (b.value - a.value) * x;
  const double seconds = Seconds(span);
  const double x1 = a.rightWeight;
  const double x2 = 1 - b.leftWeight;
  const double y0 = a.value;
  // Slopes are per second, so the control value moves by slope × weight × span: slope 3, weight
  // 1/3 and a 2 s span put y1 two units above the key.
  const double y1 = a.value + a.rightSlope * a.rightWeight * seconds;
  const double y2 = b.value - b.leftSlope * b.leftWeight * seconds;
  const double y3 = b.value;
  const double u = BezierParameter(x1, x2, x);
  const double v = 1 - u;
  return v * v * v * y0 + 3 * v * v * u * y1 + 3 * v * u * u * y2 +
         u * u * u * y3;
}

double Curve::Outside(double ticks) const {
  const Key& first = keys_.front();
  const Key& last = keys_.back();
  const double t0 = static_cast<double>(first.time);
  const double tn = static_cast<double>(last.time);
  const double range = tn - t0;
  const double change = last.value - first.value;
  const bool after = ticks > tn;
  const Extrapolation& e = after ? post_ : pre_;
  if (e.mode == 'C') return after ? last.value : first.value;
  if (e.mode == 'K') {
    // K continues from the last key's left slope after the keys and the first key's right slope
    // before them.
    return after ? last.value + last.leftSlope * Seconds(ticks - tn)
                 : first.value - first.rightSlope * Seconds(t0 - ticks);
  }
  // Repetitions: which span (1 for the first beyond the keys) and how far
  // into it, counted away from the keys.
  const double ratio = (after ? ticks - tn : ticks - t0) / range;
  double whole;
  const double part = std::fabs(std::modf(ratio, &whole));
  const double into = range * part;
  const double span = std::fabs(whole) + 1;
  // Negative repetitions repeat without end; past the last repetition the curve holds the value
  // where it ended.
  if (e.repetitions >= 0 && span > e.repetitions) {
    // Held where the last repetition ends.
    const double n = e.repetitions;
    const bool odd = std::fmod(n, 2) == 1;
    if (e.mode == 'R' || n == 0) return after ? last.value : first.value;
    if (e.mode == 'M') {
      return after ? (odd ? first.value : last.value)
                   : (odd ? last.value : first.value);
    }
    return after ? last.value + n * change : first.value - n * change;
  }
  // Odd spans of M run mirrored, even ones forward; A shifts each span by span × change, e.g. 2 ×
  // change at 5 s in the example above.
  const bool odd = std::fmod(span, 2) == 1;
  if (after) {
    if (e.mode == 'M' && odd) return Inside(tn - into);
    const double value = Inside(t0 + into);
    return e.mode == 'A' ? value + span * change : value;
  }
  if (e.mode == 'M' && odd) return Inside(t0 + into);
  const double value = Inside(tn - into);
  return e.mode == 'A' ? value - span * change : value;
}

}  // namespace fbx_reference
