#include "host/pose/key_sampling.h"

#include <algorithm>
#include <cmath>

namespace kin::host {
namespace {

bool Finite(const VectorTangents& t) { return Finite(t.in) && Finite(t.out); }
bool Finite(const RotationTangents& t) { return Finite(t.in) && Finite(t.out); }

template <typename Key>
bool Usable(const Key& key) {
  return std::isfinite(key.time) && Finite(key.value);
}

template <typename Key>
bool ByTime(const Key& a, const Key& b) {
  return a.time < b.time;
}

// A rotation key's value is as `PrepareKeys` leaves it; any other key's is.
bool Normal(const VectorKey&) { return true; }
bool Normal(const RotationKey& key) {
  const Quat& q = key.value;
  return std::fabs(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z - 1) <= 1e-6;
}
void Normalise(VectorKey*) {}
void Normalise(RotationKey* key) { key->value = PreparedRotation(key->value); }

template <typename Key, typename Tangents>
int Prepare(std::vector<Key>* keys, std::vector<Tangents>* tangents) {
  const size_t before = keys->size();
  if (tangents != nullptr) tangents->resize(before);
  // Drop what is not finite, keys and their tangents together.
  size_t kept = 0;
  for (size_t i = 0; i < before; ++i) {
    if (!Usable((*keys)[i])) continue;
    if (tangents != nullptr && !Finite((*tangents)[i])) continue;
    if (kept != i) {
      (*keys)[kept] = (*keys)[i];
      if (tangents != nullptr) (*tangents)[kept] = (*tangents)[i];
    }
    ++kept;
  }
  keys->resize(kept);
  if (tangents != nullptr) tangents->resize(kept);
  if (!std::is_sorted(keys->begin(), keys->end(), ByTime<Key>)) {
    if (tangents == nullptr) {
      std::stable_sort(keys->begin(), keys->end(), ByTime<Key>);
    } else {
      // One stable order for the keys and their tangents.
      std::vector<size_t> order(kept);
      for (size_t i = 0; i < kept; ++i) order[i] = i;
      std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return (*keys)[a].time < (*keys)[b].time;
      });
      std::vector<Key> sortedKeys;
      std::vector<Tangents> sortedTangents;
      sortedKeys.reserve(kept);
      sortedTangents.reserve(kept);
      for (size_t i : order) {
        sortedKeys.push_back((*keys)[i]);
        sortedTangents.push_back((*tangents)[i]);
      }
      *keys = std::move(sortedKeys);
      *tangents = std::move(sortedTangents);
    }
  }
  for (Key& key : *keys) Normalise(&key);
  return static_cast<int>(before - kept);
}

template <typename Key, typename Tangents>
bool Prepared(const std::vector<Key>& keys,
              const std::vector<Tangents>* tangents) {
  if (tangents != nullptr) {
    if (tangents->size() != keys.size()) return false;
    for (const Tangents& t : *tangents) {
      if (!Finite(t)) return false;
    }
  }
  // One pass: each key usable, normal and not before the one ahead of it.
  for (size_t i = 0; i < keys.size(); ++i) {
    const Key& key = keys[i];
    if (!Usable(key) || !Normal(key)) return false;
    if (i > 0 && key.time < keys[i - 1].time) return false;
  }
  return true;
}

// How many keys past the last place a cursor looks before it searches.
constexpr int64_t kCursorSteps = 2;

// The first of `count` key times later than `time` (`count` when none is),
// `timeAt(i)` the time of key i (never decreasing). Where `cursor` is given
// it is tried first, and the few keys after it, and left at the answer:
// times asked in order then cost a comparison or two, not a search. The
// answer is the same either way: the one place where every time before it
// is not later than `time` and every time from it on is.
template <typename TimeAt>
int64_t UpperBound(int64_t count, const TimeAt& timeAt, double time,
                   KeyCursor* cursor) {
  if (cursor != nullptr && cursor->after >= 0 && cursor->after <= count &&
      (cursor->after == 0 || !(time < timeAt(cursor->after - 1)))) {
    for (int64_t after = cursor->after;
         after <= count && after <= cursor->after + kCursorSteps; ++after) {
      if (after == count || time < timeAt(after)) {
        cursor->after = after;
        return after;
      }
    }
  }
  int64_t low = 0;
  int64_t high = count;
  while (low < high) {
    const int64_t middle = low + (high - low) / 2;
    if (time < timeAt(middle)) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  if (cursor != nullptr) cursor->after = low;
  return low;
}

// Where `time` falls among `count` (> 0) key times, `timeAt(i)` the time
// of key i (never decreasing); `cursor` as for `UpperBound`.
template <typename TimeAt>
KeyPlace Find(int64_t count, const TimeAt& timeAt, double time,
              double tolerance, KeyCursor* cursor) {
  KeyPlace place;
  const int64_t after = UpperBound(count, timeAt, time, cursor);
  // A key within the tolerance: the nearer one, the later on a tie (which
  // is also the later of several keys at one time).
  const bool nearBefore = after > 0 && time - timeAt(after - 1) <= tolerance;
  const bool nearAfter = after < count && timeAt(after) - time <= tolerance;
  if (nearBefore || nearAfter) {
    const bool useAfter =
        nearAfter &&
        (!nearBefore || timeAt(after) - time <= time - timeAt(after - 1));
    place.from = useAfter ? after : after - 1;
    return place;
  }
  if (after == 0) return place;  // before the first key: it holds
  if (after == count) {
    place.from = count - 1;  // after the last key: it holds
    return place;
  }
  place.from = after - 1;
  place.to = after;
  place.span = timeAt(after) - timeAt(after - 1);
  if (!(place.span > 0)) {
    place.from = after;
    return place;
  }
  place.between = true;
  place.blend = std::clamp((time - timeAt(place.from)) / place.span, 0.0, 1.0);
  return place;
}

template <typename Key>
KeyPlace Find(const std::vector<Key>& keys, double time, double tolerance,
              KeyCursor* cursor) {
  return Find(
      static_cast<int64_t>(keys.size()),
      [&keys](int64_t i) { return keys[static_cast<size_t>(i)].time; }, time,
      tolerance, cursor);
}

// The cubic Hermite weights at `t` for the two values and the two tangents
// (already multiplied by the span).
struct Hermite {
  double value0, tangent0, value1, tangent1;
};
// Key `i`'s tangents: zero where the list has none for it.
template <typename Tangents>
Tangents TangentOf(const std::vector<Tangents>& tangents, int64_t i) {
  return static_cast<size_t>(i) < tangents.size()
             ? tangents[static_cast<size_t>(i)]
             : Tangents{};
}

Hermite HermiteAt(double t) {
  const double t2 = t * t;
  const double t3 = t2 * t;
  return {2 * t3 - 3 * t2 + 1, t3 - 2 * t2 + t, -2 * t3 + 3 * t2, t3 - t2};
}

}  // namespace

int PrepareKeys(std::vector<VectorKey>* keys,
                std::vector<VectorTangents>* tangents) {
  return Prepare(keys, tangents);
}

int PrepareKeys(std::vector<RotationKey>* keys,
                std::vector<RotationTangents>* tangents) {
  return Prepare(keys, tangents);
}

bool KeysPrepared(const std::vector<VectorKey>& keys,
                  const std::vector<VectorTangents>* tangents) {
  return Prepared(keys, tangents);
}

bool KeysPrepared(const std::vector<RotationKey>& keys,
                  const std::vector<RotationTangents>* tangents) {
  return Prepared(keys, tangents);
}

Quat PreparedRotation(const Quat& q) {
  // A rotation key far from unit length is brought to it; one within float
  // precision of it is kept as it is, bit for bit.
  const double length = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
  return std::fabs(length - 1) > 1e-6 ? Normalized(q) : q;
}

KeyPlace PlaceAmongRows(const KeyRows& rows, double time, double tolerance,
                        KeyCursor* cursor) {
  return Find(
      rows.Count(), [&rows](int64_t i) { return rows.Time(i); }, time,
      tolerance, cursor);
}

Vec3 SampleVector(const std::vector<VectorKey>& keys,
                  const std::vector<VectorTangents>& tangents,
                  Interpolation interpolation, double time, const Vec3& rest,
                  double tolerance, KeyCursor* cursor) {
  if (keys.empty()) return rest;
  const KeyPlace at = Find(keys, time, tolerance, cursor);
  if (!at.between || interpolation == Interpolation::kStep) {
    return keys[static_cast<size_t>(at.from)].value;
  }
  const VectorKey& a = keys[static_cast<size_t>(at.from)];
  const VectorKey& b = keys[static_cast<size_t>(at.to)];
  if (interpolation == Interpolation::kCubicSpline) {
    const Vec3 out = TangentOf(tangents, at.from).out;
    const Vec3 in = TangentOf(tangents, at.to).in;
    const Hermite h = HermiteAt(at.blend);
    const double s = at.span;
    return {h.value0 * a.value.x + h.tangent0 * s * out.x +
                h.value1 * b.value.x + h.tangent1 * s * in.x,
            h.value0 * a.value.y + h.tangent0 * s * out.y +
                h.value1 * b.value.y + h.tangent1 * s * in.y,
            h.value0 * a.value.z + h.tangent0 * s * out.z +
                h.value1 * b.value.z + h.tangent1 * s * in.z};
  }
  return Lerp(a.value, b.value, at.blend);
}

Quat SampleRotation(const std::vector<RotationKey>& keys,
                    const std::vector<RotationTangents>& tangents,
                    Interpolation interpolation, double time, const Quat& rest,
                    double tolerance, KeyCursor* cursor) {
  if (keys.empty()) return rest;
  const KeyPlace at = Find(keys, time, tolerance, cursor);
  if (!at.between || interpolation == Interpolation::kStep) {
    return keys[static_cast<size_t>(at.from)].value;
  }
  const RotationKey& a = keys[static_cast<size_t>(at.from)];
  const RotationKey& b = keys[static_cast<size_t>(at.to)];
  if (interpolation == Interpolation::kCubicSpline) {
    const Quat out = TangentOf(tangents, at.from).out;
    const Quat in = TangentOf(tangents, at.to).in;
    const Hermite h = HermiteAt(at.blend);
    const double s = at.span;
    const auto blend = [&](double Quat::*c) {
      return h.value0 * a.value.*c + h.tangent0 * s * out.*c +
             h.value1 * b.value.*c + h.tangent1 * s * in.*c;
    };
    return Normalized(
        {blend(&Quat::w), blend(&Quat::x), blend(&Quat::y), blend(&Quat::z)});
  }
  return Slerp(a.value, b.value, at.blend);
}

Vec3 SampleVector(const std::vector<VectorKey>& keys,
                  Interpolation interpolation, double time, const Vec3& rest,
                  double tolerance) {
  return SampleVector(keys, {}, interpolation, time, rest, tolerance);
}

Quat SampleRotation(const std::vector<RotationKey>& keys,
                    Interpolation interpolation, double time, const Quat& rest,
                    double tolerance) {
  return SampleRotation(keys, {}, interpolation, time, rest, tolerance);
}

}  // namespace kin::host
