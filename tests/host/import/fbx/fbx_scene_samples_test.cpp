// The real FBX samples through kin's FBX reader: every one imports, with
// facts read off the files themselves (clip and model names, layers, key
// counts, windows). Built only when the samples folder exists.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fbx_test_scene.h"

namespace kin::host::fbx_test {
namespace {

SourceScene Sample(const std::string& name) {
  const std::string path = std::string(KIN_SAMPLES_DIR) + "/fbx/" + name;
  Result<SourceScene> scene = FbxImporter().Import(path);
  EXPECT_TRUE(scene.ok()) << name << ": " << scene.error().message;
  if (!scene.ok()) return {};
  return std::move(scene).value();
}

std::vector<std::string> LayerNames(const SourceAnimation& clip) {
  std::vector<std::string> names;
  for (const SourceLayer& layer : clip.layers) names.push_back(layer.name);
  return names;
}

TEST(FbxSceneSamples, EverySampleImports) {
  for (const char* name :
       {"animation_with_skeleton.fbx", "huesitos.fbx",
        "max_transformed_skin_6100_binary.fbx",
        "maya_anim_extrapolation_7700_ascii.fbx",
        "maya_anim_interpolation_6100_ascii.fbx",
        "maya_anim_interpolation_7700_binary.fbx",
        "maya_anim_layers_7500_ascii.fbx",
        "maya_anim_layers_acc_7500_binary.fbx",
        "maya_null_pivots_6100_binary.fbx", "maya_pivot_offset_7700_binary.fbx",
        "maya_tangent_clamped_7700_binary.fbx"}) {
    SCOPED_TRACE(name);
    const SourceScene scene = Sample(name);
    ASSERT_FALSE(scene.nodes.empty());
    EXPECT_TRUE(scene.rootFromImporter);
    EXPECT_EQ(1u, scene.animations.size());
    // Every file states its frame, in centimetres: +Y up (Maya, Blender's
    // exporter), the 3ds Max file +Z up, front -Y.
    ASSERT_TRUE(scene.axes.has_value());
    const bool max = std::string(name).rfind("max_", 0) == 0;
    EXPECT_EQ(max ? 2 : 1, scene.axes->up.axis);
    EXPECT_EQ(max ? 1 : 2, scene.axes->front.axis);
    EXPECT_EQ(max ? -1 : 1, scene.axes->front.sign);
    ASSERT_TRUE(scene.unitMetres.has_value());
    EXPECT_DOUBLE_EQ(0.01, *scene.unitMetres);
    EXPECT_TRUE(scene.warnings.empty()) << scene.warnings.front();
  }
}

TEST(FbxSceneSamples, BlenderArmaturesWithTheirSkins) {
  const SourceScene bones = Sample("animation_with_skeleton.fbx");
  EXPECT_EQ(21u, bones.nodes.size());  // 20 models and the root
  ASSERT_EQ(1u, bones.animations.size());
  EXPECT_EQ("Armature|ArmatureAction", bones.animations[0].name);
  EXPECT_EQ(1u, bones.animations[0].layers.size());
  EXPECT_EQ(24, bones.frameRate.value_or(0));

  const SourceScene huesitos = Sample("huesitos.fbx");
  EXPECT_EQ(16u, huesitos.nodes.size());
  EXPECT_EQ("Armature|Action", huesitos.animations.at(0).name);
  EXPECT_EQ(25, huesitos.frameRate.value_or(0));  // TimeMode 10, PAL
  // Nine clusters, one per bone but the two "_end" ones.
  ASSERT_EQ(9u, huesitos.skinJoints.size());
  for (int joint : huesitos.skinJoints) {
    const std::string& name = huesitos.nodes[joint].name;
    EXPECT_EQ(0u, name.rfind("Bone", 0)) << name;
    EXPECT_EQ(std::string::npos, name.find("_end")) << name;
  }
}

TEST(FbxSceneSamples, OneAnimationWrittenAsSixAndSevenIsTheSame) {
  // maya_anim_interpolation in 6.1 ASCII and 7.7 binary: one translation
  // curve of ten keys, cubic (weighted), linear, constant and
  // constant-next keys.
  const SourceScene six = Sample("maya_anim_interpolation_6100_ascii.fbx");
  const SourceScene seven = Sample("maya_anim_interpolation_7700_binary.fbx");
  const CurveInterpolation expected[] = {
      CurveInterpolation::kBezier,       CurveInterpolation::kLinear,
      CurveInterpolation::kConstant,     CurveInterpolation::kConstantNext,
      CurveInterpolation::kConstant,     CurveInterpolation::kLinear,
      CurveInterpolation::kConstantNext, CurveInterpolation::kConstant,
      CurveInterpolation::kConstantNext};
  const ScalarCurve* curves[2] = {nullptr, nullptr};
  const SourceScene* scenes[2] = {&six, &seven};
  for (int i = 0; i < 2; ++i) {
    const SourceScene& scene = *scenes[i];
    ASSERT_EQ(1u, scene.animations.size());
    EXPECT_EQ("Take 001", scene.animations[0].name);
    EXPECT_EQ(30, scene.frameRate.value_or(0));
    const int cube = NodeNamed(scene, "pCube1");
    ASSERT_GT(cube, 0);
    const PropertyCurves* t =
        CurvesOf(scene, scene.animations[0], cube, "Lcl Translation");
    ASSERT_NE(nullptr, t);
    ASSERT_NE(nullptr, t->curves[0]);
    curves[i] = &*t->curves[0];
    ASSERT_EQ(10u, curves[i]->keys.size());
    for (int k = 0; k < 9; ++k) {
      EXPECT_EQ(expected[k], curves[i]->keys[k].interpolation) << k;
    }
    // The first key's weights, 2021 and 2050 in units of 1/9999.
    const CurveKey& a = curves[i]->keys[0];
    const CurveKey& b = curves[i]->keys[1];
    EXPECT_NEAR(2021.0 / 9999, (a.rightTime - a.time) / (b.time - a.time),
                1e-7);
    EXPECT_NEAR(2050.0 / 9999, (b.time - b.leftTime) / (b.time - a.time), 1e-7);
  }
  for (size_t k = 0; k < 10; ++k) {
    const CurveKey& a = curves[0]->keys[k];
    const CurveKey& b = curves[1]->keys[k];
    EXPECT_EQ(a.time, b.time) << k;
    EXPECT_EQ(a.value, b.value) << k;
    EXPECT_NEAR(a.rightValue, b.rightValue, 1e-5) << k;
    EXPECT_NEAR(a.leftValue, b.leftValue, 1e-5) << k;
  }
}

TEST(FbxSceneSamples, MayaLayersInOrder) {
  for (const char* name : {"maya_anim_layers_7500_ascii.fbx",
                           "maya_anim_layers_acc_7500_binary.fbx"}) {
    SCOPED_TRACE(name);
    const SourceScene scene = Sample(name);
    ASSERT_EQ(1u, scene.animations.size());
    const SourceAnimation& clip = scene.animations[0];
    EXPECT_EQ((std::vector<std::string>{"BaseLayer", "X", "Y"}),
              LayerNames(clip));
    // Y's weight is keyed.
    EXPECT_NE(nullptr, clip.layers.at(2).weightCurve);
  }
}

TEST(FbxSceneSamples, ExtrapolationAndWindows) {
  const SourceScene scene = Sample("maya_anim_extrapolation_7700_ascii.fbx");
  const SourceAnimation& clip = scene.animations.at(0);
  // LocalStart 1924423250, LocalStop 230930790000: frames 1 to 120 at 24.
  EXPECT_EQ(Seconds(1924423250), clip.startSeconds);
  EXPECT_EQ(Seconds(230930790000), clip.endSeconds.value_or(0));
  const PropertyCurves* t =
      CurvesOf(scene, clip, NodeNamed(scene, "pCube1"), "Lcl Translation");
  ASSERT_NE(nullptr, t);
  ASSERT_NE(nullptr, t->curves[0]);
  EXPECT_EQ(2u, t->curves[0]->keys.size());
  // Pre-Extrapolation Type A, Post-Extrapolation Type R, both for ever.
  EXPECT_EQ(Extrapolation::kRepeatRelative, t->curves[0]->before.mode);
  EXPECT_EQ(Extrapolation::kRepeat, t->curves[0]->after.mode);
  EXPECT_EQ(-1, t->curves[0]->after.cycles);

  const SourceScene pivots = Sample("maya_null_pivots_6100_binary.fbx");
  EXPECT_EQ("Take 001", pivots.animations.at(0).name);
  EXPECT_EQ(Seconds(1924423250), pivots.animations[0].startSeconds);
  EXPECT_EQ(Seconds(230930790000), pivots.animations[0].endSeconds.value_or(0));

  const SourceScene max = Sample("max_transformed_skin_6100_binary.fbx");
  EXPECT_EQ(0, max.animations.at(0).startSeconds);
  EXPECT_EQ(Seconds(153953860000), max.animations[0].endSeconds.value_or(0));
  // Five bones, each with its cluster.
  EXPECT_EQ(5u, max.skinJoints.size());
}

TEST(FbxSceneSamples, MaxSevenWritesFlatFiveThousandRecords) {
  // Binary, header word 3000, FBXVersion 5000: Fbx_Root (Null, turned -90
  // degrees about X) lists Box01 (the skinned mesh) and Bone01, each bone
  // the next; Box01 links Bone01 to Bone04.
  const SourceScene scene = Sample("max7_skin_5000_binary.fbx");
  const std::vector<std::string> names = {
      "RootNode", "Fbx_Root", "Box01", "Bone01", "Bone02", "Bone03", "Bone04"};
  const std::vector<int> parents = {-1, 0, 1, 1, 3, 4, 5};
  ASSERT_EQ(names.size(), scene.nodes.size());
  for (size_t n = 0; n < names.size(); ++n) {
    EXPECT_EQ(names[n], scene.nodes[n].name);
    EXPECT_EQ(parents[n], scene.nodes[n].parent) << names[n];
  }
  EXPECT_EQ(NodeKind::kMesh, scene.nodes[2].kind);
  EXPECT_EQ((std::vector<int>{3, 4, 5, 6}), scene.skinJoints);
  EXPECT_NEAR(std::sqrt(0.5), scene.nodes[1].rotation.w, 1e-12);
  EXPECT_NEAR(-std::sqrt(0.5), scene.nodes[1].rotation.x, 1e-12);
  // Bone02's T/X default, and Bone04's.
  EXPECT_NEAR(30, scene.nodes[4].position.x, 1e-9);
  EXPECT_NEAR(20, scene.nodes[6].position.x, 1e-9);
  // Settings: FrameRate "30" (beside TimeMode 3); no axes, no unit.
  EXPECT_EQ(30, scene.frameRate.value_or(0));
  EXPECT_FALSE(scene.axes.has_value());
  EXPECT_FALSE(scene.unitMetres.has_value());
  EXPECT_TRUE(scene.warnings.empty()) << scene.warnings.front();

  // Take 001, LocalTime 0 to 30790772000: R keys (KeyVer 4002, U s with a
  // weight part) on Bone01 to Bone03.
  ASSERT_EQ(1u, scene.animations.size());
  const SourceAnimation& take = scene.animations[0];
  EXPECT_EQ("Take 001", take.name);
  EXPECT_EQ(Seconds(30790772000), take.endSeconds.value_or(0));
  EXPECT_EQ(3u, take.channels.size());
  const PropertyCurves* r = CurvesOf(scene, take, 4, "Lcl Rotation");
  ASSERT_NE(nullptr, r);
  ASSERT_NE(nullptr, r->curves[2]);
  const std::vector<CurveKey>& z = r->curves[2]->keys;
  ASSERT_EQ(3u, z.size());
  EXPECT_EQ(Seconds(15395386000), z[1].time);
  EXPECT_EQ(-56.714324951171875, z[1].value);
  for (const CurveKey& key : z) {
    EXPECT_EQ(CurveInterpolation::kBezier, key.interpolation);
  }
}

TEST(FbxSceneSamples, BlenderSixOneKeysOnTheLinesBelow) {
  // Every channel's one key stands on the line after its `Key:`.
  const SourceScene scene = Sample("blender_279_bone_radius_6100_ascii.fbx");
  ASSERT_EQ(1u, scene.animations.size());
  const SourceAnimation& take = scene.animations[0];
  EXPECT_EQ("Default Take", take.name);
  EXPECT_EQ(Seconds(479181389250), take.endSeconds.value_or(0));
  EXPECT_EQ(24, scene.frameRate.value_or(0));  // Version5's FrameRate
  const PropertyCurves* r =
      CurvesOf(scene, take, NodeNamed(scene, "Bone"), "Lcl Rotation");
  ASSERT_NE(nullptr, r);
  for (const auto& curve : r->curves) {
    ASSERT_NE(nullptr, curve);
    ASSERT_EQ(1u, curve->keys.size());
    EXPECT_EQ(Seconds(1924423250), curve->keys[0].time);
    EXPECT_EQ(CurveInterpolation::kLinear, curve->keys[0].interpolation);
  }
  EXPECT_EQ(90.000002504348856, r->curves[0]->keys[0].value);
  EXPECT_EQ(-89.999995674159678, r->curves[1]->keys[0].value);
}

TEST(FbxSceneSamples, PivotsAndOffsetsBecomeParts) {
  const SourceScene scene = Sample("maya_pivot_offset_7700_binary.fbx");
  const std::vector<std::string> models = {"ScalingOffset", "RotationOffset",
                                           "BothOffsets", "PivotOffsets"};
  ASSERT_EQ(5u, scene.nodes.size());
  for (size_t i = 0; i < models.size(); ++i) {
    EXPECT_EQ(models[i], scene.nodes[i + 1].name);
    EXPECT_EQ(0, scene.nodes[i + 1].parent);
  }
  // The node with every pivot and offset has each of them as a part.
  const SourceNode& all = scene.nodes[4];
  std::vector<std::string> parts;
  for (const TransformPart& part : all.parts) {
    parts.push_back(all.properties.at(part.property).name);
  }
  EXPECT_EQ((std::vector<std::string>{
                "Lcl Translation", "RotationOffset", "RotationPivot",
                "Lcl Rotation", "RotationPivot", "ScalingOffset",
                "ScalingPivot", "Lcl Scaling", "ScalingPivot"}),
            parts);

  const SourceScene clamped = Sample("maya_tangent_clamped_7700_binary.fbx");
  const PropertyCurves* t =
      CurvesOf(clamped, clamped.animations.at(0), NodeNamed(clamped, "pCube1"),
               "Lcl Translation");
  ASSERT_NE(nullptr, t);
  ASSERT_NE(nullptr, t->curves[0]);
  ASSERT_EQ(7u, t->curves[0]->keys.size());
  // Keys 1 and 2 share the value 6: clamped, both are flat.
  for (int k : {1, 2}) {
    const CurveKey& key = t->curves[0]->keys[k];
    EXPECT_EQ(6, key.value);
    EXPECT_EQ(key.value, key.leftValue) << k;
    EXPECT_EQ(key.value, key.rightValue) << k;
  }
}

}  // namespace
}  // namespace kin::host::fbx_test
