// Sampling of keyed values at an arbitrary time.
//
// Between two keys the channel's `Interpolation` decides: LINEAR lerps
// positions and scales and slerps rotations by the shorter arc; STEP holds
// the earlier key; CUBICSPLINE evaluates the Hermite spline through the two
// keys with the earlier key's out-tangent and the later key's in-tangent,
// each scaled by the key interval, and renormalises rotations. Before the
// first key the first key holds, after the last the last one does (the
// file's pose at its ends, never the rest pose). Two keys at the same time
// are a step: the later key wins from that time on.
//
// A time within `tolerance` seconds of a key gives that key's value exactly,
// bit for bit: key times are often stored rounded (as float32 or as
// decimals), and a frame meant to land on a key must get the key itself.
#ifndef KIN_HOST_POSE_KEY_SAMPLING_H_
#define KIN_HOST_POSE_KEY_SAMPLING_H_

#include <cstdint>
#include <vector>

#include "host/source/source_scene.h"

namespace kin::host {

// Drops keys whose time or value is not finite, and where `tangents` is
// given (a kCubicSpline list) those whose tangents are not, and sorts the
// rest by time, keeping the file's order among equal times; keys already in
// order are left where they are. Rotation keys that are not of unit length
// (beyond float precision) are normalised. `tangents` is first brought to
// one per key (zero tangents for the keys without one) and follows its keys
// through all of this. Returns how many keys were dropped.
int PrepareKeys(std::vector<VectorKey>* keys,
                std::vector<VectorTangents>* tangents = nullptr);
int PrepareKeys(std::vector<RotationKey>* keys,
                std::vector<RotationTangents>* tangents = nullptr);

// True when `PrepareKeys` would leave `keys` and `tangents` (when given) as
// they are, so that they can be sampled in place.
bool KeysPrepared(const std::vector<VectorKey>& keys,
                  const std::vector<VectorTangents>* tangents = nullptr);
bool KeysPrepared(const std::vector<RotationKey>& keys,
                  const std::vector<RotationTangents>* tangents = nullptr);

// A rotation key's value as `PrepareKeys` leaves it: `q` itself when its
// length is 1 within float precision, else `q` brought to unit length.
Quat PreparedRotation(const Quat& q);

// Where a time falls among keys.
struct KeyPlace {
  int64_t from = 0;  // the key that holds, or the segment's first key
  int64_t to = 0;    // the segment's second key, when `between`
  bool between = false;
  double blend = 0;  // 0 at `from`, 1 at `to`
  double span = 0;   // seconds from `from` to `to`
};

// Where the last time asked fell among one list's keys, so that the next
// time, a little later, is found from there. Only a hint: any cursor (a new
// one, one from another list) gives the same answers, at most slower. One
// cursor per list and per user.
struct KeyCursor {
  int64_t after = 0;  // the first key later than the last time asked
};

// Where `time` (seconds) falls among the rows of `rows`, found as the
// key lists below find it: a row within `tolerance` is taken exactly.
// `cursor`, when given, is where to start looking.
KeyPlace PlaceAmongRows(const KeyRows& rows, double time, double tolerance = 0,
                        KeyCursor* cursor = nullptr);

// The value of sorted `keys` at `time` (seconds); `rest` when there are
// none. kCubicSpline takes key i's tangents from `tangents[i]` (zero where
// `tangents` is shorter); the other modes use none. `cursor`, when given,
// is where to start looking among the keys.
Vec3 SampleVector(const std::vector<VectorKey>& keys,
                  const std::vector<VectorTangents>& tangents,
                  Interpolation interpolation, double time, const Vec3& rest,
                  double tolerance = 0, KeyCursor* cursor = nullptr);
Quat SampleRotation(const std::vector<RotationKey>& keys,
                    const std::vector<RotationTangents>& tangents,
                    Interpolation interpolation, double time, const Quat& rest,
                    double tolerance = 0, KeyCursor* cursor = nullptr);
// The same without tangents (cubic segments take zero tangents).
Vec3 SampleVector(const std::vector<VectorKey>& keys,
                  Interpolation interpolation, double time, const Vec3& rest,
                  double tolerance = 0);
Quat SampleRotation(const std::vector<RotationKey>& keys,
                    Interpolation interpolation, double time, const Quat& rest,
                    double tolerance = 0);

}  // namespace kin::host

#endif  // KIN_HOST_POSE_KEY_SAMPLING_H_
