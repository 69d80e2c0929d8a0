// FBX curve keys as the file describes them, turned into the scene's
// scalar curves: key times in seconds, per-key interpolation and absolute
// Bezier handles.
//
// Both FBX generations describe a key the same way, in different syntax
// (7.x: KeyAttrFlags and KeyAttrDataFloat; 6.x: letters in the Key list):
//  - its time in ticks and its value;
//  - how the segment to the next key is drawn: constant (holding this key's
//    value, or "next": the next key's), linear, or cubic;
//  - for a cubic key, its tangent mode and what the mode needs, and the
//    weights of its right handle and of the next key's left one: how far
//    along the segment, as a fraction of its length, each handle reaches
//    (1/3 unless the key is weighted).
// A cubic segment becomes a Bezier curve in (time, value): this key's
// right handle at (t0 + wR dt, v0 + R wR dt) and the next key's left
// handle at (t1 - wL dt, v1 - L wL dt), dt = t1 - t0, R the slope leaving
// this key, L the one arriving at the next, wR and wL this key's weights.
//
// The slopes are the ones the applications that write FBX evaluate (their
// SDK's curve evaluation). With s_in and s_out the slopes of the straight
// lines from the key before and to the key after:
//  - user tangents store them: R is this key's right slope, L the key
//    before's "next left" slope; a break key's left slope after a TCB key
//    (whose words hold no slopes) is the TCB key's formula at this key.
//  - auto tangents: (s_in + s_out) / 2, or with the time-independent flag
//    the slope through both neighbours, (v[k+1] - v[k-1]) / (t[k+1] -
//    t[k-1]); at the first and last key the slope to the one neighbour.
//    Clamp makes a key flat where the next key has its value, or the key
//    before does and the segment from it is cubic; clamp progressive (with
//    the time-independent flag) makes the first and last keys and every
//    local extremum flat and shortens the slope elsewhere so that a handle
//    a third along either segment passes no neighbour's value. A bias (in
//    percent, the key's right word for its right tangent and the key
//    before's "next left" word for its left one, where its size is over
//    0.01) gives ((1 + b) s_in + (1 - b) s_out) / 2, b the bias / 100,
//    plus a term growing with the square of how far |b| passes 5; at the
//    first and last key only that term. Clamp progressive ignores biases.
//  - TCB tangents (tension T, continuity C, bias B) are the
//    Kochanek-Bartels ones; at the first key (1-T)(1-C)(1-B) s_out, at the
//    last (1-T)(1-C)(1+B) s_in.
//  - a constant or linear key that ends a cubic segment takes its left
//    slope from the key before: after an auto key as an auto key would
//    (with that key's time-independence and progressive clamp), after a
//    user key from its "next left" slope, after a TCB key its own right
//    slope (a linear key's line, else flat).
//  - a cubic key flagged only "break" (no user or auto tangents) is flat.
// Tangent velocities (flags 0x10000000, 0x20000000) do not change the
// curve: they are read from no word.
#ifndef KIN_HOST_IMPORT_FBX_FBX_KEYS_H_
#define KIN_HOST_IMPORT_FBX_FBX_KEYS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "host/source/source_curves.h"

namespace kin::host::fbx {

// The weight of a handle that is not weighted.
inline constexpr double kDefaultWeight = 1.0 / 3.0;

enum class TangentMode : uint8_t {
  kNone,  // a constant or linear key
  kUser,  // the slopes are stored
  kAuto,  // computed from the neighbours, perhaps biased
  kTcb,   // computed from the neighbours and tension, continuity, bias
  kFlat,  // a break without user or auto tangents: both slopes 0
};

struct KeyDraft {
  int64_t ticks = 0;
  double value = 0;
  CurveInterpolation interpolation = CurveInterpolation::kLinear;
  TangentMode tangent = TangentMode::kNone;
  bool broken = false;  // user or auto tangents that may differ either side
  // kAuto.
  bool timeIndependent = false;
  bool clamp = false;
  bool clampProgressive = false;
  // kUser: the slope leaving this key and the one arriving at the next.
  // kAuto: the biases (percent) of this key's right tangent, negated, and
  // of the next key's left one, as the file stores them.
  double right = 0;
  double nextLeft = 0;
  // The weights of this key's right handle and of the next key's left.
  double rightWeight = kDefaultWeight;
  double nextLeftWeight = kDefaultWeight;
  // kTcb.
  double tension = 0;
  double continuity = 0;
  double bias = 0;
};

// The curve the keys draw, or nothing when there are none. Fails with
// invalid input naming `curve` (e.g. "curve 'AnimCurve::' (id 7)") and the
// key when key times do not strictly increase or a number is not finite.
Result<std::optional<ScalarCurve>> CurveFromKeys(
    const std::vector<KeyDraft>& keys, const CurveExtrapolation& before,
    const CurveExtrapolation& after, const std::string& curve);

// `curve` with every value (and handle value) multiplied by `factor`.
ScalarCurve ScaledCurve(ScalarCurve curve, double factor);

}  // namespace kin::host::fbx

#endif  // KIN_HOST_IMPORT_FBX_FBX_KEYS_H_
