// Key sampling and transform math: linear, step and cubic-spline
// interpolation, keys taken exactly, holding outside the keyed span,
// zero-length segments, shortest-path slerp, composition, rotations with
// scale removed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "host/base/transform_math.h"
#include "host/import/assimp/ticks.h"
#include "host/pose/key_sampling.h"
#include "test_support.h"

namespace kin::host {
namespace {

using testing::AxisAngle;
constexpr Interpolation kLinear = Interpolation::kLinear;

void ExpectQuatNear(const Quat& expected, const Quat& actual, double tol) {
  EXPECT_NEAR(expected.w, actual.w, tol);
  EXPECT_NEAR(expected.x, actual.x, tol);
  EXPECT_NEAR(expected.y, actual.y, tol);
  EXPECT_NEAR(expected.z, actual.z, tol);
}

TEST(VectorSampling, InterpolatesAndHoldsTheEndKeys) {
  const std::vector<VectorKey> keys = {{1, {0, 0, 0}}, {3, {4, -2, 8}}};
  struct Case {
    double time;
    double x;
  } cases[] = {{-5, 0}, {0, 0}, {1, 0}, {1.5, 1}, {2, 2}, {3, 4}, {99, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    const Vec3 v = SampleVector(keys, kLinear, c.time, {7, 7, 7});
    EXPECT_DOUBLE_EQ(c.x, v.x);
    EXPECT_DOUBLE_EQ(-c.x / 2, v.y);
    EXPECT_DOUBLE_EQ(c.x * 2, v.z);
  }
}

TEST(VectorSampling, NoKeysGiveTheRestValue) {
  const Vec3 v = SampleVector({}, kLinear, 1.0, {1, 2, 3});
  EXPECT_EQ(1, v.x);
  EXPECT_EQ(2, v.y);
  EXPECT_EQ(3, v.z);
}

TEST(VectorSampling, ZeroLengthSegmentIsAStepToTheLaterKey) {
  // Two keys at t = 1: a jump from 10 to 20, then on to 30 at t = 2.
  const std::vector<VectorKey> keys = {
      {0, {0, 0, 0}}, {1, {10, 0, 0}}, {1, {20, 0, 0}}, {2, {30, 0, 0}}};
  EXPECT_DOUBLE_EQ(5, SampleVector(keys, kLinear, 0.5, {}).x);
  EXPECT_DOUBLE_EQ(20, SampleVector(keys, kLinear, 1.0, {}).x);
  EXPECT_DOUBLE_EQ(25, SampleVector(keys, kLinear, 1.5, {}).x);
  for (double t : {0.999999, 1.0, 1.000001}) {
    EXPECT_TRUE(std::isfinite(SampleVector(keys, kLinear, t, {}).x)) << t;
  }
}

TEST(VectorSampling, SingleKeyHoldsEverywhere) {
  const std::vector<VectorKey> keys = {{2, {3, 0, 0}}};
  for (double t : {-1.0, 2.0, 5.0}) {
    EXPECT_DOUBLE_EQ(3, SampleVector(keys, kLinear, t, {}).x) << t;
  }
}

TEST(PrepareKeys, SortsByTimeKeepingTiesAndDropsNonFiniteKeys) {
  const double nan = std::nan("");
  std::vector<VectorKey> keys = {{2, {2, 0, 0}},   {nan, {9, 0, 0}},
                                 {1, {1, 0, 0}},   {2, {3, 0, 0}},
                                 {0, {nan, 0, 0}}, {INFINITY, {0, 0, 0}}};
  EXPECT_EQ(3, PrepareKeys(&keys));
  ASSERT_EQ(3u, keys.size());
  EXPECT_EQ(1, keys[0].value.x);
  EXPECT_EQ(2, keys[1].value.x);  // the tie keeps file order
  EXPECT_EQ(3, keys[2].value.x);
}

TEST(PrepareKeys, TangentsFollowTheirKeysThroughDroppingAndSorting) {
  // Keys out of order, with ties and a key whose tangent is not finite;
  // each key's value and tangents carry its number n (value n, in-tangent
  // 10 n, out-tangent 100 n).
  const double nan = std::nan("");
  struct Case {
    std::vector<double> times;
    std::vector<int> kept;  // the numbers of the keys kept, in order
  };
  const Case cases[] = {
      {{0, 1, 2, 3}, {0, 1, 2, 3}},  // in order: nothing moves
      {{2, 1, 2, 0}, {3, 1, 0, 2}},  // ties keep the file's order
      {{1, 1, 1, 1}, {0, 1, 2, 3}},  // all at one time
      {{3, nan, 1, 3}, {2, 0, 3}},   // a time that is not finite
  };
  for (const Case& c : cases) {
    std::vector<VectorKey> keys;
    std::vector<VectorTangents> tangents;
    for (size_t n = 0; n < c.times.size(); ++n) {
      const double v = static_cast<double>(n);
      keys.push_back({c.times[n], {v, 0, 0}});
      tangents.push_back({{10 * v, 0, 0}, {100 * v, 0, 0}});
    }
    // One more key at the start whose out-tangent is not finite.
    keys.insert(keys.begin(), VectorKey{0, {-1, 0, 0}});
    tangents.insert(tangents.begin(), VectorTangents{{0, 0, 0}, {0, nan, 0}});
    EXPECT_FALSE(KeysPrepared(keys, &tangents));
    const int dropped = PrepareKeys(&keys, &tangents);
    EXPECT_EQ(static_cast<int>(c.times.size() + 1 - c.kept.size()), dropped);
    ASSERT_EQ(c.kept.size(), keys.size());
    ASSERT_EQ(c.kept.size(), tangents.size());
    for (size_t i = 0; i < keys.size(); ++i) {
      const double n = c.kept[i];
      EXPECT_EQ(n, keys[i].value.x) << i;
      EXPECT_EQ(10 * n, tangents[i].in.x) << i;
      EXPECT_EQ(100 * n, tangents[i].out.x) << i;
    }
    EXPECT_TRUE(KeysPrepared(keys, &tangents));
  }
}

TEST(PrepareKeys, CubicKeysWithoutTangentsTakeZeroOnesAndRotationsAreMadeUnit) {
  std::vector<RotationKey> keys = {{1, {2, 0, 0, 0}}, {0, Quat{}}};
  std::vector<RotationTangents> tangents = {{Quat{}, Quat{}}};  // one short
  EXPECT_FALSE(KeysPrepared(keys, &tangents));
  EXPECT_EQ(0, PrepareKeys(&keys, &tangents));
  ASSERT_EQ(2u, tangents.size());
  EXPECT_EQ(0.0, tangents[0].in.w);  // the key that had none, now first
  EXPECT_EQ(1.0, tangents[1].in.w);
  EXPECT_EQ(1.0, keys[1].value.w);  // brought to unit length
  EXPECT_TRUE(KeysPrepared(keys, &tangents));
  EXPECT_TRUE(KeysPrepared(keys));
}

TEST(RotationSampling, SlerpTakesTheShortPathAcrossHemispheres) {
  // The same 90 degree turn about Z, stored with w < 0: halfway must be a
  // 45 degree turn, not a 135 degree one the long way round.
  const Quat turn = AxisAngle(0, 0, 1, 90);
  const Quat negated{-turn.w, -turn.x, -turn.y, -turn.z};
  const std::vector<RotationKey> keys = {{0, Quat{}}, {1, negated}};
  const Quat half = SampleRotation(keys, kLinear, 0.5, {});
  ExpectQuatNear(AxisAngle(0, 0, 1, 45), half, 1e-9);
}

TEST(RotationSampling, SlerpKeepsConstantAngularSpeedAndUnitLength) {
  // Keys not normalised (scaled by 3): the result is unit length all along.
  const Quat end = AxisAngle(1, 0, 0, 160);
  const std::vector<RotationKey> keys = {
      {0, {3, 0, 0, 0}}, {4, {3 * end.w, 3 * end.x, 3 * end.y, 3 * end.z}}};
  std::vector<RotationKey> prepared = keys;
  PrepareKeys(&prepared);
  for (double t : {0.0, 1.0, 2.0, 3.0, 4.0}) {
    SCOPED_TRACE(t);
    const Quat q = SampleRotation(prepared, kLinear, t, {});
    EXPECT_NEAR(1, q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z, 1e-12);
    ExpectQuatNear(AxisAngle(1, 0, 0, 40 * t), q, 1e-9);
  }
}

TEST(RotationSampling, HoldsTheEndKeysAndUsesRestWithoutKeys) {
  const Quat a = AxisAngle(0, 1, 0, 30);
  const Quat b = AxisAngle(0, 1, 0, 60);
  const std::vector<RotationKey> keys = {{1, a}, {2, b}};
  ExpectQuatNear(a, SampleRotation(keys, kLinear, -3, {}), 1e-12);
  ExpectQuatNear(b, SampleRotation(keys, kLinear, 10, {}), 1e-12);
  ExpectQuatNear(b, SampleRotation({}, kLinear, 0, b), 1e-12);
}

TEST(StepSampling, HoldsTheEarlierKeyUntilTheNext) {
  const std::vector<VectorKey> keys = {{0, {1, 0, 0}}, {1, {5, 0, 0}}};
  const Quat a = AxisAngle(0, 0, 1, 10);
  const Quat b = AxisAngle(0, 0, 1, 80);
  const std::vector<RotationKey> turns = {{0, a}, {1, b}};
  for (double t : {0.0, 0.25, 0.999}) {
    EXPECT_EQ(1, SampleVector(keys, Interpolation::kStep, t, {}).x) << t;
    ExpectQuatNear(a, SampleRotation(turns, Interpolation::kStep, t, {}), 0);
  }
  EXPECT_EQ(5, SampleVector(keys, Interpolation::kStep, 1, {}).x);
  ExpectQuatNear(b, SampleRotation(turns, Interpolation::kStep, 3, {}), 0);
}

TEST(CubicSplineSampling, FollowsTheHermiteSplineWithScaledTangents) {
  // From 0 to 1 over two seconds, out-tangent 3/s at the first key and
  // in-tangent -1/s at the second. With the tangents scaled by the 2 s
  // interval, p(s) = (2s^3 - 3s^2 + 1)*0 + (s^3 - 2s^2 + s)*6
  //               + (-2s^3 + 3s^2)*1 + (s^3 - s^2)*(-2).
  const std::vector<VectorKey> keys = {{1, {0, 0, 0}}, {3, {1, 0, 0}}};
  const std::vector<VectorTangents> tangents = {{{9, 9, 9}, {3, 0, 0}},
                                                {{-1, 0, 0}, {9, 9, 9}}};
  for (double s : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    const double expected = (s * s * s - 2 * s * s + s) * 6 +
                            (-2 * s * s * s + 3 * s * s) +
                            (s * s * s - s * s) * -2;
    EXPECT_NEAR(
        expected,
        SampleVector(keys, tangents, Interpolation::kCubicSpline, 1 + 2 * s, {})
            .x,
        1e-12)
        << s;
  }
  // Rotations: the same spline on each component, then normalised.
  const Quat a = AxisAngle(0, 0, 1, 0);
  const Quat b = AxisAngle(0, 0, 1, 90);
  const std::vector<RotationKey> turns = {{0, a}, {1, b}};
  const std::vector<RotationTangents> flat = {{Quat{}, {0, 0, 0, 0}},
                                              {{0, 0, 0, 0}, Quat{}}};
  const Quat half =
      SampleRotation(turns, flat, Interpolation::kCubicSpline, 0.5, {});
  const Quat blend{(a.w + b.w) / 2, 0, 0, (a.z + b.z) / 2};
  ExpectQuatNear(Normalized(blend), half, 1e-12);
}

TEST(KeySampling, ATimeWithinTheToleranceTakesTheKeyExactly) {
  // Keys stored as float32 seconds: 1/30 s is not exact, and a frame at
  // 1/30 s must still get the key itself, not a blend next to it.
  const float stored = 1.0f / 30;
  const Vec3 value{0.1f, 0.2f, 0.3f};
  const Quat turn{0.70710677f, 0.0f, 0.70710677f, 0.0f};
  const std::vector<VectorKey> keys = {{0, {}}, {stored, value}, {1, {}}};
  const std::vector<RotationKey> turns = {{0, {}}, {stored, turn}, {1, {}}};
  const double tolerance = 0.001 / 30;
  for (Interpolation mode :
       {kLinear, Interpolation::kStep, Interpolation::kCubicSpline}) {
    const Vec3 v = SampleVector(keys, mode, 1.0 / 30, {}, tolerance);
    EXPECT_EQ(value.x, v.x);
    EXPECT_EQ(value.z, v.z);
    const Quat q = SampleRotation(turns, mode, 1.0 / 30, {}, tolerance);
    EXPECT_EQ(turn.w, q.w);
    EXPECT_EQ(turn.y, q.y);
  }
  // Without the tolerance the same time falls between keys.
  EXPECT_NE(value.x, SampleVector(keys, kLinear, 1.0 / 30, {}, 0).x);
}

// Keys with uneven gaps, two at one time (a step) and a long hold.
std::vector<VectorKey> UnevenKeys() {
  std::vector<VectorKey> keys;
  double time = -1;
  for (int i = 0; i < 40; ++i) {
    keys.push_back({time, {std::sin(i * 0.7), i * 0.5, -i * 0.25}});
    if (i != 10) time += i == 20 ? 3.0 : 0.01 * (1 + i % 4);
  }
  return keys;
}

// Sample times in order, backwards, repeated, jumping, outside the keys,
// on keys and within a tolerance of them, and not a number.
std::vector<double> AwkwardTimes(const std::vector<VectorKey>& keys) {
  std::vector<double> times;
  for (double t = -2; t < 4; t += 0.0037) times.push_back(t);
  for (double t = 4; t > -2; t -= 0.011) times.push_back(t);
  for (const VectorKey& key : keys) {
    times.push_back(key.time);
    times.push_back(key.time);
    times.push_back(key.time + 1e-4);
    times.push_back(key.time - 1e-4);
  }
  for (int i = 0; i < 200; ++i) times.push_back(-2 + (i * 37 % 101) * 0.06);
  times.push_back(std::nan(""));
  times.push_back(0.5);
  return times;
}

bool SameBits(const Vec3& a, const Vec3& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}
bool SameBits(const Quat& a, const Quat& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(KeyCursor, SamplingWithACursorGivesWhatASearchGives) {
  const std::vector<VectorKey> keys = UnevenKeys();
  std::vector<RotationKey> turns;
  std::vector<VectorTangents> tangents;
  for (const VectorKey& key : keys) {
    turns.push_back({key.time, Normalized({1, key.value.x, key.value.y, 0.1})});
    tangents.push_back({{1, 2, 3}, {-1, 0.5, 2}});
  }
  for (const Interpolation mode :
       {kLinear, Interpolation::kStep, Interpolation::kCubicSpline}) {
    for (const double tolerance : {0.0, 0.002}) {
      KeyCursor vectorCursor;
      KeyCursor rotationCursor;
      for (const double t : AwkwardTimes(keys)) {
        SCOPED_TRACE(::testing::Message()
                     << "mode " << static_cast<int>(mode) << ", tolerance "
                     << tolerance << ", time " << t);
        const Vec3 searched =
            SampleVector(keys, tangents, mode, t, {}, tolerance);
        const Vec3 found =
            SampleVector(keys, tangents, mode, t, {}, tolerance, &vectorCursor);
        ASSERT_TRUE(SameBits(searched, found));
        const Quat turned = SampleRotation(turns, {}, mode, t, {}, tolerance);
        ASSERT_TRUE(
            SameBits(turned, SampleRotation(turns, {}, mode, t, {}, tolerance,
                                            &rotationCursor)));
      }
    }
  }
}

TEST(KeyCursor, ACursorFromAnotherListOrOutOfRangeIsOnlyAHint) {
  const std::vector<VectorKey> keys = UnevenKeys();
  for (const int64_t start : {int64_t{-5}, int64_t{0}, int64_t{17}, int64_t{39},
                              int64_t{40}, int64_t{1000}}) {
    for (const double t : {-3.0, -1.0, 0.0, 0.3, 2.5, 9.0}) {
      KeyCursor cursor{start};
      EXPECT_TRUE(SameBits(SampleVector(keys, kLinear, t, {}),
                           SampleVector(keys, {}, kLinear, t, {}, 0, &cursor)))
          << start << " " << t;
    }
  }
}

// Rows at a rate that drifts against the frames asked for (as a Frame Time
// written with few decimals does).
class EvenRows final : public KeyRows {
 public:
  EvenRows() : KeyRows(5000, 120.0005, 1) {}
  Result<std::unique_ptr<KeyRowReader>> Open() const override {
    return InvalidInput("not read");
  }
};

TEST(KeyCursor, PlacesAmongRowsAsASearchDoes) {
  const EvenRows rows;
  KeyCursor cursor;
  const auto same = [](const KeyPlace& a, const KeyPlace& b) {
    return a.from == b.from && a.to == b.to && a.between == b.between &&
           SameBits(Vec3{a.blend, a.span, 0}, Vec3{b.blend, b.span, 0});
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (int frame = -2; frame < 5200; frame += pass == 0 ? 1 : 7) {
      const double t = frame / (pass == 0 ? 120.0 : 30.0);
      for (const double tolerance : {0.0, 0.001 / 120}) {
        ASSERT_TRUE(same(PlaceAmongRows(rows, t, tolerance),
                         PlaceAmongRows(rows, t, tolerance, &cursor)))
            << frame;
      }
    }
  }
}

TEST(TransformMath, SlerpUnitIsSlerpOfTheNormalisedEnds) {
  const Quat a = {0.9, 0.1, -0.3, 0.2};  // not of unit length
  for (const Quat& b : {Quat{0.8, 0.2, -0.3, 0.25}, Quat{-0.1, 0.7, 0.7, 0.1},
                        Quat{-0.9, -0.1, 0.3, -0.2}, Quat{0, 0, 0, 0}}) {
    for (const double t : {0.0, 0.25, 0.5, 0.999, 1.0}) {
      EXPECT_TRUE(
          SameBits(Slerp(a, b, t), SlerpUnit(Normalized(a), Normalized(b), t)))
          << t;
    }
  }
}

TEST(TransformMath, DecomposeUndoesFromTrs) {
  const Vec3 position{1, -2, 3};
  const Quat rotation = AxisAngle(0.6, 0, 0.8, 123);
  const Vec3 scale{2, 0.5, 3};
  Vec3 p, s;
  Quat q;
  Decompose(FromTrs(position, rotation, scale), &p, &q, &s);
  EXPECT_NEAR(1, p.x, 1e-12);
  EXPECT_NEAR(-2, p.y, 1e-12);
  EXPECT_NEAR(3, p.z, 1e-12);
  EXPECT_NEAR(2, s.x, 1e-12);
  EXPECT_NEAR(0.5, s.y, 1e-12);
  EXPECT_NEAR(3, s.z, 1e-12);
  if (q.w * rotation.w < 0) q = {-q.w, -q.x, -q.y, -q.z};
  ExpectQuatNear(rotation, q, 1e-12);
}

TEST(TransformMath, ComposeAppliesTheRightOperandFirst) {
  // A parent turned 90 degrees about Z and moved by (1, 0, 0); a child one
  // unit along its parent's x axis ends up at (1, 1, 0).
  const Affine parent = FromTrs({1, 0, 0}, AxisAngle(0, 0, 1, 90), {1, 1, 1});
  const Affine child = FromTrs({1, 0, 0}, Quat{}, {1, 1, 1});
  Vec3 p, s;
  Quat q;
  Decompose(Compose(parent, child), &p, &q, &s);
  EXPECT_NEAR(1, p.x, 1e-12);
  EXPECT_NEAR(1, p.y, 1e-12);
  EXPECT_NEAR(0, p.z, 1e-12);
  ExpectQuatNear(AxisAngle(0, 0, 1, 90), q, 1e-12);
  const Vec3 r = Rotate(AxisAngle(0, 0, 1, 90), {1, 0, 0});
  EXPECT_NEAR(0, r.x, 1e-12);
  EXPECT_NEAR(1, r.y, 1e-12);
}

TEST(TransformMath, RotationOfRemovesAnyScaleAndUndoesMirroring) {
  const Quat turn = AxisAngle(0.6, 0, 0.8, 123);
  struct Case {
    Vec3 scale;
    bool mirrored;
  } cases[] = {{{1, 1, 1}, false},
               {{100, 100, 100}, false},
               {{2, 0.5, 3}, false},
               {{-1, -1, -1}, true},
               {{-2, 3, 1}, true}};
  for (const Case& c : cases) {
    bool mirrored = !c.mirrored;
    Quat q = RotationOf(FromTrs({1, 2, 3}, turn, c.scale), &mirrored);
    EXPECT_EQ(c.mirrored, mirrored);
    if (c.mirrored) continue;  // checked below
    if (q.w * turn.w < 0) q = {-q.w, -q.x, -q.y, -q.z};
    ExpectQuatNear(turn, q, 1e-12);
  }
  // A uniform mirror is the rotation with all three axes negated.
  Quat q = RotationOf(FromTrs({}, turn, {-1, -1, -1}));
  if (q.w * turn.w < 0) q = {-q.w, -q.x, -q.y, -q.z};
  ExpectQuatNear(turn, q, 1e-12);
  // Shear from a non-uniform parent scale over a turned child: the rotation
  // is the orthogonal factor, a rotation still.
  const Affine sheared =
      Compose(FromTrs({}, Quat{}, {1, 4, 1}), FromTrs({}, turn, {1, 1, 1}));
  const Quat polar = RotationOf(sheared);
  EXPECT_NEAR(1,
              polar.w * polar.w + polar.x * polar.x + polar.y * polar.y +
                  polar.z * polar.z,
              1e-12);
}

TEST(TransformMath, DegenerateInputGivesIdentityNotNan) {
  const Quat zero = Normalized({0, 0, 0, 0});
  EXPECT_EQ(1, zero.w);
  const Quat nan = Normalized({std::nan(""), 0, 0, 0});
  EXPECT_EQ(1, nan.w);
  Vec3 p, s;
  Quat q;
  Decompose(FromTrs({}, Quat{}, {0, 0, 0}), &p, &q, &s);
  EXPECT_EQ(1, q.w);
}

TEST(TickRate, ZeroOrBrokenRatesMeanTwentyFiveWithAWarning) {
  std::vector<std::string> warnings;
  EXPECT_EQ(1000, EffectiveTickRate(1000, "a", &warnings));
  EXPECT_TRUE(warnings.empty());
  for (double rate : {0.0, -5.0, std::nan(""), double{INFINITY}}) {
    EXPECT_EQ(25, EffectiveTickRate(rate, "walk", &warnings)) << rate;
  }
  ASSERT_EQ(4u, warnings.size());
  EXPECT_NE(std::string::npos, warnings[0].find("'walk'"));
  EXPECT_NE(std::string::npos, warnings[0].find("25"));
}

}  // namespace
}  // namespace kin::host
