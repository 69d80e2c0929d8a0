// The slopes of the keys of one FBX curve at the ends of its cubic
// segments, as the FBX SDK (2019.2) evaluates them. The rules were found by
// probing a converter built on that SDK with curves written for the
// purpose: the converter's values were fitted back to exact Bezier handles
// (residuals about 1e-6), and a model of the rules below agreed with it to
// 1e-6 of each curve's range on some 300 random curves mixing every kind of
// key. The SDK's documentation names the modes but gives none of the
// formulas.
//
// Notation: si and so are a key's one-sided slopes, from the key before it
// and to the key after it; segment k runs from key k to key k + 1 and is
// cubic when key k is (flag 0x8). d0, d1, d2 are a key's data words 0 to 2
// as floats.
//
// A cubic key's tangent mode: TCB with 0x200, else auto with 0x100 (0x900
// too), else user with 0x400 (0xC00 "break" is user with the break bit
// 0x800), else zero (flat) with 0x800 alone, else auto. Other bits (the
// velocities 0x10000000 and 0x20000000 with word 3 among them) change
// nothing: the SDK's output is the same with them cleared.
//
// Auto slopes, unbiased ("base"): 0x2000 makes the key time-independent,
// 0x1000 clamped; clamp progressive counts only as 0x4000 together with
// 0x2000 (0x4000 alone is plain auto).
//   - First or last key: the slope to its one neighbour; 0 when clamped and
//     the neighbour has the same value; 0 with clamp progressive.
//   - Other keys: 0 when clamped and the next key has the same value, or the
//     previous key has it and the segment before is cubic (after a linear
//     or constant segment an equal previous value does not clamp). Else
//     time-independent: the slope through the two neighbours; otherwise
//     (si + so) / 2. Clamp progressive: 0 at a local extreme (the value
//     turns or stays), else that slope shortened so that neither handle
//     passes a neighbour's value, each handle's reach taken as a third of
//     its interval whatever the keys' weights: |slope| <= 3 |Δv| / Δt on
//     both sides.
// Auto slopes with a bias b (percent): clamp progressive ignores it; a
// clamped key whose clamp condition holds stays flat; on a time-independent
// key |b| <= 0.01 (as float32) is no bias (the unbiased slope above). Else,
// and for any bias (0 included) without time independence, with
// c = b / 100:
//   - other keys: ((1 + c) si + (1 - c) so) / 2 + g, the same whether
//     time-independent or not;
//   - first or last key: the neighbour slope + g;
//   g = sign(c) σ 40 max(0, |c| - 5)², with σ = +1 where si > so and -1
//   otherwise (and -1 at the first and last key): a term that appears only
//   beyond ±500% and is in values per second whatever the times, values or
//   frame rate.
//   A key's right slope takes the bias -d0 of its own key; its left slope
//   the bias +d1 of the key before it.
// TCB keys (Kochanek-Bartels; tension T = d0, continuity C = d1, bias B =
// d2 of the key itself):
//   left  = (1 - T) ((1 - C)(1 + B)/2 si + (1 + C)(1 - B)/2 so),
//   right = (1 - T) ((1 + C)(1 + B)/2 si + (1 - C)(1 - B)/2 so);
//   at the first key both are (1 - T)(1 - C)(1 - B) so, at the last key
//   (1 - T)(1 - C)(1 + B) si.
// The right slope of key k (segment k cubic): auto: biased by -d0[k]; TCB:
// its right formula; user: d0[k]; zero: 0.
// The left slope of key k + 1 (segment k cubic), the first rule that
// applies:
//   1. key k + 1 TCB: its own left formula;
//   2. key k + 1 zero: 0;
//   3. key k TCB (its d1 is a continuity, not a slope): key k + 1 user with
//      the break bit: the left formula at k + 1 with key k's T, C, B (the
//      last-key rule when k + 1 is last); auto with the break bit: si of
//      k + 1; otherwise key k + 1's own right slope (auto biased by its own
//      -d0, user d0, linear the slope of its segment, constant 0), and when
//      k + 1 is the last key its unbiased auto slope if auto, else 0;
//   4. key k + 1 auto: biased by +d1[k];
//   5. key k + 1 user: d1[k];
//   6. key k + 1 linear or constant: after an auto key k, the biased (+d1[k])
//      auto slope of k + 1 with key k's time-independent and clamp
//      progressive bits (not its clamp bit); after a zero key 0; after a
//      user key d1[k].
#ifndef KIN_TESTS_HOST_IMPORT_FBX_REFERENCE_FBX_TANGENTS_H_
#define KIN_TESTS_HOST_IMPORT_FBX_REFERENCE_FBX_TANGENTS_H_

#include <vector>

#include "fbx_curve.h"

namespace fbx_reference {

// A key's slopes in values per second: `left` at the end of the segment
// before it, `right` at the start of the segment after it.
struct KeySlopes {
  double left = 0;
  double right = 0;
};

// The slopes of `keys` (in time order) at the ends of the cubic segments;
// the ends of other segments are left 0. Never fails.
std::vector<KeySlopes> CubicSlopes(const std::vector<StoredKey>& keys);

}  // namespace fbx_reference

#endif  // KIN_TESTS_HOST_IMPORT_FBX_REFERENCE_FBX_TANGENTS_H_
