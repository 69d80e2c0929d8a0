// An FBX curve's keys as the scene's scalar curve: times in seconds, each
// key's interpolation, and Bezier handles made from the file's slopes and
// weights (stored, or for automatic and TCB tangents made from the
// neighbouring keys: fbx_tangent_rules_test.cpp has every mode), runs of
// shared attributes, and extrapolation. The
// expected numbers are worked out here from the file's own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fbx_test_scene.h"

namespace kin::host::fbx_test {
namespace {

// The curve the import gives for `OneCurveFile(curve)`.
ScalarCurve Imported(Record curve, Encoding encoding) {
  // The import must succeed; a failed check below returns an empty curve, so the test's own
  // key-count assertion stops it instead of reading past the end.
  const SourceScene scene =
      MustImport(OneCurveFile(std::move(curve)), encoding);
  if (scene.animations.size() != 1) {
    ADD_FAILURE() << "expected one animation";
    return {};
  }
  const PropertyCurves* curves =
      CurvesOf(scene, scene.animations[0], 1, "Lcl Translation");
  // The X component is slot 0 of the property's curves; a null slot means the file's curve was not
  // attached there.
  if (curves == nullptr || !curves->curves[0]) {
    ADD_FAILURE() << "no curve on the translation's X";
    return {};
  }
  return *curves->curves[0];
}

// Expected numbers come first, imported ones second; times must match almost exactly, while values
// get the looser 1e-9.
void ExpectHandle(double time, double value, double actualTime,
                  double actualValue, const std::string& what) {
  EXPECT_NEAR(time, actualTime, 1e-12) << what << " time";
  EXPECT_NEAR(value, actualValue, 1e-9) << what << " value";
}

class FbxCurveKeys : public ::testing::TestWithParam<Encoding> {};

TEST_P(FbxCurveKeys, InterpolationsAndHandlesFromStoredSlopesAndWeights) {
  std::vector<Key> keys(6);
  // Key 0 stores right slope 2 and the next key's left slope -1, with weights 2021 and 5000 in
  // steps of 1/9999; both weight flags are set, so both weights are used.
  keys[0] = {0,    0,   kCubicUser | kWeightedRight | kWeightedNextLeft, 2, -1,
             2021, 5000};
  keys[1] = {kSecond, 3, kLinear};
  keys[2] = {2 * kSecond, 1, kConstant};
  keys[3] = {5 * kSecond / 2, 5, kConstantNext};
  // Weights stored but not flagged: a third.
  keys[4] = {3 * kSecond, 4, kCubicUser, 0.5f, 0.25f, 1000, 1000};
  keys[5] = {4 * kSecond, -1, kCubicUser};
  const ScalarCurve curve = Imported(Curve(911, keys), GetParam());
  ASSERT_EQ(6u, curve.keys.size());
  // Only five entries: the last key's interpolation is never checked, because no segment follows
  // it.
  const CurveInterpolation expected[] = {
      CurveInterpolation::kBezier, CurveInterpolation::kLinear,
      CurveInterpolation::kConstant, CurveInterpolation::kConstantNext,
      CurveInterpolation::kBezier};
  for (size_t k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    // Times must convert from ticks to seconds exactly, not just nearly.
    EXPECT_EQ(Seconds(keys[k].ticks), curve.keys[k].time);
    EXPECT_EQ(keys[k].value, curve.keys[k].value);
    if (k < 5) {
      EXPECT_EQ(expected[k], curve.keys[k].interpolation);
    }
  }
  // Weighted: the right handle reaches 2021/9999 of the segment along the
  // right slope, the next key's left one 5000/9999 along its slope.
  const double wR = 2021.0 / 9999, wL = 5000.0 / 9999;
  // Worked: the segment runs from 0 s to 1 s, so the right handle sits at t = 2021/9999 ≈ 0.2021
  // and v = 0 + 2 × 0.2021 ≈ 0.4042.
  ExpectHandle(wR, 2 * wR, curve.keys[0].rightTime, curve.keys[0].rightValue,
               "key 0 right");
  // With slope -1 and wL = 5000/9999 ≈ 0.5, the left handle of key 1 sits at t ≈ 0.5 and v = 3 +
  // 0.5 ≈ 3.5.
  ExpectHandle(1 - wL, 3 - (-1) * wL, curve.keys[1].leftTime,
               curve.keys[1].leftValue, "key 1 left");
  // Not weighted: a third.
  ExpectHandle(3 + 1.0 / 3, 4 + 0.5 / 3, curve.keys[4].rightTime,
               curve.keys[4].rightValue, "key 4 right");
  // Key 5's left slope is the 0.25 stored on key 4 as its next-left slope, so the handle drops by
  // 0.25/3 at one third of the 1 s segment.
  ExpectHandle(4 - 1.0 / 3, -1 - 0.25 / 3, curve.keys[5].leftTime,
               curve.keys[5].leftValue, "key 5 left");
  // Holds its end keys without extrapolation nodes.
  EXPECT_EQ(Extrapolation::kConstant, curve.before.mode);
  EXPECT_EQ(Extrapolation::kConstant, curve.after.mode);
}

TEST_P(FbxCurveKeys, AttributeRunsCoverSeveralKeys) {
  // Three keys, two attribute entries: the first covers two keys.
  Record curve =
      N("AnimationCurve", {Long{911}, ObjectName{"AnimCurve", ""}, Text{""}},
        {N("KeyTime", {Longs{{0, kSecond, 2 * kSecond}}}),
         N("KeyValueFloat", {Reals{{1, 2, 3}}}),
         N("KeyAttrFlags", {Longs{{kConstantNext, kLinear}}}),
         N("KeyAttrDataFloat", {AttrData{{{false, 0, 0},
                                          {false, 0, 0},
                                          {true, 0, 0x0d050d05},
                                          {false, 0, 0},
                                          {false, 0, 0},
                                          {false, 0, 0},
                                          {true, 0, 0x0d050d05},
                                          {false, 0, 0}}}}),
         N("KeyAttrRefCount", {Longs{{2, 1}}})});
  // KeyAttrRefCount {2, 1} assigns the first flags entry to keys 0 and 1 and the second to key 2.
  // Each entry has four data numbers, so eight in all.
  const ScalarCurve imported = Imported(curve, GetParam());
  ASSERT_EQ(3u, imported.keys.size());
  EXPECT_EQ(CurveInterpolation::kConstantNext, imported.keys[0].interpolation);
  EXPECT_EQ(CurveInterpolation::kConstantNext, imported.keys[1].interpolation);
  EXPECT_EQ(CurveInterpolation::kLinear, imported.keys[2].interpolation);
}

// Keys at `seconds` with `values`, all of `flags`.
std::vector<Key> Keys(const std::vector<double>& seconds,
                      const std::vector<float>& values, int32_t flags) {
  std::vector<Key> keys;
  for (size_t k = 0; k < seconds.size(); ++k) {
    Key key;
    key.ticks = static_cast<int64_t>(seconds[k] * kSecond);
    key.value = values[k];
    key.flags = flags;
    keys.push_back(key);
  }
  return keys;
}

TEST_P(FbxCurveKeys, TcbTangentsFromTensionContinuityAndBias) {
  // Keys at 0, 1 and 2 s with values 0, 10 and 0 give key 1 an incoming slope of 10 and an
  // outgoing slope of -10.
  std::vector<Key> keys = Keys({0, 1, 2}, {0, 10, 0}, kCubicTcb);
  const double tension = 0.5, continuity = 0.25, bias = -0.5;
  keys[1].data0 = static_cast<float>(tension);
  keys[1].data1 = static_cast<float>(continuity);
  // The flag marks the third datum as a number, so data2 is read as the bias.
  keys[1].thirdIsNumber = true;
  keys[1].data2 = static_cast<float>(bias);
  const ScalarCurve curve = Imported(Curve(911, keys), GetParam());
  ASSERT_EQ(3u, curve.keys.size());
  // Kochanek-Bartels on the slopes to the neighbours (10 in, -10 out).
  const double in = 10, out = -10;
  // Worked: left = 0.5 × (0.1875 × 10 + 0.9375 × -10) = -3.75, and right = 0.5 × (0.3125 × 10 +
  // 0.5625 × -10) = -1.25.
  const double left = (1 - tension) * ((1 - continuity) * (1 + bias) / 2 * in +
                                       (1 + continuity) * (1 - bias) / 2 * out);
  const double right =
      (1 - tension) * ((1 + continuity) * (1 + bias) / 2 * in +
                       (1 - continuity) * (1 - bias) / 2 * out);
  // Each handle sits a third of the way along its 1 s segment: the left one at value 10 + 3.75/3 =
  // 11.25, the right one at 10 - 1.25/3 ≈ 9.583.
  ExpectHandle(1 - 1.0 / 3, 10 - left / 3, curve.keys[1].leftTime,
               curve.keys[1].leftValue, "key 1 left");
  ExpectHandle(1 + 1.0 / 3, 10 + right / 3, curve.keys[1].rightTime,
               curve.keys[1].rightValue, "key 1 right");
}

// Each case pairs a Pre-Extrapolation type letter and repetition with the mode and cycle count
// expected on the curve's start.
TEST_P(FbxCurveKeys, ExtrapolationTypesAndRepetitions) {
  struct Case {
    char type;
    int repetition;
    Extrapolation mode;
    int cycles;
  };
  const Case cases[] = {
      {'C', -1, Extrapolation::kConstant, -1},
      {'R', -1, Extrapolation::kRepeat, -1},
      {'R', 3, Extrapolation::kRepeat, 3},
      {'M', 2, Extrapolation::kMirror, 2},
      {'K', -1, Extrapolation::kLinear, -1},
      {'A', 5, Extrapolation::kRepeatRelative, 5},
      {'A', -7, Extrapolation::kRepeatRelative, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.type) + " " + std::to_string(c.repetition));
    // Post-Extrapolation stays fixed at 'M' with 4 repetitions in every case, so the end is
    // checked to be read apart from the varying start.
    const ScalarCurve curve = Imported(
        Curve(911, Keys({0, 1}, {0, 10}, kLinear),
              {N("Pre-Extrapolation", {},
                 {N("Type", {Word{c.type}}),
                  N("Repetition", {Int{c.repetition}})}),
               N("Post-Extrapolation", {},
                 {N("Type", {Word{'M'}}), N("Repetition", {Int{4}})})}),
        GetParam());
    EXPECT_EQ(c.mode, curve.before.mode);
    EXPECT_EQ(c.cycles, curve.before.cycles);
    EXPECT_EQ(Extrapolation::kMirror, curve.after.mode);
    EXPECT_EQ(4, curve.after.cycles);
  }
}

// Every test above runs once per encoding: ASCII, binary 7400 and binary 7500. Each instance is
// named by its encoding.
INSTANTIATE_TEST_SUITE_P(Encodings, FbxCurveKeys,
                         ::testing::Values(Encoding::kAscii,
                                           Encoding::kBinary7400,
                                           Encoding::kBinary7500),
                         [](const ::testing::TestParamInfo<Encoding>& info) {
                           return std::string(EncodingName(info.param));
                         });

}  // namespace
}  // namespace kin::host::fbx_test
