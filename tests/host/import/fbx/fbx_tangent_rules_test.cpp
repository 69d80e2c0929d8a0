// The slopes of an FBX curve's cubic segments, for every tangent mode and
// every pairing of modes across a segment, as the applications that write
// FBX evaluate them. Each case is a curve on one timeline and the slope
// leaving and arriving at each key, worked out here in closed form from the
// keys' times and values:
//
//   value  10 +      *
//          5  +              *
//          4  +          *
//          0  *-----------------------*    (a case's own values differ)
//             t0    t1   t2     t3   t4
//
// s_in(k) and s_out(k) are the slopes of the straight lines into key k and
// out of it. The same rules are also held against the converter built on
// the FBX vendor's SDK by the referee tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fbx_test_scene.h"

namespace kin::host::fbx_test {
namespace {

SourceScene ImportedScene(const std::vector<Key>& keys) {
  return MustImport(OneCurveFile(Curve(911, keys)), Encoding::kBinary7500);
}

ScalarCurve Imported(const std::vector<Key>& keys) {
  const SourceScene scene = ImportedScene(keys);
  if (scene.animations.size() != 1) return {};
  const PropertyCurves* curves =
      CurvesOf(scene, scene.animations[0], 1, "Lcl Translation");
  if (curves == nullptr || !curves->curves[0]) return {};
  return *curves->curves[0];
}

// One key: time (s), value, flags, the first two data words, and for TCB
// keys the third (the bias), else the weights (in 1/9999).
struct K {
  double t;
  float v;
  int32_t flags;
  float d0 = 0;
  float d1 = 0;
  float d2 = 0;
  uint16_t rightWeight = 3333;
  uint16_t nextLeftWeight = 3333;
};

std::vector<Key> Keys(const std::vector<K>& ks) {
  std::vector<Key> keys;
  for (const K& k : ks) {
    Key key;
    key.ticks = std::llround(k.t * static_cast<double>(kSecond));
    key.value = k.v;
    key.flags = k.flags;
    key.data0 = k.d0;
    key.data1 = k.d1;
    if (k.flags & 0x200) {
      key.thirdIsNumber = true;
      key.data2 = k.d2;
    }
    key.rightWeight = k.rightWeight;
    key.nextLeftWeight = k.nextLeftWeight;
    keys.push_back(key);
  }
  return keys;
}

double In(const std::vector<K>& k, size_t i) {
  return (k[i].v - k[i - 1].v) / (k[i].t - k[i - 1].t);
}
double Out(const std::vector<K>& k, size_t i) {
  return (k[i + 1].v - k[i].v) / (k[i + 1].t - k[i].t);
}
double Through(const std::vector<K>& k, size_t i) {
  return (k[i + 1].v - k[i - 1].v) / (k[i + 1].t - k[i - 1].t);
}
// An auto slope at an inner key with bias b (a fraction, not percent).
double Biased(const std::vector<K>& k, size_t i, double b) {
  return ((1 + b) * In(k, i) + (1 - b) * Out(k, i)) / 2;
}

// The slopes leaving key k and arriving at key k + 1, for every segment.
struct Slopes {
  double right;
  double nextLeft;
};

// The slope of the handle at (`time`, `value`) of the key at (`keyTime`,
// `keyValue`); 0 for a handle on the key (a constant segment).
double HandleSlope(double keyTime, double keyValue, double time, double value) {
  if (time == keyTime) {
    EXPECT_EQ(keyValue, value) << "a handle on its key, off its value";
    return 0;
  }
  return (value - keyValue) / (time - keyTime);
}

void ExpectSlopes(const ScalarCurve& curve, const std::vector<Slopes>& slopes) {
  ASSERT_EQ(slopes.size() + 1, curve.keys.size());
  for (size_t k = 0; k < slopes.size(); ++k) {
    SCOPED_TRACE("segment " + std::to_string(k));
    const CurveKey& a = curve.keys[k];
    const CurveKey& b = curve.keys[k + 1];
    const auto near = [](double expected) {
      return 1e-6 * std::max(1.0, std::fabs(expected));
    };
    EXPECT_NEAR(slopes[k].right,
                HandleSlope(a.time, a.value, a.rightTime, a.rightValue),
                near(slopes[k].right))
        << "right slope";
    EXPECT_NEAR(slopes[k].nextLeft,
                HandleSlope(b.time, b.value, b.leftTime, b.leftValue),
                near(slopes[k].nextLeft))
        << "left slope";
  }
}

struct Case {
  const char* name;
  std::vector<K> keys;
  // The expected slopes, from the keys.
  std::vector<Slopes> (*expected)(const std::vector<K>&);
};

constexpr int32_t kAuto = kCubicAuto;
constexpr int32_t kAutoTi = kCubicAuto | kTimeIndependent;

const Case kCases[] = {
    {"auto: the mean of the slopes in and out; at the ends the one slope",
     {{0, 0, kAuto},
      {1, 10, kAuto},
      {3, 4, kAuto},
      {4, 4, kAuto},
      {6, 8, kAuto}},
     [](const std::vector<K>& k) -> std::vector<Slopes> {
       const double m1 = (In(k, 1) + Out(k, 1)) / 2,
                    m2 = (In(k, 2) + Out(k, 2)) / 2,
                    m3 = (In(k, 3) + Out(k, 3)) / 2;
       return {{Out(k, 0), m1}, {m1, m2}, {m2, m3}, {m3, In(k, 4)}};
     }},
    {"time-independent auto: the line through both neighbours",
     {{0, 0, kAutoTi}, {1, 10, kAutoTi}, {3, 4, kAutoTi}, {6, 8, kAutoTi}},
     [](const std::vector<K>& k) -> std::vector<Slopes> {
       return {{Out(k, 0), Through(k, 1)},
               {Through(k, 1), Through(k, 2)},
               {Through(k, 2), In(k, 3)}};
     }},
    {"clamp: flat beside an equal key, unless the segment from it is straight",
     {{0, 4, kLinear},
      {1, 4, kAuto | kClamp},
      {2, 10, kAuto | kClamp},
      {3, 10, kAuto | kClamp},
      {5, 0, kAuto | kClamp}},
     [](const std::vector<K>& k) -> std::vector<Slopes> {
       // Key 1 follows a straight segment: its equal neighbour does not
       // clamp it. Keys 2 and 3 are equal across a cubic segment.
       const double m1 = (In(k, 1) + Out(k, 1)) / 2;
       return {{0, 0}, {m1, 0}, {0, 0}, {0, In(k, 4)}};
     }},
    {"clamp progressive needs the time-independent flag, and judges "
     "overshoot by handles a third along whatever the weights",
     {{0, 0, kAutoTi | kClampProgressive},
      {1, 2, kAutoTi | kClampProgressive | kWeightedRight | kWeightedNextLeft,
       0, 0, 0, 999, 8999},
      {2, 10, kAutoTi | kClampProgressive},
      {3, 11, kAutoTi | kClampProgressive},
      {4, 20, kAuto | kClampProgressive},
      {5, 15, kAutoTi | kClampProgressive}},
     [](const std::vector<K>& k) -> std::vector<Slopes> {
       // Key 1: the line through its neighbours (5); key 2: cut to 3, where
       // a handle a third along would reach the next key's value; key 3: 3
       // likewise; key 4 (no time-independence): plain auto.
       const double m4 = (In(k, 4) + Out(k, 4)) / 2;
       return {{0, 5}, {5, 3}, {3, 3}, {3, m4}, {m4, 0}};
     }},
    {"an auto bias leans toward the slope in (positive) or out",
     {{0, 0, kAuto, 0, 50},
      {1, 10, kAuto, -50, 100},
      {1.5, 5, kAuto, 20, 0},
      {3, 8, kAuto}},
     [](const std::vector<K>& k) -> std::vector<Slopes> {
       // Right biases are stored negated, left ones come from the key
       // before's second word.
       return {{Out(k, 0), Biased(k, 1, 0.5)},
               {Biased(k, 1, 0.5), Biased(k, 2, 1)},
               {Biased(k, 2, -0.2), In(k, 3)}};
     }},
    {"a time-independent key ignores a bias of 0.01% or less",
     {{0, 0, kAutoTi},
      {1, 10, kAutoTi, -0.005f, 0},
      {3, 4, kAutoTi, -2, 0},
      {4, 4, kAutoTi}},
     [](const std::vector<K>& k) -> std::vector<Slopes> {
       return {{Out(k, 0), Through(k, 1)},
               {Through(k, 1), Through(k, 2)},
               {Biased(k, 2, 0.02), In(k, 3)}};
     }},
    {"past 500% a bias adds 40 times the square of its excess; at the ends "
     "only that",
     {{0, 0, kAuto, -600, 0},
      {1, 10, kAuto, -600, 0},
      {2, 12, kAuto, 650, 0},
      {3, 11, kAuto, 0, -520},
      {4, 11, kAuto}},
     [](const std::vector<K>& k) -> std::vector<Slopes> {
       // Key 1: s_in 10 > s_out 2, bias +6: +40. Key 2: s_in 2 > s_out -1,
       // bias -6.5: -90. Key 0 (an end, bias +6): -40. Key 4 (an end, bias
       // -5.2): +1.6.
       return {{Out(k, 0) - 40, Biased(k, 1, 0)},
               {Biased(k, 1, 6) + 40, Biased(k, 2, 0)},
               {Biased(k, 2, -6.5) - 90, Biased(k, 3, 0)},
               {Biased(k, 3, 0), In(k, 4) + 1.6}};
     }},
    {"TCB: Kochanek-Bartels inside; tension, continuity and bias at the ends",
     {{0, 0, kCubicTcb, 0.5f, 0.25f, -0.5f},
      {1, 10, kCubicTcb, -0.5f, 0.5f, 0.75f},
      {3, 4, kCubicTcb, 0.25f, -0.5f, 0.5f}},
     [](const std::vector<K>& k) -> std::vector<Slopes> {
       const double in = In(k, 1), out = Out(k, 1);
       const double t = -0.5, c = 0.5, b = 0.75;
       return {{0.5 * 0.75 * 1.5 * Out(k, 0),
                (1 - t) *
                    ((1 - c) * (1 + b) / 2 * in + (1 + c) * (1 - b) / 2 * out)},
               {(1 - t) *
                    ((1 + c) * (1 + b) / 2 * in + (1 - c) * (1 - b) / 2 * out),
                0.75 * 1.5 * 1.5 * In(k, 2)}};
     }},
    {"user slopes; the left one from the key before, also into an auto key",
     {{0, 0, kCubicUser, 3, 7},
      {1, 10, kCubicUser | kTangentBreak, -2, 30},
      {2, 4, kAuto},
      {3, 6, kCubicUser, 1, 0}},
     [](const std::vector<K>& k) -> std::vector<Slopes> {
       // Into the auto key, the user key's second word is its bias.
       return {{3, 7}, {-2, Biased(k, 2, 0.3)}, {Biased(k, 2, 0), 0}};
     }},
    {"after a TCB key: a break key takes the TCB key's formula, a user key "
     "its own right slope, an auto break key the slope in",
     {{0, 0, kCubicTcb, 0.5f, -0.5f, 0.25f},
      {1, 10, kCubicUser | kTangentBreak, 4, 9},
      {2, 5, kCubicTcb, 0, 0, 0},
      {3, 8, kCubicUser, 6, 9},
      {4, 2, kCubicTcb, 0, 0, 0},
      {5, 3, kAuto | kTangentBreak, 0, 0},
      {6, 9, kLinear}},
     [](const std::vector<K>& k) -> std::vector<Slopes> {
       const double t = 0.5, c = -0.5, b = 0.25;
       const double kb = (1 - t) * ((1 - c) * (1 + b) / 2 * In(k, 1) +
                                    (1 + c) * (1 - b) / 2 * Out(k, 1));
       return {{(1 - t) * (1 - c) * (1 - b) * Out(k, 0), kb},
               {4, (In(k, 2) + Out(k, 2)) / 2},
               {(In(k, 2) + Out(k, 2)) / 2, 6},
               {6, (In(k, 4) + Out(k, 4)) / 2},
               {(In(k, 4) + Out(k, 4)) / 2, In(k, 5)},
               {Biased(k, 5, 0), Out(k, 5)}};
     }},
    {"a straight or constant key ends a cubic segment as the key before "
     "has it: auto with its flags but clamp, or the user's left slope",
     {{0, 0, kAutoTi | kClamp},
      {1, 0, kLinear},
      {2, 6, kCubicUser, 2, 5},
      {3, 1, kConstant},
      {4, 3, kAutoTi | kClampProgressive, 0, 0},
      {5, 7, kConstant},
      {6, 5, kLinear}},
     [](const std::vector<K>& k) -> std::vector<Slopes> {
       // Key 1 equals key 0 but is not clamped; it is time-independent.
       // Key 4 (time-independent, clamped progressively): the line through
       // its neighbours, 3; key 5, an extremum after it, is flat.
       return {{0, Through(k, 1)},
               {Out(k, 1), Out(k, 1)},
               {2, 5},
               {0, 0},
               {3, 0},
               {0, 0}};
     }},
    {"cubic keys of no tangent mode, or break alone, are flat; a user key "
     "after one still takes its second word",
     {{0, 0, 0x8, 3, 4}, {1, 10, 0x808, 5, 6}, {2, 4, kCubicUser}},
     [](const std::vector<K>&) -> std::vector<Slopes> {
       return {{0, 0}, {0, 6}};
     }},
};

class FbxTangentRules : public ::testing::TestWithParam<Case> {};

TEST_P(FbxTangentRules, SlopesLeavingAndArrivingAtEveryKey) {
  const Case& c = GetParam();
  ExpectSlopes(Imported(Keys(c.keys)), c.expected(c.keys));
}

INSTANTIATE_TEST_SUITE_P(Cases, FbxTangentRules, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return "case" + std::to_string(info.index);
                         });

TEST(FbxTangents, VelocitiesChangeNothing) {
  // Split tangents with velocities on both sides: the same curve as
  // without them.
  std::vector<Key> plain = Keys({{0, 0, kCubicUser | kTangentBreak, 20, -5},
                                 {1, 10, kAuto, 0, 0},
                                 {2, 4, kCubicUser, 0, 0}});
  std::vector<Key> fast = plain;
  for (Key& key : fast) {
    key.flags |= kVelocities;
    key.fourth = 0x0bb7f448;  // 0.3 right, -0.3 next left
  }
  const ScalarCurve a = Imported(plain), b = Imported(fast);
  ASSERT_EQ(a.keys.size(), b.keys.size());
  for (size_t k = 0; k < a.keys.size(); ++k) {
    EXPECT_EQ(a.keys[k].leftValue, b.keys[k].leftValue) << k;
    EXPECT_EQ(a.keys[k].rightValue, b.keys[k].rightValue) << k;
    EXPECT_EQ(a.keys[k].leftTime, b.keys[k].leftTime) << k;
    EXPECT_EQ(a.keys[k].rightTime, b.keys[k].rightTime) << k;
  }
  const SourceScene scene = ImportedScene(fast);
  for (const std::string& warning : scene.warnings) {
    EXPECT_EQ(std::string::npos, warning.find("velocit")) << warning;
  }
}

TEST(FbxTangents, FlagsOfNoInterpolationAreCubicAutoWithAWarning) {
  const std::vector<K> ks = {{0, 0, 0x100}, {1, 10, 0x100}, {3, 4, 0x100}};
  const SourceScene scene = ImportedScene(Keys(ks));
  ASSERT_EQ(1u, scene.warnings.size());
  EXPECT_NE(std::string::npos,
            scene.warnings[0].find("flags state no interpolation"))
      << scene.warnings[0];
  const double m1 = (In(ks, 1) + Out(ks, 1)) / 2;
  ExpectSlopes(Imported(Keys(ks)), {{Out(ks, 0), m1}, {m1, In(ks, 2)}});
}

}  // namespace
}  // namespace kin::host::fbx_test
