// 6.x files: models named by class and name with Properties60, the
// connections between those names, skins and clusters, global settings
// among the objects, and takes whose channels list their keys with
// letters; ASCII and binary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbx_test_scene.h"

namespace kin::host::fbx_test {
namespace {

// Property: name, type, flags, values.
Record P60(const std::string& name, const std::string& type,
           std::vector<Value> values) {
  std::vector<Value> all = {Text{name}, Text{type}, Text{"A"}};
  for (Value& value : values) all.push_back(std::move(value));
  return N("Property", std::move(all));
}

Record Model6(const std::string& name, const std::string& subclass,
              std::vector<Record> properties) {
  return N(
      "Model", {ObjectName{"Model", name}, Text{subclass}},
      {N("Version", {Int{232}}), N("Properties60", {}, std::move(properties))});
}

Record Connect(const std::string& childClass, const std::string& child,
               const std::string& parentClass, const std::string& parent) {
  return N("Connect", {Text{"OO"}, ObjectName{childClass, child},
                       ObjectName{parentClass, parent}});
}

// A component channel with `items` as its Key list.
Record Component(char axis, double fallback, int keyVersion, int count,
                 std::vector<Value> items) {
  Record channel =
      N("Channel", {Text{std::string(1, axis)}},
        {N("Default", {Real{fallback}}), N("KeyVer", {Int{keyVersion}})});
  if (count > 0) {
    channel.Add(N("KeyCount", {Int{count}}));
    channel.Add(N("Key", std::move(items)));
  }
  channel.Add(N("Color", {Real{1}, Real{1}, Real{1}}));
  return channel;
}

struct Legacy {
  std::vector<Record> xKeys;  // Lcl Translation X's Key items
  int keyVersion = 4005;
  int keyCount = 0;
};

std::vector<Record> LegacyFile(const Legacy& legacy) {
  const int64_t s = kSecond;
  Record objects =
      N("Objects", {},
        {Model6(
             "Hips", "Limb",
             {P60("Lcl Translation", "Lcl Translation",
                  {Real{1}, Real{2}, Real{3}}),
              P60("Lcl Rotation", "Lcl Rotation", {Real{0}, Real{90}, Real{0}}),
              P60("RotationActive", "bool", {Int{1}}),
              P60("InheritType", "enum", {Int{1}})}),
         Model6("Knee", "Limb",
                {P60("Lcl Translation", "Lcl Translation",
                     {Real{0}, Real{-4}, Real{0}}),
                 P60("InheritType", "enum", {Int{1}})}),
         Model6("Body", "Mesh", {P60("InheritType", "enum", {Int{1}})}),
         N("Deformer", {ObjectName{"Deformer", "Skin Body"}, Text{"Skin"}}),
         N("Deformer",
           {ObjectName{"SubDeformer", "Cluster Knee"}, Text{"Cluster"}}),
         N("GlobalSettings", {},
           {N("Version", {Int{1000}}),
            N("Properties60", {},
              {P60("TimeMode", "enum", {Int{11}}),
               P60("UnitScaleFactor", "double", {Real{1}})})})});
  Record connections =
      N("Connections", {},
        {Connect("Model", "Hips", "Model", "Scene"),
         Connect("Model", "Knee", "Model", "Hips"),
         Connect("Model", "Body", "Model", "Scene"),
         Connect("Deformer", "Skin Body", "Model", "Body"),
         Connect("SubDeformer", "Cluster Knee", "Deformer", "Skin Body"),
         Connect("Model", "Knee", "SubDeformer", "Cluster Knee")});
  Record transform =
      N("Channel", {Text{"Transform"}},
        {N("Channel", {Text{"T"}},
           {Component('X', 1, legacy.keyVersion, legacy.keyCount,
                      legacy.xKeys.empty() ? std::vector<Value>{}
                                           : legacy.xKeys[0].values),
            Component('Y', 2, legacy.keyVersion, 0, {}),
            Component('Z', 3, legacy.keyVersion, 0, {}),
            N("LayerType", {Int{1}})}),
         N("Channel", {Text{"R"}},
           {Component('X', 0, legacy.keyVersion, 0, {}),
            Component('Y', 45, legacy.keyVersion, 0, {}),
            Component('Z', 0, legacy.keyVersion, 0, {})})});
  Record take = N("Take", {Text{"Walk"}},
                  {N("FileName", {Text{"Walk.tak"}}),
                   N("LocalTime", {Long{-s / 2}, Long{5 * s}}),
                   N("ReferenceTime", {Long{0}, Long{s}}),
                   N("Model", {ObjectName{"Model", "Hips"}},
                     {N("Version", {Real{1.1}}), transform})});
  return {N("FBXHeaderExtension", {},
            {N("FBXHeaderVersion", {Int{1003}}), N("FBXVersion", {Int{6100}})}),
          objects, connections,
          N("Takes", {}, {N("Current", {Text{"Walk"}}), take})};
}

std::string Write6(const std::vector<Record>& top, bool binary) {
  return binary ? BinaryFile(top, 6100) : AsciiFile(top, 6100);
}

class FbxLegacy : public ::testing::TestWithParam<bool> {};

TEST_P(FbxLegacy, ModelsConnectionsSkinsAndSettingsByName) {
  Legacy legacy;
  const SourceScene scene = MustImport(Write6(LegacyFile(legacy), GetParam()));
  ASSERT_EQ(4u, scene.nodes.size());
  EXPECT_EQ("Hips", scene.nodes[1].name);
  EXPECT_EQ(0, scene.nodes[1].parent);
  EXPECT_EQ("Knee", scene.nodes[2].name);
  EXPECT_EQ(1, scene.nodes[2].parent);
  EXPECT_EQ("Body", scene.nodes[3].name);
  EXPECT_EQ(NodeKind::kMesh, scene.nodes[3].kind);
  EXPECT_EQ((std::vector<int>{2}), scene.skinJoints);
  ASSERT_TRUE(scene.frameRate.has_value());
  EXPECT_EQ(24, *scene.frameRate);
  // Knee stands 4 below Hips, at rest.
  EXPECT_EQ(-4, scene.nodes[2].position.y);
  EXPECT_TRUE(scene.warnings.empty());
}

TEST_P(FbxLegacy, ATakeIsAClipOfOneLayerWithTheFilesKeys) {
  const int64_t s = kSecond;
  Legacy legacy;
  legacy.keyCount = 6;
  legacy.xKeys = {
      N("Key", {Long{0},     Real{0},         Word{'U'},   Word{'s'}, Real{2},
                Real{-1},    Word{'a'},       Real{0.25},  Real{0.5}, Long{s},
                Real{3},     Word{'L'},       Long{2 * s}, Real{1},   Word{'C'},
                Word{'s'},   Long{5 * s / 2}, Real{5},     Word{'C'}, Word{'n'},
                Long{3 * s}, Real{4},         Word{'U'},   Word{'s'}, Real{0.5},
                Real{0.25},  Word{'n'},       Long{4 * s}, Real{-1},  Word{'U'},
                Word{'a'},   Word{'n'}})};
  const SourceScene scene = MustImport(Write6(LegacyFile(legacy), GetParam()));
  ASSERT_EQ(1u, scene.animations.size());
  const SourceAnimation& clip = scene.animations[0];
  EXPECT_EQ("Walk", clip.name);
  ASSERT_EQ(1u, clip.layers.size());
  EXPECT_EQ(LayerBlend::kOverride, clip.layers[0].blend);
  EXPECT_EQ(1, clip.layers[0].weight);
  EXPECT_EQ(Seconds(-s / 2), clip.startSeconds);
  EXPECT_EQ(Seconds(5 * s), clip.endSeconds.value_or(0));
  EXPECT_EQ(24, clip.ticksPerSecond);

  const PropertyCurves* t = CurvesOf(scene, clip, 1, "Lcl Translation");
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(1, t->value.x);
  EXPECT_EQ(2, t->value.y);
  EXPECT_EQ(3, t->value.z);
  EXPECT_EQ(nullptr, t->curves[1]);
  ASSERT_NE(nullptr, t->curves[0]);
  const ScalarCurve& x = *t->curves[0];
  ASSERT_EQ(6u, x.keys.size());
  const CurveInterpolation expected[] = {
      CurveInterpolation::kBezier,   CurveInterpolation::kLinear,
      CurveInterpolation::kConstant, CurveInterpolation::kConstantNext,
      CurveInterpolation::kBezier,   CurveInterpolation::kBezier};
  for (size_t k = 0; k < 6; ++k)
    EXPECT_EQ(expected[k], x.keys[k].interpolation);
  EXPECT_EQ(1, x.keys[1].time);
  EXPECT_EQ(2.5, x.keys[3].time);
  // a: both handles weighted, as fractions.
  EXPECT_DOUBLE_EQ(0.25, x.keys[0].rightTime);
  EXPECT_DOUBLE_EQ(2 * 0.25, x.keys[0].rightValue);
  EXPECT_DOUBLE_EQ(1 - 0.5, x.keys[1].leftTime);
  EXPECT_DOUBLE_EQ(3 - (-1) * 0.5, x.keys[1].leftValue);
  // n: a third.
  EXPECT_DOUBLE_EQ(3 + 1.0 / 3, x.keys[4].rightTime);
  EXPECT_DOUBLE_EQ(4 + 0.5 / 3, x.keys[4].rightValue);
  // The last key's tangent is automatic, and these files' automatic
  // tangents are clamped progressively: flat at the last key.
  EXPECT_DOUBLE_EQ(-1, x.keys[5].leftValue);
  EXPECT_DOUBLE_EQ(4 - 1.0 / 3, x.keys[5].leftTime);

  // R has defaults only: its values, no curves.
  const PropertyCurves* r = CurvesOf(scene, clip, 1, "Lcl Rotation");
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(45, r->value.y);
  for (const auto& curve : r->curves) EXPECT_EQ(nullptr, curve);
}

TEST_P(FbxLegacy, OlderKeyVersionsWriteFewerLetters) {
  // KeyVer 4003: a constant key has no s/n; U s with no weight letter.
  const int64_t s = kSecond;
  Legacy legacy;
  legacy.keyVersion = 4003;
  legacy.keyCount = 3;
  legacy.xKeys = {
      N("Key", {Long{0}, Real{0}, Word{'C'}, Long{s}, Real{1}, Word{'U'},
                Word{'s'}, Real{3}, Real{6}, Long{2 * s}, Real{2}, Word{'L'}})};
  const SourceScene scene = MustImport(Write6(LegacyFile(legacy), GetParam()));
  const PropertyCurves* t =
      CurvesOf(scene, scene.animations.at(0), 1, "Lcl Translation");
  ASSERT_NE(nullptr, t);
  const ScalarCurve& x = *t->curves[0];
  ASSERT_EQ(3u, x.keys.size());
  EXPECT_EQ(CurveInterpolation::kConstant, x.keys[0].interpolation);
  EXPECT_EQ(CurveInterpolation::kBezier, x.keys[1].interpolation);
  EXPECT_DOUBLE_EQ(2 - 6.0 / 3, x.keys[2].leftValue);
}

INSTANTIATE_TEST_SUITE_P(Forms, FbxLegacy, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "binary6100" : "ascii6100";
                         });

}  // namespace
}  // namespace kin::host::fbx_test
