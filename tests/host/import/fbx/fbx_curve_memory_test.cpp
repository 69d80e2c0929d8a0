// What a file's curves may take is bounded by the file: arrays that state
// more than the curve or the file holds are refused before anything is
// inflated (their data here is not zlib at all, so an attempt to inflate
// it would fail with another message), and one curve that many curve nodes
// and layers use is read once and shared by all of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "fbx_test_scene.h"
#include "tests/support/fbx_records.h"

namespace kin::host::fbx_test {
namespace {

using test::fbx_records::BinaryFbxWriter;

// A deflated array stating `count` elements of `type`, whose data (as
// much as such an array may need at least) is no zlib stream.
Packed Unreadable(char type, uint32_t count) {
  const uint64_t width = type == 'l' || type == 'd' ? 8 : 4;
  return {type, count, std::string(count * width / 1000 + 1, 'U')};
}

// A deflated array of `type` holding `raw` (the elements' bytes).
Packed Deflated(char type, uint32_t count, const std::string& raw) {
  return {type, count, test::fbx_records::Deflate(raw, Z_BEST_COMPRESSION)};
}

// A model (id 1, "Joint") on one layer whose curve node (id 910) takes the
// curve of `arrays` (id 911) on its X.
File7 OneCurve(std::vector<Record> arrays) {
  File7 file;
  file.objects = {
      Model(1, "Joint"), Object("AnimationStack", 900, "AnimStack", "Take", ""),
      Object("AnimationLayer", 901, "AnimLayer", "Base", ""),
      CurveNode(910, "T", 0, 0, 0),
      N("AnimationCurve", {Long{911}, ObjectName{"AnimCurve", ""}, Text{""}},
        std::move(arrays))};
  file.connections = {OO(1, 0), OO(901, 900), OO(910, 901),
                      OP(910, 1, "Lcl Translation"), OP(911, 910, "d|X")};
  return file;
}

struct Stated {
  std::string name;
  std::vector<Record> arrays;
  std::vector<std::string> said;  // all in the message
};

const std::vector<Stated>& StatedCases() {
  const Longs times{{0, kSecond}};
  const Reals values{{0, 1}};
  static const std::vector<Stated> cases = {
      {"AttributeDataBeyondItsRuns",
       {N("KeyTime", {times}), N("KeyValueFloat", {values}),
        N("KeyAttrFlags", {Longs{{kLinear}}}),
        N("KeyAttrDataFloat", {Unreadable('f', 4000000)}),
        N("KeyAttrRefCount", {Longs{{2}}})},
       {"curve '' (id 911) at ",
        "has 1 KeyAttrFlags, 4000000 KeyAttrDataFloat and 1 KeyAttrRefCount "
        "entries: expected one flags entry and four data numbers for each "
        "reference count"}},
      {"ValuesBeyondTheTimes",
       {N("KeyTime", {times}), N("KeyValueFloat", {Unreadable('f', 3000000)})},
       {"curve '' (id 911) at ", "has 2 key times but 3000000 key values"}},
      {"TimesBeyondTheValues",
       {N("KeyTime", {Unreadable('l', 3000000)}), N("KeyValueFloat", {values})},
       {"curve '' (id 911) at ", "has 3000000 key times but 2 key values"}},
      {"MoreRunsThanKeys",
       {N("KeyTime", {times}), N("KeyValueFloat", {values}),
        N("KeyAttrFlags", {Unreadable('i', 3000000)}),
        N("KeyAttrDataFloat", {Unreadable('f', 12000000)}),
        N("KeyAttrRefCount", {Unreadable('i', 3000000)})},
       {"curve '' (id 911) at ",
        "has 3000000 KeyAttrRefCount entries for its 2 keys: expected at "
        "most one for each key"}},
      {"MoreKeysThanTheFileHolds",
       {N("KeyTime", {Unreadable('l', 3000000)}),
        N("KeyValueFloat", {Unreadable('f', 3000000)})},
       {"curve '' (id 911) at ",
        ": its KeyTime states 3000000 keys, more than the file holds: the "
        "curves of a file of ",
        " hold at most 65536 keys in all (one a byte), and 65536 are left"}},
  };
  return cases;
}

class FbxStatedCounts
    : public ::testing::TestWithParam<std::tuple<size_t, Encoding>> {};

TEST_P(FbxStatedCounts, AreRefusedBeforeAnyArrayIsInflated) {
  const Stated& stated = StatedCases()[std::get<0>(GetParam())];
  const Result<SourceScene> scene = fbx::ReadFbxBytes(
      Write(OneCurve(stated.arrays), std::get<1>(GetParam())));
  ASSERT_FALSE(scene.ok());
  EXPECT_EQ(ErrorKind::kInvalidInput, scene.error().kind);
  for (const std::string& part : stated.said) {
    EXPECT_NE(std::string::npos, scene.error().message.find(part))
        << "'" << part << "' not in: " << scene.error().message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FbxStatedCounts,
    ::testing::Combine(::testing::Range<size_t>(0, StatedCases().size()),
                       ::testing::Values(Encoding::kAscii,
                                         Encoding::kBinary7500)),
    [](const ::testing::TestParamInfo<std::tuple<size_t, Encoding>>& info) {
      return StatedCases()[std::get<0>(info.param)].name + "_" +
             EncodingName(std::get<1>(info.param));
    });

// `count` keys a frame apart at 30 frames a second, as int64 ticks, and
// their values k % 7 as floats.
struct Keys {
  std::vector<int64_t> ticks;
  std::vector<float> values;
  std::string rawTicks, rawValues;
};
Keys FrameKeys(uint32_t count) {
  Keys keys;
  for (uint32_t k = 0; k < count; ++k) {
    const int64_t ticks = k * (kSecond / 30);
    const float value = static_cast<float>(k % 7);
    keys.ticks.push_back(ticks);
    keys.values.push_back(value);
    test::fbx_records::AppendLittle(&keys.rawTicks,
                                    static_cast<uint64_t>(ticks), 8);
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    test::fbx_records::AppendLittle(&keys.rawValues, bits, 4);
  }
  return keys;
}

TEST(FbxStatedCounts, TheKeysOfAllCurvesTogetherAreBoundedByTheFile) {
  // A curve of 40,000 keys takes its share of what the file may hold (a
  // key a byte); a second curve stating 1,000,000 more, whose data is no
  // zlib stream, finds only what is left.
  const Keys keys = FrameKeys(40000);
  File7 file =
      OneCurve({N("KeyTime", {Deflated('l', 40000, keys.rawTicks)}),
                N("KeyValueFloat", {Deflated('f', 40000, keys.rawValues)})});
  file.objects.push_back(N("AnimationCurve",
                           {Long{912}, ObjectName{"AnimCurve", ""}, Text{""}},
                           {N("KeyTime", {Unreadable('l', 1000000)}),
                            N("KeyValueFloat", {Unreadable('f', 1000000)})}));
  file.connections.push_back(OP(912, 910, "d|Y"));
  const std::string bytes = Write(file, Encoding::kBinary7500);
  const uint64_t budget = std::max<uint64_t>(65536, bytes.size());
  const Result<SourceScene> scene = fbx::ReadFbxBytes(bytes);
  ASSERT_FALSE(scene.ok());
  const std::string expected =
      "its KeyTime states 1000000 keys, more than the file holds: the curves "
      "of a file of " +
      std::to_string(bytes.size()) + " bytes hold at most " +
      std::to_string(budget) + " keys in all (one a byte), and " +
      std::to_string(budget - 40000) + " are left";
  EXPECT_NE(std::string::npos, scene.error().message.find("(id 912)"))
      << scene.error().message;
  EXPECT_NE(std::string::npos, scene.error().message.find(expected))
      << scene.error().message;
}

TEST(FbxSharedCurves, ACurveOfManyLayersIsReadOnceAndSharedByAll) {
  // 40 layers over one model, each with a curve node on its translation
  // taking the same curve of 40,000 keys on X, and each but the base with
  // a weight curve node taking one weight curve (percent). Read once for
  // each reference, the keys would pass what the file may hold.
  constexpr int kLayers = 40;
  const Keys keys = FrameKeys(40000);
  File7 file =
      OneCurve({N("KeyTime", {Deflated('l', 40000, keys.rawTicks)}),
                N("KeyValueFloat", {Deflated('f', 40000, keys.rawValues)})});
  file.objects.push_back(N("AnimationCurve",
                           {Long{913}, ObjectName{"AnimCurve", "w"}, Text{""}},
                           {N("KeyTime", {Longs{{0, kSecond}}}),
                            N("KeyValueFloat", {Reals{{25, 75}}})}));
  for (int64_t layer = 1; layer < kLayers; ++layer) {
    const int64_t id = 1000 + 3 * layer;
    file.objects.push_back(Object("AnimationLayer", id, "AnimLayer",
                                  "L" + std::to_string(layer), ""));
    file.objects.push_back(CurveNode(id + 1, "T", 0, 0, 0));
    file.objects.push_back(Object("AnimationCurveNode", id + 2, "AnimCurveNode",
                                  "Weight", "", {PReal("d|Weight", 50)}));
    file.connections.push_back(OO(id, 900));
    file.connections.push_back(OO(id + 1, id));
    file.connections.push_back(OP(id + 1, 1, "Lcl Translation"));
    file.connections.push_back(OP(911, id + 1, "d|X"));
    file.connections.push_back(OP(id + 2, id, "Weight"));
    file.connections.push_back(OP(913, id + 2, "d|Weight"));
  }
  const SourceScene scene = MustImport(file, Encoding::kBinary7500);
  ASSERT_EQ(1u, scene.animations.size());
  const SourceAnimation& clip = scene.animations[0];
  ASSERT_EQ(static_cast<size_t>(kLayers), clip.layers.size());
  const int joint = NodeNamed(scene, "Joint");
  const PropertyCurves* base = CurvesOf(scene, clip, joint, "Lcl Translation");
  ASSERT_NE(nullptr, base);
  const SharedCurve& curve = base->curves[0];
  ASSERT_NE(nullptr, curve);
  // The file's keys, as it states them.
  ASSERT_EQ(keys.ticks.size(), curve->keys.size());
  for (size_t k = 0; k < keys.ticks.size(); k += 997) {
    EXPECT_EQ(Seconds(keys.ticks[k]), curve->keys[k].time) << k;
    EXPECT_EQ(keys.values[k], curve->keys[k].value) << k;
  }
  const SharedCurve& weight = clip.layers[1].weightCurve;
  ASSERT_NE(nullptr, weight);
  ASSERT_EQ(2u, weight->keys.size());
  EXPECT_DOUBLE_EQ(0.25, weight->keys[0].value);
  EXPECT_DOUBLE_EQ(0.75, weight->keys[1].value);
  for (int layer = 1; layer < kLayers; ++layer) {
    SCOPED_TRACE(layer);
    const PropertyCurves* set =
        CurvesOf(scene, clip, joint, "Lcl Translation", layer);
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(curve.get(), set->curves[0].get());
    EXPECT_EQ(weight.get(), clip.layers[layer].weightCurve.get());
  }
}

}  // namespace
}  // namespace kin::host::fbx_test
