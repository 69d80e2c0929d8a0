// One FBX animation curve as the tests' reference evaluates it: keys in FBX
// ticks, each with its interpolation towards the next key, and what the
// curve does before its first and after its last key.
//
// The rules, and where they come from:
//   - Time: 46,186,158,000 ticks per second (the FBX time unit).
//   - Interpolation is the key's own, for the segment that starts at it
//     (FBX key flags 0x2 constant, 0x4 linear, 0x8 cubic). A constant key
//     holds its value up to the next key, or with the "next" constant mode
//     (0x100 on a constant key) takes the next key's value right after it;
//     on a key's own time the value is always that key's.
//   - A cubic segment is a Bezier curve in (time, value) from (t0, v0) to
//     (t1, v1) with inner control points (t0 + wr·Δt, v0 + sr·wr·Δt) and
//     (t1 − wl·Δt, v1 − sl·wl·Δt): sr is the right slope of the first key,
//     sl the left slope of the second (values per second), wr and wl the
//     tangents' weights, a third unless the key is weighted (0x1000000 for
//     the right, 0x2000000 for the next key's left tangent). With weights
//     other than a third time runs non-linearly along the segment, so the
//     parameter is solved from the time first. The FBX key documentation
//     defines the slopes (right, next-left) and the weights (default
//     0.333), the curve documentation calls cubic segments Bezier.
//   - A cubic key's slopes, and the data words they come from, are those
//     the FBX SDK (2019.2) evaluates: fbx_tangents.h gives the rules (user,
//     break, auto with its clamps and bias, TCB, zero) and how they were
//     found. Word 2 packs the two weights as 16-bit counts of 1/9999 (right
//     in the low half) and is a TCB key's bias.
//   - Linear segments are straight lines; a linear or constant key's slopes
//     (where keep-slope extrapolation needs them) are the segment's own.
//   - Extrapolation (each curve's Pre-Extrapolation and Post-Extrapolation,
//     Type: C constant, R repetition, M mirror repetition, K keep slope, A
//     relative repetition; Repetition: the count, negative for no limit) as
//     the FBX curve documentation describes the five modes and Maya, where
//     FBX curves come from, evaluates them: repetitions map the time into
//     the keyed span (after the last key from the first key on, before the
//     first key back from the last), mirrored in every other span, relative
//     repetition adds the span's change in value once per span; keep slope
//     continues the first key's right or the last key's left slope. After
//     its count of repetitions a curve holds the value the last one ended
//     on (a count of 0 is constant).
#ifndef KIN_TESTS_HOST_IMPORT_FBX_REFERENCE_FBX_CURVE_H_
#define KIN_TESTS_HOST_IMPORT_FBX_REFERENCE_FBX_CURVE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace fbx_reference {

constexpr int64_t kTicksPerSecond = 46186158000;

// FBX key attribute flags.
enum KeyFlag : uint32_t {
  kConstant = 0x2,
  kLinear = 0x4,
  kCubic = 0x8,
  kConstantNext = 0x100,  // on a constant key
  kTangentAuto = 0x100,   // on a cubic key
  kTangentTcb = 0x200,
  kTangentUser = 0x400,
  kTangentBreak = 0x800,
  kClamp = 0x1000,
  kTimeIndependent = 0x2000,
  kClampProgressive = 0x4000,
  kWeightedRight = 0x1000000,
  kWeightedNextLeft = 0x2000000,
};

// A key as the file stores it.
struct StoredKey {
  int64_t time = 0;  // ticks
  double value = 0;
  uint32_t flags = kLinear;
  // Data words 0 and 1 as floats: the right and next-left slopes (user
  // tangents), the right and next-left auto biases in percent (auto), or the
  // tension and continuity (TCB); word 2 as a float: a TCB key's bias, and
  // as two 16-bit counts: the weights.
  double rightData = 0;
  double nextLeftData = 0;
  double tcbBias = 0;
  double rightWeight = 1.0 / 3;     // used where kWeightedRight is set
  double nextLeftWeight = 1.0 / 3;  // used where kWeightedNextLeft is set
};

struct Extrapolation {
  char mode = 'C';       // C, R, M, K or A
  int repetitions = -1;  // negative: no limit
};

class Curve {
 public:
  Curve() = default;
  // Resolves every key's slopes and weights. Throws std::runtime_error
  // (naming `what`) for keys out of time order or an unknown extrapolation.
  Curve(std::vector<StoredKey> keys, Extrapolation pre, Extrapolation post,
        const std::string& what);

  bool Empty() const { return keys_.empty(); }
  size_t KeyCount() const { return keys_.size(); }
  int64_t FirstTime() const { return keys_.front().time; }
  int64_t LastTime() const { return keys_.back().time; }

  // The value at `ticks` (fractional ticks allowed). A time within `snap`
  // ticks of a key is that key's time. Needs a key.
  double Evaluate(double ticks, double snap = 0) const;

 private:
  struct Key {
    int64_t time;
    double value;
    uint32_t flags;
    double leftSlope, rightSlope;  // values per second
    double leftWeight, rightWeight;
  };

  double Inside(double ticks) const;
  double Segment(size_t k, double ticks) const;
  double Outside(double ticks) const;

  std::vector<Key> keys_;
  Extrapolation pre_, post_;
};

}  // namespace fbx_reference

#endif  // KIN_TESTS_HOST_IMPORT_FBX_REFERENCE_FBX_CURVE_H_
