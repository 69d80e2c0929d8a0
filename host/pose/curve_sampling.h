// The value of a scalar curve (`source_curves.h`) at any time: between its
// keys as each key's interpolation draws the segment, before the first key
// and after the last as the curve's extrapolation says.
//
// Between two keys the earlier key's interpolation decides:
// - constant: the earlier key's value holds up to the next key;
// - constant-next: the next key's value holds from just after the earlier
//   key (at the key's own time the key's value);
// - linear: a straight line between the two values;
// - Bezier: the cubic Bezier curve in (time, value) through the earlier
//   key, its right handle, the next key's left handle and the next key.
//   Handle times are first taken into the segment (a time before it at its
//   start, after it at its end; the value stays), which keeps time running
//   forward along the curve. When the handles lie at a third and two thirds
//   of the segment, the curve's parameter is the normalised time itself;
//   otherwise ("weighted" tangents) the parameter for a time is the root of
//   the curve's time polynomial, found by Newton's method kept inside a
//   shrinking bracket (bisection where a step would leave it) to within
//   1e-14 of the segment.
// Keys at one time are a step: the last of them holds from that time on.
//
// Before the first key and after the last key, the curve's `before` and
// `after` extrapolation decides. The period P of the repeating modes is the
// time from the first key to the last. Time is split into cycles of length P
// counted from the first key (the keys themselves are cycle 0; at the time
// where two cycles meet, the later cycle holds, as the later of two keys at
// one time does):
// - constant: the end key's value holds;
// - repeat: every cycle is a copy of the keys;
// - repeat-relative: a copy whose values are shifted by k times the change
//   over the keys (last value - first value), k being the cycle's number
//   (negative before the keys), so that each cycle starts where the one
//   before it ended;
// - mirror: copies played alternately backwards and forwards in time, the
//   cycles next to the keys backwards, so that the curve is continuous at
//   every cycle's end; values are not negated (FBX's "mirror repetition",
//   Maya's "oscillate");
// - linear ("keep slope"): a straight line from the end key along the
//   curve's slope at that key: for a Bezier end segment the slope of the
//   end key's handle (where the handle has no length in time, the next
//   control point gives the direction), for a linear one the segment's,
//   for constant and constant-next 0.
// A repeating mode with a count of cycles repeats that many cycles beyond
// the keys, then the value holds where the last of them ends (after the
// keys: its end; before them: its start), a count of 0 meaning no cycles
// at all (the end key holds) and a negative count repeating for ever.
// A curve with one key, or with its keys at one time (no period), holds
// its end keys' values outside them whatever its extrapolation.
//
// Cycles are found in O(1) (a floating-point remainder), so a time far away
// (1e300 s) costs no more than one near the keys; a result beyond the range
// of a double is clamped to the largest finite one, so the value is always
// finite.
//
// A time within `tolerance` seconds of a key, or of a key's copy in a
// repeated cycle, gives that key's value exactly, as `key_sampling.h` does
// for keyed channels.
#ifndef KIN_HOST_POSE_CURVE_SAMPLING_H_
#define KIN_HOST_POSE_CURVE_SAMPLING_H_

#include "host/source/source_curves.h"

namespace kin::host {

// Drops the keys whose time, value or handles are not finite numbers and
// sorts the rest by time, keeping the given order among equal times.
// Returns how many were dropped.
int PrepareCurve(ScalarCurve* curve);

// `curve` ready to sample: `curve` itself (shared, not copied) when its
// keys are finite and in time order, else a copy prepared by
// `PrepareCurve`, whose dropped keys are added to `*dropped`. Null for
// null.
SharedCurve PreparedCurve(const SharedCurve& curve, int* dropped);

// The value of `curve` (prepared by `PrepareCurve`) at `time` seconds;
// `rest` when it has no keys. Always finite: a value beyond the range of a
// double is clamped into it, and a time that is not a number gives the
// first key's value.
double SampleCurve(const ScalarCurve& curve, double time, double rest = 0,
                   double tolerance = 0);

// Where a prepared curve changes: it holds one value before `first` and one
// after `last`. `first` is the first key's time, or minus infinity when the
// curve goes on changing before it for ever, or the start of its last
// repeated cycle; `last` likewise after the last key. `changes` is false
// for a curve without keys.
struct CurveSpan {
  bool changes = false;
  double first = 0;
  double last = 0;
};
CurveSpan ChangingSpan(const ScalarCurve& curve);

// True when the prepared curve takes one value everywhere: its keys, and
// the handles its Bezier segments use, all hold the same value (so no
// extrapolation changes it either). A curve without keys is flat.
bool IsFlat(const ScalarCurve& curve);

}  // namespace kin::host

#endif  // KIN_HOST_POSE_CURVE_SAMPLING_H_
