// A 7.x AnimationCurve object, read into the scene's scalar curve.
//
// The curve's keys are parallel arrays: KeyTime (ticks), KeyValueFloat,
// and the keys' attributes, shared by runs of keys: KeyAttrRefCount says
// how many keys in a row take each entry of KeyAttrFlags and each four
// numbers of KeyAttrDataFloat. A key's flags give its interpolation
// (0x2 constant, with 0x100 "next"; 0x4 linear; 0x8 cubic), its tangent
// mode (0x100 auto, 0x200 TCB, 0x400 user, 0x800 break; 0x1000 clamp,
// 0x2000 time-independent, 0x4000 clamp progressive) and whether its right
// handle (0x1000000) and the next key's left handle (0x2000000) are
// weighted; fbx_keys.h says how these make a curve. Its four data
// numbers are the right slope and the next key's left slope (per second;
// for auto tangents their biases, in percent), the two weights packed into
// one 32-bit word (the right one in the low 16 bits, the next left one in
// the high 16, each in units of 1/9999; a binary file stores the word as the
// bits of a float, an ASCII file as an integer), and velocities, which do
// not change the curve; for TCB keys, tension, continuity and bias. Flags
// that state no interpolation are taken as FBX's default key (cubic, auto).
//
// Extrapolation is stored in the curve's `Pre-Extrapolation` and
// `Post-Extrapolation` children: `Type` (C constant, R repetition, M
// mirror repetition, K keep slope, A relative repetition) and `Repetition`
// (how many cycles; -1 for ever). A curve without them holds its end keys.
#ifndef KIN_HOST_IMPORT_FBX_FBX_CURVES_H_
#define KIN_HOST_IMPORT_FBX_FBX_CURVES_H_

#include <cstddef>
#include <optional>
#include <string>

#include "base/result.h"
#include "host/import/fbx/fbx_curve_counts.h"
#include "host/import/fbx/fbx_document.h"
#include "host/import/fbx/fbx_objects.h"
#include "host/source/source_curves.h"

namespace kin::host::fbx {

// What the curves of a file use that kin does not apply, counted for one
// warning each.
struct CurveNotes {
  int unstatedInterpolation = 0;  // curves with keys of no interpolation
  int unknownExtrapolation = 0;
};

// The extrapolation a `Pre-Extrapolation` / `Post-Extrapolation` node
// states; constant when `node` is null or states nothing usable (counted
// in `notes`).
CurveExtrapolation ReadExtrapolation(const Node* node, CurveNotes* notes);

// The curve `curve` holds, or nothing when it has no keys; its keys are
// taken from `budget`. Fails with invalid input naming the curve (name and
// id) when its arrays are missing, state lengths that disagree or more
// keys than `budget` has left (fbx_curve_counts.h: checked before any
// array is decoded), or their runs do not cover the keys, when key times
// do not increase, or when a number is not finite.
Result<std::optional<ScalarCurve>> ReadAnimationCurve(const Document& document,
                                                      const ObjectGraph& graph,
                                                      const Object& curve,
                                                      KeyBudget* budget,
                                                      CurveNotes* notes);

}  // namespace kin::host::fbx

#endif  // KIN_HOST_IMPORT_FBX_FBX_CURVES_H_
