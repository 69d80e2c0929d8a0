// The reference's curves, each checked against values worked out here
// without it: cubic segments against the Bezier they define (sampled
// densely by its parameter, not solved), constant keys and extrapolation
// against their closed forms, the slopes of every kind of key against the
// FBX SDK's rules worked out by hand and against values the SDK gave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "reference_test_support.h"

namespace fbx_reference_test {
namespace {

using fbx_test_file::Cubic;
using fbx_test_file::Linear;

// The value of the Bezier from (0, v0) to (1, v1) with inner control points
// (x1, y1), (x2, y2) at time x: the curve is sampled at a million
// parameter values and the samples around x interpolated.
double SampledBezier(double v0, double x1, double y1, double x2, double y2,
                     double v1, double x) {
  const int n = 1000000;
  const auto point = [&](double u, double a, double b, double c, double d) {
    const double w = 1 - u;
    return w * w * w * a + 3 * w * w * u * b + 3 * w * u * u * c +
           u * u * u * d;
  };
  double previousX = 0, previousY = v0;
  for (int i = 1; i <= n; ++i) {
    const double u = static_cast<double>(i) / n;
    const double px = point(u, 0, x1, x2, 1);
    const double py = point(u, v0, y1, y2, v1);
    if (px >= x) {
      const double s = px > previousX ? (x - previousX) / (px - previousX) : 0;
      return previousY + s * (py - previousY);
    }
    previousX = px;
    previousY = py;
  }
  return v1;
}

struct CubicCase {
  const char* name;
  double rightSlope, nextLeftSlope;  // per second
  double rightWeight, nextLeftWeight;
  uint32_t weighted;  // which weights the key marks as its own
};

void PrintTo(const CubicCase& c, std::ostream* out) { *out << c.name; }

class CubicSegment : public ::testing::TestWithParam<CubicCase> {};

TEST_P(CubicSegment, FollowsTheBezierOfItsSlopesAndWeights) {
  // Keys 2 at 1 s and -1 at 3 s; the Bezier's control points are a weight
  // of the span along and a weight times the span times the slope up.
  const CubicCase& c = GetParam();
  Key first = Cubic(Frames(24), 2, c.rightSlope, c.nextLeftSlope);
  first.flags |= c.weighted;
  first.rightWeight = c.rightWeight;
  first.nextLeftWeight = c.nextLeftWeight;
  const Key last = Linear(Frames(72), -1);
  const auto reference = Load(OneModel({CurveSpec{{first, last}}}));
  const bool right = c.weighted & fbx_test_file::kWeightedRight;
  const bool left = c.weighted & fbx_test_file::kWeightedNextLeft;
  // Weights as the file stores them: counts of 1/9999.
  const double wr = right ? std::round(c.rightWeight * 9999) / 9999 : 1.0 / 3;
  const double wl = left ? std::round(c.nextLeftWeight * 9999) / 9999 : 1.0 / 3;
  const double span = 2;  // seconds
  // Slopes as the file stores them: single precision.
  const double sr = static_cast<float>(c.rightSlope);
  const double sl = static_cast<float>(c.nextLeftSlope);
  for (int i = 0; i <= 40; ++i) {
    const double x = i / 40.0;
    const double want = SampledBezier(2, wr, 2 + sr * wr * span, 1 - wl,
                                      -1 - sl * wl * span, -1, x);
    const double got = PositionAt(reference, (1 + x * span) * kSecond)[0];
    EXPECT_NEAR(want, got, 1e-6) << "at " << x << " of the segment";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Weights, CubicSegment,
    ::testing::Values(CubicCase{"Unweighted", 3, -4, 0.9, 0.9, 0},
                      CubicCase{"BothWeighted", 3, -4, 0.6, 0.15, 0x3000000},
                      CubicCase{"RightOnly", -5, 1, 0.05, 0.7, 0x1000000},
                      CubicCase{"NextLeftOnly", 0, 0, 0.7, 0.8, 0x2000000},
                      CubicCase{"SteepAndHeavy", 40, 40, 0.95, 0.95,
                                0x3000000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CubicSegment, UnweightedIsTheHermiteCurveOfItsSlopes) {
  // With weights of a third, time runs evenly and the segment is the cubic
  // Hermite curve: h00 v0 + h10 Δ m0 + h01 v1 + h11 Δ m1.
  const auto reference =
      Load(OneModel({CurveSpec{{Cubic(0, 1, 0.5, 6), Linear(Frames(48), 3)}}}));
  for (double s : {0.1, 0.25, 0.5, 0.8}) {
    const double h00 = 2 * s * s * s - 3 * s * s + 1;
    const double h10 = s * s * s - 2 * s * s + s;
    const double h01 = -2 * s * s * s + 3 * s * s;
    const double h11 = s * s * s - s * s;
    const double want = h00 * 1 + h10 * 2 * 0.5 + h01 * 3 + h11 * 2 * 6;
    EXPECT_NEAR(want, PositionAt(reference, s * 2 * kSecond)[0], 1e-9) << s;
  }
}

TEST(ConstantKeys, HoldTheirValueOrTakeTheNextOne) {
  using fbx_test_file::Constant;
  const auto reference = Load(
      OneModel({CurveSpec{{Constant(0, 1), Constant(Frames(24), 2, true),
                           Linear(Frames(48), 5), Linear(Frames(72), 6)}}}));
  const struct {
    double seconds, value;
  } kCases[] = {{0, 1},   {0.5, 1}, {0.999, 1}, {1, 2}, {1.001, 5},
                {1.5, 5}, {2, 5},   {2.5, 5.5}, {3, 6}, {10, 6}};
  for (const auto& c : kCases) {
    EXPECT_DOUBLE_EQ(c.value, PositionAt(reference, c.seconds * kSecond)[0])
        << "at " << c.seconds << " s";
  }
}

struct ExtrapolationCase {
  const char* name;
  char pre, post;
  int preCount, postCount;
  std::vector<std::pair<double, double>> values;  // seconds, value
};

void PrintTo(const ExtrapolationCase& c, std::ostream* out) { *out << c.name; }

class Extrapolation : public ::testing::TestWithParam<ExtrapolationCase> {};

TEST_P(Extrapolation, ContinuesTheCurveAsItsModeSays) {
  // One linear span from 0 at 1 s to 10 at 3 s: 5 per second, the span 2 s.
  const ExtrapolationCase& c = GetParam();
  CurveSpec curve{{Linear(Frames(24), 0), Linear(Frames(72), 10)}};
  curve.pre = c.pre;
  curve.post = c.post;
  curve.preRepetitions = c.preCount;
  curve.postRepetitions = c.postCount;
  curve.writeExtrapolation = true;
  const auto reference = Load(OneModel({curve}));
  for (const auto& [seconds, value] : c.values) {
    EXPECT_NEAR(value, PositionAt(reference, seconds * kSecond)[0], 1e-9)
        << "at " << seconds << " s";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Extrapolation,
    ::testing::Values(
        ExtrapolationCase{"Constant",
                          'C',
                          'C',
                          -1,
                          -1,
                          {{-5, 0}, {0.5, 0}, {3.5, 10}, {100, 10}}},
        // Repetition: the span again and again; after the last key from the
        // first key on, before the first key back from the last.
        ExtrapolationCase{
            "Repetition",
            'R',
            'R',
            -1,
            -1,
            {{4, 5}, {5, 0}, {5.5, 2.5}, {0.5, 7.5}, {-1, 10}, {-1.5, 7.5}}},
        // Mirror: every other span runs backwards.
        ExtrapolationCase{"Mirror",
                          'M',
                          'M',
                          -1,
                          -1,
                          {{3.5, 7.5},
                           {4, 5},
                           {5, 0},
                           {5.5, 2.5},
                           {7.5, 7.5},
                           {0.5, 2.5},
                           {-1, 10},
                           {-1.5, 7.5}}},
        // Relative repetition: each span adds the span's change (10).
        ExtrapolationCase{"RelativeRepetition",
                          'A',
                          'A',
                          -1,
                          -1,
                          {{4, 15},
                           {5, 20},
                           {5.5, 22.5},
                           {0.5, -2.5},
                           {-1, -10},
                           {-1.5, -12.5}}},
        // Keep slope: the end keys' slopes, 5 per second.
        ExtrapolationCase{"KeepSlope",
                          'K',
                          'K',
                          -1,
                          -1,
                          {{4, 15}, {13, 60}, {0.5, -2.5}, {-9, -50}}},
        // A count of repetitions, then the value the last one ended on.
        ExtrapolationCase{
            "CountedRepetition",
            'R',
            'R',
            1,
            2,
            {{4, 5}, {6, 5}, {8, 10}, {20, 10}, {0, 5}, {-2, 0}, {-10, 0}}},
        ExtrapolationCase{
            "CountedMirror",
            'M',
            'M',
            2,
            1,
            {{4, 5}, {5.5, 0}, {20, 0}, {0, 5}, {-2, 5}, {-10, 0}}},
        ExtrapolationCase{"CountedRelative",
                          'A',
                          'A',
                          2,
                          1,
                          {{4, 15}, {5.5, 20}, {0, -5}, {-2, -15}, {-10, -20}}},
        ExtrapolationCase{"NoRepetition", 'R', 'A', 0, 0, {{4, 10}, {0, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Slopes: each kind of key after each kind of key, as the FBX SDK
// evaluates them (fbx_tangents.h). Each case names one cubic segment and
// the slopes at its ends worked out by hand from the rules; the reference
// must draw the segment as the Bezier of those slopes.

using fbx_test_file::kAuto;
using fbx_test_file::kClamp;
using fbx_test_file::kClampProgressive;
using fbx_test_file::kCubic;
using fbx_test_file::kTimeIndependent;
using fbx_test_file::kUser;
using fbx_test_file::kWeightedNextLeft;
using fbx_test_file::kWeightedRight;

constexpr uint32_t kA = kCubic | kAuto;
constexpr uint32_t kU = kCubic | kUser;
constexpr uint32_t kL = fbx_test_file::kLinear;
constexpr uint32_t kTcb = kCubic | 0x200;
constexpr uint32_t kZero = kCubic | 0x800;
constexpr uint32_t kUserBreak = kU | 0x800;
constexpr uint32_t kAutoBreak = kA | 0x800;
constexpr uint32_t kVelocities = 0x30000000;

// A key at `seconds` with data words 0 and 1.
Key At(double seconds, double value, uint32_t flags, double d0 = 0,
       double d1 = 0) {
  return {std::llround(seconds * kSecond), value, flags, d0, d1};
}

// A TCB key: tension and continuity in data words 0 and 1, the bias in word
// 2. The writer packs the two weights into word 2 as 16-bit counts of
// 1/9999, so the weights are set to the counts that make up the bias's bits.
Key Tcb(double seconds, double value, double tension, double continuity,
        double bias) {
  Key key = At(seconds, value, kTcb, tension, continuity);
  const float f = static_cast<float>(bias);
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  key.rightWeight = (bits & 0xffff) / 9999.0;
  key.nextLeftWeight = (bits >> 16) / 9999.0;
  return key;
}

struct SlopeCase {
  const char* name;
  std::vector<Key> keys;
  size_t segment;      // from key `segment` to the next, cubic
  double right, left;  // the first key's right and the second's left slope
};

void PrintTo(const SlopeCase& c, std::ostream* out) { *out << c.name; }

class KeySlopes : public ::testing::TestWithParam<SlopeCase> {};

TEST_P(KeySlopes, DrawTheSegmentWithTheSlopesOfTheRules) {
  const SlopeCase& c = GetParam();
  const auto reference =
      Load(OneModel({CurveSpec{c.keys}}, 0, c.keys.back().ticks));
  const Key& a = c.keys[c.segment];
  const Key& b = c.keys[c.segment + 1];
  // Weights as the file stores them (counts of 1/9999), the segment's
  // first key holding both.
  const double wr = (a.flags & kWeightedRight)
                        ? std::round(a.rightWeight * 9999) / 9999
                        : 1.0 / 3;
  const double wl = (a.flags & kWeightedNextLeft)
                        ? std::round(a.nextLeftWeight * 9999) / 9999
                        : 1.0 / 3;
  const double span = static_cast<double>(b.ticks - a.ticks) / kSecond;
  for (double x : {0.2, 0.5, 0.8}) {
    const double want =
        SampledBezier(a.value, wr, a.value + c.right * wr * span, 1 - wl,
                      b.value - c.left * wl * span, b.value, x);
    const double ticks = static_cast<double>(a.ticks) +
                         x * static_cast<double>(b.ticks - a.ticks);
    EXPECT_NEAR(want, PositionAt(reference, ticks)[0], 1e-6)
        << "at " << x << " of segment " << c.segment;
  }
}

// Keys 0, 5, 20 at 0, 1 and 3 s have the one-sided slopes 5 and 7.5 about
// the middle key, and 20 / 3 through it.
const std::vector<Key> kAutoKeys = {At(0, 0, kA), At(1, 5, kA), At(3, 20, kA)};

std::vector<Key> WithFlags(std::vector<Key> keys, uint32_t flags) {
  for (Key& key : keys) key.flags |= flags;
  return keys;
}

std::vector<Key> Weighted(std::vector<Key> keys, double weight) {
  for (Key& key : keys) {
    key.flags |= kWeightedRight | kWeightedNextLeft;
    key.rightWeight = key.nextLeftWeight = weight;
  }
  return keys;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, KeySlopes,
    ::testing::Values(
        // Auto: the end keys point at their neighbour; without time
        // independence the middle takes the mean of the one-sided slopes,
        // with it the slope through the neighbours.
        SlopeCase{"AutoMeanOfTheOneSidedSlopes", kAutoKeys, 0, 5,
                  (5 + 7.5) / 2},
        SlopeCase{"AutoTimeIndependentThroughTheNeighbours",
                  WithFlags(kAutoKeys, kTimeIndependent), 1, 20.0 / 3, 7.5},
        SlopeCase{"CubicWithoutTangentBitsIsAuto",
                  {At(0, 0, kCubic), At(1, 5, kCubic), At(3, 20, kCubic)},
                  0,
                  5,
                  (5 + 7.5) / 2},
        SlopeCase{"AutoBreakIsAuto", WithFlags(kAutoKeys, kAutoBreak), 0, 5,
                  (5 + 7.5) / 2},
        // Clamp: flat beside an equal next value, or an equal previous
        // value across a cubic segment only.
        SlopeCase{"ClampFlatBesideAnEqualNextValue",
                  {At(0, 0, kA | kClamp), At(1, 5, kA | kClamp),
                   At(2, 5, kA | kClamp)},
                  0,
                  5,
                  0},
        SlopeCase{"ClampFlatAfterAnEqualValueAcrossACubicSegment",
                  {At(0, 5, kA | kClamp), At(1, 5, kA | kClamp),
                   At(2, 20, kA | kClamp)},
                  1,
                  0,
                  15},
        SlopeCase{"ClampNotAfterAnEqualValueAcrossALinearSegment",
                  {At(0, 5, kL), At(1, 5, kA | kClamp), At(2, 20, kA | kClamp)},
                  1,
                  (0 + 15) / 2.0,
                  15},
        SlopeCase{"ClampHoldsOverABias",
                  {At(0, 5, kA | kClamp), At(1, 5, kA | kClamp, -50),
                   At(2, 20, kA | kClamp)},
                  1,
                  0,
                  15},
        // Clamp progressive: only with time independence; flat at the
        // ends and at extremes, else at most three times either one-sided
        // slope, whatever the weights.
        SlopeCase{
            "ClampProgressiveAloneIsPlainAuto",
            {At(0, 0, kA | kClampProgressive), At(1, 1, kA | kClampProgressive),
             At(2, 20, kA | kClampProgressive)},
            0,
            1,
            (1 + 19) / 2.0},
        SlopeCase{"ClampProgressiveShortensTheSlope",
                  {At(0, 0, kA | kTimeIndependent | kClampProgressive),
                   At(1, 1, kA | kTimeIndependent | kClampProgressive),
                   At(2, 20, kA | kTimeIndependent | kClampProgressive)},
                  0,
                  0,
                  3 * 1.0},
        SlopeCase{
            "ClampProgressiveReachIgnoresTheWeights",
            Weighted({At(0, 0, kA | kTimeIndependent | kClampProgressive),
                      At(1, 1, kA | kTimeIndependent | kClampProgressive),
                      At(2, 20, kA | kTimeIndependent | kClampProgressive)},
                     0.1),
            0, 0, 3 * 1.0},
        SlopeCase{"ClampProgressiveFlatAtAnExtreme",
                  {At(0, 0, kA | kTimeIndependent | kClampProgressive),
                   At(1, 30, kA | kTimeIndependent | kClampProgressive),
                   At(2, 20, kA | kTimeIndependent | kClampProgressive)},
                  1,
                  0,
                  0},
        // Bias: the right slope takes its key's -d0, the left slope the
        // previous key's +d1; a term in (|c| - 5)² beyond ±500%; on a
        // time-independent key no bias up to 0.01%.
        SlopeCase{"RightBiasFromTheKeysOwnWord",
                  {At(0, 0, kA), At(1, 5, kA, 50), At(3, 20, kA)},
                  1,
                  ((1 - 0.5) * 5 + (1 + 0.5) * 7.5) / 2,
                  7.5},
        SlopeCase{"LeftBiasFromThePreviousKeysWord",
                  {At(0, 0, kA, 0, -50), At(1, 5, kA), At(3, 20, kA)},
                  0,
                  5,
                  ((1 - 0.5) * 5 + (1 + 0.5) * 7.5) / 2},
        SlopeCase{"BiasBeyondFiveHundredPercent",
                  {At(0, 0, kA), At(1, 5, kA, -700), At(3, 20, kA)},
                  1,
                  ((1 + 7) * 5 + (1 - 7) * 7.5) / 2 - 40 * (7 - 5) * (7 - 5),
                  7.5},
        SlopeCase{"BiasBeyondFiveHundredPercentAtAnEnd",
                  {At(0, 0, kA, -800), At(1, 5, kA), At(3, 20, kA)},
                  0,
                  5 - 40 * (8 - 5) * (8 - 5),
                  (5 + 7.5) / 2},
        SlopeCase{"BiasOfAHundredthPercentIsNone",
                  {At(0, 0, kA | kTimeIndependent),
                   At(1, 5, kA | kTimeIndependent, -0.01),
                   At(3, 20, kA | kTimeIndependent)},
                  1,
                  20.0 / 3,
                  7.5},
        SlopeCase{"WithoutTimeIndependenceAHundredthPercentCounts",
                  {At(0, 0, kA), At(1, 5, kA, -0.01), At(3, 20, kA)},
                  1,
                  ((1 + 0.0001) * 5 + (1 - 0.0001) * 7.5) / 2,
                  7.5},
        SlopeCase{"BiasJustAboveAHundredthPercent",
                  {At(0, 0, kA | kTimeIndependent),
                   At(1, 5, kA | kTimeIndependent, -0.02),
                   At(3, 20, kA | kTimeIndependent)},
                  1,
                  ((1 + 0.0002) * 5 + (1 - 0.0002) * 7.5) / 2,
                  7.5},
        // Zero and user keys; velocities change nothing.
        SlopeCase{"ZeroKeysAreFlat",
                  {At(0, 0, kZero, 3, 4), At(1, 5, kZero), At(2, 1, kZero)},
                  0,
                  0,
                  0},
        SlopeCase{"VelocitiesChangeNothing",
                  {At(0, 0, kU | kVelocities, 2, -3), At(1, 5, kL)},
                  0,
                  2,
                  -3},
        // TCB keys, and what follows a TCB key. Key 1: si 4, so -6;
        // key 2: si -6, so 8 / 3.
        SlopeCase{"TcbOwnFormulas",
                  {At(0, 0, kU, 1, 2), Tcb(1, 4, -0.5, 0.75, -0.25),
                   Tcb(1.5, 1, 0.5, 0, 1), Tcb(3, 5, 0.2, -0.3, 0.4)},
                  1,
                  (1 + 0.5) * ((1 + 0.75) * (1 - 0.25) / 2 * 4 +
                               (1 - 0.75) * (1 + 0.25) / 2 * -6),
                  (1 - 0.5) * ((1 - 0) * (1 + 1) / 2 * -6 +
                               (1 + 0) * (1 - 1) / 2 * (8.0 / 3))},
        SlopeCase{"TcbFirstAndLastKeys",
                  {Tcb(0, 0, 0.25, -0.5, 0.5), Tcb(2, 6, 0.5, 0.5, -0.5)},
                  0,
                  (1 - 0.25) * (1 + 0.5) * (1 - 0.5) * 3,
                  (1 - 0.5) * (1 - 0.5) * (1 - 0.5) * 3},
        SlopeCase{"UserBreakAfterTcbTakesTheTcbKeysParameters",
                  {Tcb(0, 0, 0.25, -0.5, 0.5), At(1, 6, kUserBreak, 4, -3),
                   At(2, 2, kL)},
                  0,
                  (1 - 0.25) * (1 + 0.5) * (1 - 0.5) * 6,
                  (1 - 0.25) * ((1 + 0.5) * (1 + 0.5) / 2 * 6 +
                                (1 - 0.5) * (1 - 0.5) / 2 * -4)},
        SlopeCase{
            "AutoBreakAfterTcbTakesTheSlopeIn",
            {Tcb(0, 0, 0.25, -0.5, 0.5), At(1, 6, kAutoBreak), At(2, 2, kL)},
            0,
            (1 - 0.25) * (1 + 0.5) * (1 - 0.5) * 6,
            6},
        SlopeCase{
            "UserAfterTcbTakesItsRightSlope",
            {Tcb(0, 0, 0.25, -0.5, 0.5), At(1, 6, kU, 4, -3), At(2, 2, kL)},
            0,
            (1 - 0.25) * (1 + 0.5) * (1 - 0.5) * 6,
            4},
        SlopeCase{"AutoAfterTcbTakesItsBiasedRightSlope",
                  {Tcb(0, 0, 0.25, -0.5, 0.5), At(1, 6, kA, 50), At(2, 2, kL)},
                  0,
                  (1 - 0.25) * (1 + 0.5) * (1 - 0.5) * 6,
                  ((1 - 0.5) * 6 + (1 + 0.5) * -4) / 2},
        SlopeCase{"LinearAfterTcbTakesItsSegmentsSlope",
                  {Tcb(0, 0, 0.25, -0.5, 0.5), At(1, 6, kL), At(2, 2, kL)},
                  0,
                  (1 - 0.25) * (1 + 0.5) * (1 - 0.5) * 6,
                  -4},
        SlopeCase{"LastAutoAfterTcbTakesItsUnbiasedEndSlope",
                  {Tcb(0, 0, 0.25, -0.5, 0.5), At(1, 6, kA, -50)},
                  0,
                  (1 - 0.25) * (1 + 0.5) * (1 - 0.5) * 6,
                  6},
        SlopeCase{"LastUserAfterTcbIsFlat",
                  {Tcb(0, 0, 0.25, -0.5, 0.5), At(1, 6, kU, 4, -3)},
                  0,
                  (1 - 0.25) * (1 + 0.5) * (1 - 0.5) * 6,
                  0},
        // A linear key ending a cubic segment: after an auto key its auto
        // slope, with that key's time independence and left bias but not
        // its clamp; after a user key the stored slope; after a zero key 0.
        SlopeCase{"LinearAfterAutoTakesItsTimeIndependenceNotItsClamp",
                  {At(0, 0, kA | kTimeIndependent | kClamp), At(1, 5, kL),
                   At(3, 5, kL)},
                  0,
                  5,
                  5.0 / 3},
        SlopeCase{"LinearAfterAutoTakesItsLeftBias",
                  {At(0, 0, kA, 0, 50), At(1, 5, kL), At(3, 20, kL)},
                  0,
                  5,
                  ((1 + 0.5) * 5 + (1 - 0.5) * 7.5) / 2},
        SlopeCase{"LinearAfterUserTakesTheStoredSlope",
                  {At(0, 0, kU, 2, -3), At(1, 5, kL)},
                  0,
                  2,
                  -3},
        SlopeCase{"LinearAfterZeroIsFlat",
                  {At(0, 0, kZero, 2, -3), At(1, 5, kL)},
                  0,
                  0,
                  0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeySlopes, CurvesGiveTheValuesTheFbxSdkGaveThem) {
  // Two curves mixing every kind of key, and the values a converter built
  // on the FBX SDK (2019.2) baked from them at 60 frames per second (to
  // about 1e-6: its output is single precision).
  struct Probe {
    const char* name;
    std::vector<Key> keys;
    std::vector<std::pair<double, double>> values;  // seconds, value
  };
  const Probe probes[] = {
      {"tcb, user-break, biased auto, clamped, linear, clamp progressive",
       {Tcb(0, 0, 0.25, -0.5, 0.5), At(0.5, 6, kUserBreak, 4, -3),
        At(1.25, 2, kA, -700, 30), At(2, 2, kA | kClamp), At(2.5, 8, kL),
        At(3, 8, kA | kClamp),
        At(4, 3, kA | kTimeIndependent | kClampProgressive)},
       {{0.05, 0.398062},  {0.25, 2.820312},   {0.45, 5.472562},
        {0.65, 6.030080},  {0.85, 4.823253},   {1.05, 3.136285},
        {1.25, 2.000000},  {1.45, -17.503406}, {1.65, -13.796148},
        {1.85, -2.352000}, {2.05, 2.141000},   {2.25, 4.625000},
        {2.45, 7.589000},  {2.65, 8.000000},   {2.85, 8.000000},
        {3.05, 7.850938},  {3.25, 6.867187},   {3.45, 5.533437},
        {3.65, 4.209688},  {3.85, 3.255938}}},
      {"user then tcb",
       {At(0, 0, kU, 1, 2), Tcb(1, 4, -0.5, 0.75, -0.25),
        Tcb(1.5, 1, 0.5, 0, 1), Tcb(3, 5, 0.2, -0.3, 0.4)},
       {{0.05, 0.096168},
        {0.25, 1.200684},
        {0.45, 2.870824},
        {0.65, 4.325089},
        {0.85, 4.781981},
        {1.05, 4.032016},
        {1.25, 2.845703},
        {1.45, 1.216891},
        {1.65, 0.695084},
        {1.85, 0.691439},
        {2.05, 1.061227},
        {2.25, 1.709500},
        {2.45, 2.541311},
        {2.65, 3.461712},
        {2.85, 4.375756}}},
  };
  for (const Probe& probe : probes) {
    const auto reference =
        Load(OneModel({CurveSpec{probe.keys}}, 0, probe.keys.back().ticks));
    for (const auto& [seconds, value] : probe.values) {
      EXPECT_NEAR(value, PositionAt(reference, seconds * kSecond)[0], 5e-6)
          << probe.name << ", at " << seconds << " s";
    }
  }
}

// The unweighted cubic from v0 (slope m0) to v1 (slope m1) over `span`
// seconds at fraction s: the Hermite curve.
double Hermite(double v0, double m0, double v1, double m1, double span,
               double s) {
  return (2 * s * s * s - 3 * s * s + 1) * v0 +
         (s * s * s - 2 * s * s + s) * span * m0 +
         (-2 * s * s * s + 3 * s * s) * v1 + (s * s * s - s * s) * span * m1;
}

// An FBX 6.1 file of one curve whose cubic keys (written with user slopes
// 0) are rewritten, in order, with `letters`.
std::string FbxSix(const std::vector<Key>& keys,
                   const std::vector<std::string>& letters) {
  std::string text =
      fbx_test_file::Ascii6(OneModel({CurveSpec{keys}}, 0, keys.back().ticks));
  size_t at = 0;
  for (const std::string& replacement : letters) {
    at = text.find("U,s,0,0,n", at);
    EXPECT_NE(std::string::npos, at);
    if (at == std::string::npos) break;
    text.replace(at, 9, replacement);
  }
  return text;
}

TEST(FbxSixKeys, AutoKeysAreTimeIndependentAndClampProgressive) {
  // Keys 0, 1, 20 a second apart: flat at the ends, and the middle's
  // slope through its neighbours (10) shortened to three times the slope
  // in (1).
  using fbx_test_file::Cubic;
  const auto reference =
      Load(FbxSix({Cubic(0, 0, 0, 0), Cubic(Frames(24), 1, 0, 0),
                   Cubic(Frames(48), 20, 0, 0)},
                  {"U,a,n", "U,a,n", "U,a,n"}));
  for (double s : {0.25, 0.5, 0.75}) {
    EXPECT_NEAR(Hermite(0, 0, 1, 3, 1, s),
                PositionAt(reference, s * kSecond)[0], 1e-9);
    EXPECT_NEAR(Hermite(1, 3, 20, 0, 1, s),
                PositionAt(reference, (1 + s) * kSecond)[0], 1e-9);
  }
}

TEST(FbxSixKeys, TcbKeysCarryTensionContinuityAndBias) {
  // As the "TcbFirstAndLastKeys" slopes above, from "U,t" keys.
  using fbx_test_file::Cubic;
  const auto reference =
      Load(FbxSix({Cubic(0, 0, 0, 0), Cubic(Frames(48), 6, 0, 0)},
                  {"U,t,0.25,-0.5,0.5", "U,t,0.5,0.5,-0.5"}));
  const double right = (1 - 0.25) * (1 + 0.5) * (1 - 0.5) * 3;
  const double left = (1 - 0.5) * (1 - 0.5) * (1 - 0.5) * 3;
  for (double s : {0.25, 0.5, 0.75}) {
    EXPECT_NEAR(Hermite(0, right, 6, left, 2, s),
                PositionAt(reference, 2 * s * kSecond)[0], 1e-9);
  }
}

TEST(Curves, UnanimatedComponentsTakeTheCurveNodeDefault) {
  // X is keyed; Y and Z are not: they take "d|Y" and "d|Z".
  SceneSpec scene =
      OneModel({CurveSpec{{Linear(0, 1), Linear(Frames(24), 3)}}});
  scene.models[0].vectors["Lcl Translation"] = {9, 9, 9};
  scene.stacks[0].layers[0].nodes[0].defaults = {0, 4, -2};
  const auto p = PositionAt(Load(scene), 0.5 * kSecond);
  EXPECT_DOUBLE_EQ(2, p[0]);
  EXPECT_DOUBLE_EQ(4, p[1]);
  EXPECT_DOUBLE_EQ(-2, p[2]);
}

}  // namespace
}  // namespace fbx_reference_test
