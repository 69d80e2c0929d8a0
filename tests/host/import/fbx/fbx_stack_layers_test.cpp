// A 7.x file's animation stacks as the scene's clips: each stack's layers
// in order with their weights (animated too), blend modes and
// accumulation modes, mute and solo, the base layer, the curve nodes'
// values, and the clip's window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbx_test_scene.h"

namespace kin::host::fbx_test {
namespace {

struct LayerSpec {
  int64_t id;
  std::string name;
  std::vector<Record> properties;
};

// One model (id 1) and a stack (id 900, "Walk") with `layers`, each
// holding a curve node on the model's Lcl Translation whose values are
// (layer index, 0, 0) and whose X is driven by a two-key curve.
File7 Layered(const std::vector<LayerSpec>& layers,
              std::vector<Record> stackProperties = {}) {
  File7 file;
  file.objects = {Model(1, "Joint"),
                  Object("AnimationStack", 900, "AnimStack", "Walk", "",
                         std::move(stackProperties))};
  file.connections = {OO(1, 0)};
  for (size_t i = 0; i < layers.size(); ++i) {
    const LayerSpec& layer = layers[i];
    file.objects.push_back(Object("AnimationLayer", layer.id, "AnimLayer",
                                  layer.name, "", layer.properties));
    file.connections.push_back(OO(layer.id, 900));
    const int64_t node = layer.id * 10, curve = layer.id * 10 + 1;
    file.objects.push_back(CurveNode(node, "T", static_cast<double>(i), 0, 0));
    Key a, b;
    a.ticks = 0;
    a.value = static_cast<float>(i);
    b.ticks = kSecond;
    b.value = static_cast<float>(i + 1);
    file.objects.push_back(Curve(curve, {a, b}));
    file.connections.push_back(OO(node, layer.id));
    file.connections.push_back(OP(node, 1, "Lcl Translation"));
    file.connections.push_back(OP(curve, node, "d|X"));
  }
  return file;
}

class FbxStackLayers : public ::testing::TestWithParam<Encoding> {};

TEST_P(FbxStackLayers, LayersKeepTheirOrderWeightsAndModes) {
  File7 file =
      Layered({{10, "Base", {}},
               {20, "Add", {PReal("Weight", 50), PInt("BlendMode", 0)}},
               {30,
                "Over",
                {PInt("BlendMode", 1), PInt("RotationAccumulationMode", 1),
                 PInt("ScaleAccumulationMode", 1)}},
               {40, "Pass", {PInt("BlendMode", 2), PReal("Weight", 25)}}});
  // Pass's weight is animated: percent 0 to 100 over a second.
  file.objects.push_back(Object("AnimationCurveNode", 500, "AnimCurveNode",
                                "Weight", "",
                                {P("d|Weight", "Number", {Real{40}})}));
  Key from, to;
  from.ticks = 0;
  from.value = 0;
  to.ticks = kSecond;
  to.value = 100;
  file.objects.push_back(Curve(501, {from, to}));
  file.connections.push_back(OO(500, 40));
  file.connections.push_back(OP(500, 40, "Weight"));
  file.connections.push_back(OP(501, 500, "d|Weight"));

  const SourceScene scene = MustImport(file, GetParam());
  ASSERT_EQ(1u, scene.animations.size());
  const SourceAnimation& clip = scene.animations[0];
  EXPECT_EQ("Walk", clip.name);
  ASSERT_EQ(4u, clip.layers.size());
  const std::vector<std::string> names = {"Base", "Add", "Over", "Pass"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(names[i], clip.layers[i].name);

  // The base layer plays in full, replacing the model's own values.
  EXPECT_EQ(LayerBlend::kOverride, clip.layers[0].blend);
  EXPECT_EQ(1, clip.layers[0].weight);
  EXPECT_EQ(LayerBlend::kAdditive, clip.layers[1].blend);
  EXPECT_EQ(0.5, clip.layers[1].weight);
  EXPECT_EQ(RotationAccumulation::kByLayer, clip.layers[1].rotation);
  EXPECT_EQ(ScaleAccumulation::kMultiply, clip.layers[1].scale);
  EXPECT_EQ(LayerBlend::kOverride, clip.layers[2].blend);
  EXPECT_EQ(1, clip.layers[2].weight);  // FBX's default, 100 percent
  EXPECT_EQ(RotationAccumulation::kByChannel, clip.layers[2].rotation);
  EXPECT_EQ(ScaleAccumulation::kAdditive, clip.layers[2].scale);
  EXPECT_EQ(LayerBlend::kOverridePassthrough, clip.layers[3].blend);
  // The weight curve node's own value where no curve drives it; the curve
  // in fractions of one.
  EXPECT_DOUBLE_EQ(0.4, clip.layers[3].weight);
  ASSERT_NE(nullptr, clip.layers[3].weightCurve);
  ASSERT_EQ(2u, clip.layers[3].weightCurve->keys.size());
  EXPECT_EQ(0, clip.layers[3].weightCurve->keys[0].value);
  EXPECT_EQ(1, clip.layers[3].weightCurve->keys[1].value);
  EXPECT_EQ(nullptr, clip.layers[1].weightCurve);

  // Each layer's curves: its index, the curve node's values, the curve.
  for (int layer = 0; layer < 4; ++layer) {
    SCOPED_TRACE(layer);
    const PropertyCurves* curves =
        CurvesOf(scene, clip, 1, "Lcl Translation", layer);
    ASSERT_NE(nullptr, curves);
    EXPECT_EQ(layer, curves->value.x);
    ASSERT_NE(nullptr, curves->curves[0]);
    EXPECT_EQ(nullptr, curves->curves[1]);
    EXPECT_EQ(nullptr, curves->curves[2]);
    EXPECT_EQ(layer + 1, curves->curves[0]->keys.back().value);
  }
  EXPECT_TRUE(scene.warnings.empty());
}

TEST_P(FbxStackLayers, MutedLayersAndLayersASoloLeavesOutAreNotInTheClip) {
  struct Case {
    std::string name;
    std::vector<std::pair<bool, bool>> muteSolo;  // layers 1..3
    std::vector<std::string> kept;
  };
  const std::vector<Case> cases = {
      {"none",
       {{false, false}, {false, false}, {false, false}},
       {"Base", "L1", "L2", "L3"}},
      {"muted", {{true, false}, {false, false}, {true, false}}, {"Base", "L2"}},
      {"solo", {{false, false}, {false, true}, {false, false}}, {"Base", "L2"}},
      {"two solo",
       {{false, true}, {false, false}, {false, true}},
       {"Base", "L1", "L3"}},
      {"muted solo",
       {{false, false}, {true, true}, {false, false}},
       {"Base", "L1", "L3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<LayerSpec> layers = {{10, "Base", {}}};
    for (int i = 0; i < 3; ++i) {
      layers.push_back({20 + 10 * i,
                        "L" + std::to_string(i + 1),
                        {PInt("Mute", c.muteSolo[i].first),
                         PInt("Solo", c.muteSolo[i].second)}});
    }
    const SourceScene scene = MustImport(Layered(layers), GetParam());
    ASSERT_EQ(1u, scene.animations.size());
    const SourceAnimation& clip = scene.animations[0];
    ASSERT_EQ(c.kept.size(), clip.layers.size());
    for (size_t i = 0; i < c.kept.size(); ++i) {
      EXPECT_EQ(c.kept[i], clip.layers[i].name);
      // The layer's curves come with it, under its new index.
      const PropertyCurves* curves =
          CurvesOf(scene, clip, 1, "Lcl Translation", static_cast<int>(i));
      ASSERT_NE(nullptr, curves);
      const int fileIndex = c.kept[i] == "Base" ? 0 : c.kept[i].back() - '0';
      EXPECT_EQ(fileIndex, curves->value.x);
    }
    EXPECT_EQ(c.kept.size(), clip.channels.at(0).curves.size());
  }
}

TEST_P(FbxStackLayers, TheBaseLayerPlaysInFullWhateverTheFileSays) {
  const SourceScene scene = MustImport(
      Layered({{10,
                "Base",
                {PInt("Mute", 1), PReal("Weight", 30), PInt("BlendMode", 0)}},
               {20, "Solo", {PInt("Solo", 1)}}}),
      GetParam());
  const SourceAnimation& clip = scene.animations.at(0);
  ASSERT_EQ(2u, clip.layers.size());
  EXPECT_EQ("Base", clip.layers[0].name);
  EXPECT_EQ(1, clip.layers[0].weight);
  EXPECT_EQ(LayerBlend::kOverride, clip.layers[0].blend);
  ASSERT_EQ(1u, scene.warnings.size());
  EXPECT_NE(std::string::npos, scene.warnings[0].find("base layer 'Base'"))
      << scene.warnings[0];
}

TEST_P(FbxStackLayers, TheWindowComesFromTheStackElseTheFileElseTheKeys) {
  const int64_t frame = kSecond / 24;
  struct Case {
    std::string name;
    std::vector<Record> stack;
    std::vector<Record> global;
    double start, end;
  };
  const std::vector<Case> cases = {
      {"local",
       {PTime("LocalStart", -12 * frame), PTime("LocalStop", 1000 * frame),
        PTime("ReferenceStart", 0), PTime("ReferenceStop", frame)},
       {},
       Seconds(-12 * frame),
       Seconds(1000 * frame)},
      {"reference",
       {PTime("LocalStart", 0), PTime("LocalStop", 0),
        PTime("ReferenceStart", 3 * frame), PTime("ReferenceStop", 9 * frame)},
       {},
       Seconds(3 * frame),
       Seconds(9 * frame)},
      {"time span",
       {},
       {PTime("TimeSpanStart", 2 * frame), PTime("TimeSpanStop", 50 * frame)},
       Seconds(2 * frame),
       Seconds(50 * frame)},
      {"keys", {}, {}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File7 file = Layered({{10, "Base", {}}}, c.stack);
    file.globalProperties = c.global;
    const SourceScene scene = MustImport(file, GetParam());
    const SourceAnimation& clip = scene.animations.at(0);
    EXPECT_EQ(c.start, clip.startSeconds);
    ASSERT_TRUE(clip.endSeconds.has_value());
    EXPECT_EQ(c.end, *clip.endSeconds);
    EXPECT_EQ(c.end - c.start, clip.durationSeconds);
  }
}

TEST_P(FbxStackLayers, EveryStackIsAClipAndCurveNodesOffTheModelsAreSkipped) {
  File7 file = Layered({{10, "Base", {}}});
  file.objects.push_back(Object("AnimationStack", 800, "AnimStack", "Run", ""));
  file.objects.push_back(Object("AnimationLayer", 801, "AnimLayer", "R", ""));
  file.connections.push_back(OO(801, 800));
  // A curve node on a material's colour: not a transform of a model.
  file.objects.push_back(Object("Material", 70, "Material", "m", ""));
  file.objects.push_back(CurveNode(802, "Color", 1, 1, 1));
  file.connections.push_back(OO(802, 801));
  file.connections.push_back(OP(802, 70, "DiffuseColor"));
  // And one on the model's visibility.
  file.objects.push_back(Object("AnimationCurveNode", 803, "AnimCurveNode",
                                "Visibility", "",
                                {P("d|Visibility", "Number", {Real{1}})}));
  file.connections.push_back(OO(803, 801));
  file.connections.push_back(OP(803, 1, "Visibility"));
  const SourceScene scene = MustImport(file, GetParam());
  ASSERT_EQ(2u, scene.animations.size());
  EXPECT_EQ("Walk", scene.animations[0].name);
  EXPECT_EQ("Run", scene.animations[1].name);
  EXPECT_EQ(1u, scene.animations[1].layers.size());
  EXPECT_TRUE(scene.animations[1].channels.empty());
}

INSTANTIATE_TEST_SUITE_P(Encodings, FbxStackLayers,
                         ::testing::Values(Encoding::kAscii,
                                           Encoding::kBinary7400,
                                           Encoding::kBinary7500),
                         [](const ::testing::TestParamInfo<Encoding>& info) {
                           return std::string(EncodingName(info.param));
                         });

}  // namespace
}  // namespace kin::host::fbx_test
