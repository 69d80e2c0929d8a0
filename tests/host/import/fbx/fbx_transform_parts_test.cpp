// A model's transform as the scene's parts: which parts, in which order,
// with which properties and inverse flags; the rotation orders; the
// template's defaults under the file's own values; RotationActive; and the
// rest transform, checked against the FBX formula computed here with
// matrices of the test's own.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "fbx_test_scene.h"
#include "scene_matrices.h"

namespace kin::host::fbx_test {
namespace {

// ---- The FBX formula, with the 4x4 matrices of scene_matrices.h.

struct Transform {
  Vec3 t, roff, rp, pre, r, post, soff, sp, s{1, 1, 1};
  int order = 0;
};

M4 Formula(const Transform& x) {
  return Translate(x.t) * Translate(x.roff) * Translate(x.rp) *
         Euler(x.pre, 0) * Euler(x.r, x.order) * Transposed(Euler(x.post, 0)) *
         Translate(x.rp, -1) * Translate(x.soff) * Translate(x.sp) *
         Scale(x.s) * Translate(x.sp, -1);
}

void ExpectNear(const M4& expected, const M4& actual, const char* what) {
  SCOPED_TRACE(what);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      EXPECT_NEAR(expected[i][j], actual[i][j], 1e-9)
          << "row " << i << ", column " << j;
    }
  }
}

std::vector<Record> TransformProperties(const Transform& x) {
  const auto v = [](const std::string& name, const Vec3& value) {
    return PVector(name, value.x, value.y, value.z);
  };
  return {
      P("Lcl Translation", "Lcl Translation",
        {Real{x.t.x}, Real{x.t.y}, Real{x.t.z}}),
      v("RotationOffset", x.roff),
      v("RotationPivot", x.rp),
      v("PreRotation", x.pre),
      P("Lcl Rotation", "Lcl Rotation",
        {Real{x.r.x}, Real{x.r.y}, Real{x.r.z}}),
      v("PostRotation", x.post),
      v("ScalingOffset", x.soff),
      v("ScalingPivot", x.sp),
      P("Lcl Scaling", "Lcl Scaling", {Real{x.s.x}, Real{x.s.y}, Real{x.s.z}}),
      PInt("RotationOrder", x.order),
      PInt("RotationActive", 1),
      PInt("InheritType", 1)};
}

Transform Everything(int order) {
  Transform x;
  x.t = {1, 2, 3};
  x.roff = {0.25, -3, 1.5};
  x.rp = {1, 0.5, -2};
  x.pre = {10, 20, 30};
  x.r = {35, -50, 120};
  x.post = {5, -15, 25};
  x.soff = {0.75, -0.125, 4};
  x.sp = {-1, 2, 0.5};
  x.s = {1.5, -2, 0.5};
  x.order = order;
  return x;
}

// A stack whose one layer animates `property` of model 1 (X only).
void AnimateModel(File7* file, const std::string& property) {
  file->objects.push_back(
      Object("AnimationStack", 900, "AnimStack", "Take", ""));
  file->objects.push_back(
      Object("AnimationLayer", 901, "AnimLayer", "Base", ""));
  file->objects.push_back(CurveNode(910, "A", 0, 0, 0));
  file->objects.push_back(Curve(911, {{0, 0, kLinear}, {kSecond, 1, kLinear}}));
  file->connections.push_back(OO(901, 900));
  file->connections.push_back(OO(910, 901));
  file->connections.push_back(OP(910, 1, property));
  file->connections.push_back(OP(911, 910, "d|X"));
}

class FbxTransformParts : public ::testing::TestWithParam<Encoding> {};

TEST_P(FbxTransformParts, EveryPartInTheFormulasOrderWithItsProperty) {
  for (int order = 0; order < 6; ++order) {
    SCOPED_TRACE("RotationOrder " + std::to_string(order));
    const Transform x = Everything(order);
    File7 file;
    file.objects = {Model(1, "Joint", TransformProperties(x))};
    file.connections = {OO(1, 0)};
    AnimateModel(&file, "Lcl Rotation");
    const SourceScene scene = MustImport(file, GetParam());
    ASSERT_EQ(2u, scene.nodes.size());
    const SourceNode& node = scene.nodes[1];

    using K = TransformPart::Kind;
    struct Part {
      K kind;
      std::string property;
      bool inverse;
    };
    const std::vector<Part> expected = {
        {K::kTranslate, "Lcl Translation", false},
        {K::kTranslate, "RotationOffset", false},
        {K::kTranslate, "RotationPivot", false},
        {K::kRotate, "PreRotation", false},
        {K::kRotate, "Lcl Rotation", false},
        {K::kRotate, "PostRotation", true},
        {K::kTranslate, "RotationPivot", true},
        {K::kTranslate, "ScalingOffset", false},
        {K::kTranslate, "ScalingPivot", false},
        {K::kScale, "Lcl Scaling", false},
        {K::kTranslate, "ScalingPivot", true},
    };
    ASSERT_EQ(expected.size(), node.parts.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE("part " + std::to_string(i));
      const TransformPart& part = node.parts[i];
      EXPECT_EQ(expected[i].kind, part.kind);
      EXPECT_EQ(expected[i].property, node.properties.at(part.property).name);
      EXPECT_EQ(expected[i].inverse, part.inverse);
    }
    // One property per name: both pivot parts share theirs.
    EXPECT_EQ(9u, node.properties.size());
    EXPECT_EQ(node.parts[2].property, node.parts[6].property);
    EXPECT_EQ(node.parts[8].property, node.parts[10].property);
    // RotationOrder 0..5 is XYZ, XZY, YZX, YXZ, ZXY, ZYX; pre- and
    // post-rotation always XYZ.
    const EulerOrder orders[6] = {EulerOrder::kXyz, EulerOrder::kXzy,
                                  EulerOrder::kYzx, EulerOrder::kYxz,
                                  EulerOrder::kZxy, EulerOrder::kZyx};
    EXPECT_EQ(orders[order], node.parts[4].order);
    EXPECT_EQ(EulerOrder::kXyz, node.parts[3].order);
    EXPECT_EQ(EulerOrder::kXyz, node.parts[5].order);
    // The values are the file's.
    EXPECT_EQ(x.rp.y, node.properties.at(node.parts[2].property).value.y);
    EXPECT_EQ(x.post.z, node.properties.at(node.parts[5].property).value.z);

    // Composed here, the parts give the formula; so does the rest pose.
    ExpectNear(Formula(x), FromParts(node), "parts");
    ExpectNear(Formula(x), FromRest(node), "rest");
    EXPECT_TRUE(scene.warnings.empty());
  }
}

TEST_P(FbxTransformParts, SphericXyzIsXyzAndUnknownOrdersWarn) {
  File7 file;
  file.objects = {
      Model(1, "Spheric",
            {PInt("RotationOrder", 6), PVector("Lcl Rotation", 10, 20, 30),
             PInt("RotationActive", 1)}),
      Model(2, "Odd",
            {PInt("RotationOrder", 9), PVector("Lcl Rotation", 10, 20, 30),
             PInt("RotationActive", 1)})};
  file.connections = {OO(1, 0), OO(2, 0)};
  AnimateModel(&file, "Lcl Rotation");
  file.objects.push_back(CurveNode(920, "B", 0, 0, 0));
  file.connections.push_back(OO(920, 901));
  file.connections.push_back(OP(920, 2, "Lcl Rotation"));
  const SourceScene scene = MustImport(file, GetParam());
  ASSERT_EQ(3u, scene.nodes.size());
  for (int n : {1, 2}) {
    ASSERT_EQ(1u, scene.nodes[n].parts.size());
    EXPECT_EQ(EulerOrder::kXyz, scene.nodes[n].parts[0].order);
  }
  ASSERT_EQ(1u, scene.warnings.size());
  EXPECT_NE(std::string::npos, scene.warnings[0].find("'Odd'"));
  EXPECT_NE(std::string::npos, scene.warnings[0].find("RotationOrder"));
}

TEST_P(FbxTransformParts, IdentityPartsAreLeftOutAnimatedOnesKept) {
  File7 file;
  // Only a rotation at rest; the pivot is zero but animated.
  file.objects = {
      Model(1, "Joint",
            {PVector("Lcl Rotation", 0, 45, 0), PInt("RotationActive", 1)})};
  file.connections = {OO(1, 0)};
  AnimateModel(&file, "RotationPivot");
  const SourceScene scene = MustImport(file, GetParam());
  const SourceNode& node = scene.nodes.at(1);
  ASSERT_EQ(3u, node.parts.size());
  EXPECT_EQ("RotationPivot", node.properties.at(node.parts[0].property).name);
  EXPECT_FALSE(node.parts[0].inverse);
  EXPECT_EQ("Lcl Rotation", node.properties.at(node.parts[1].property).name);
  EXPECT_EQ("RotationPivot", node.properties.at(node.parts[2].property).name);
  EXPECT_TRUE(node.parts[2].inverse);
  const PropertyCurves* curves =
      CurvesOf(scene, scene.animations.at(0), 1, "RotationPivot");
  ASSERT_NE(nullptr, curves);
  EXPECT_EQ(node.parts[0].property, curves->property);
}

TEST_P(FbxTransformParts, AModelNoClipAnimatesKeepsItsRestTransformOnly) {
  const Transform x = Everything(4);
  File7 file;
  file.objects = {Model(1, "Still", TransformProperties(x))};
  file.connections = {OO(1, 0)};
  const SourceScene scene = MustImport(file, GetParam());
  const SourceNode& node = scene.nodes.at(1);
  EXPECT_TRUE(node.parts.empty());
  EXPECT_TRUE(node.properties.empty());
  ExpectNear(Formula(x), FromRest(node), "rest");
}

TEST_P(FbxTransformParts, RotationActiveOffIgnoresPrePostRotationAndOrder) {
  Transform x = Everything(3);
  std::vector<Record> properties = TransformProperties(x);
  for (Record& p : properties) {
    if (std::get<Text>(p.values[0]).v == "RotationActive") {
      p.values[4] = Int{0};
    }
  }
  File7 file;
  file.objects = {Model(1, "Inactive", properties)};
  file.connections = {OO(1, 0)};
  AnimateModel(&file, "Lcl Rotation");
  const SourceScene scene = MustImport(file, GetParam());
  const SourceNode& node = scene.nodes.at(1);
  for (const TransformPart& part : node.parts) {
    const std::string& name = node.properties.at(part.property).name;
    EXPECT_NE("PreRotation", name);
    EXPECT_NE("PostRotation", name);
    if (name == "Lcl Rotation") {
      EXPECT_EQ(EulerOrder::kXyz, part.order);
    }
  }
  Transform ignored = x;
  ignored.pre = ignored.post = {};
  ignored.order = 0;
  ExpectNear(Formula(ignored), FromParts(node), "parts");
  ASSERT_EQ(1u, scene.warnings.size());
  EXPECT_NE(std::string::npos, scene.warnings[0].find("'Inactive'"));
  EXPECT_NE(std::string::npos, scene.warnings[0].find("RotationActive"));
}

TEST_P(FbxTransformParts, TemplateDefaultsStandUnderTheModelsOwnValues) {
  File7 file;
  file.definitions = {
      N("ObjectType", {Text{"Model"}},
        {N("Count", {Int{2}}),
         N("PropertyTemplate", {Text{"FbxNode"}},
           {Properties(
               {P("Lcl Scaling", "Lcl Scaling", {Real{2}, Real{2}, Real{2}}),
                PInt("RotationOrder", 3), PInt("RotationActive", 1),
                PVector("PreRotation", 0, 0, 90)})})})};
  file.objects = {
      Model(1, "Defaults", {PVector("Lcl Rotation", 10, 20, 30)}),
      Model(2, "Own",
            {PVector("Lcl Rotation", 10, 20, 30),
             P("Lcl Scaling", "Lcl Scaling", {Real{1}, Real{1}, Real{1}}),
             PInt("RotationOrder", 0), PInt("RotationActive", 0)})};
  file.connections = {OO(1, 0), OO(2, 0)};
  const SourceScene scene = MustImport(file, GetParam());
  Transform defaults;
  defaults.r = {10, 20, 30};
  defaults.s = {2, 2, 2};
  defaults.order = 3;
  defaults.pre = {0, 0, 90};
  ExpectNear(Formula(defaults), FromRest(scene.nodes.at(1)), "template");
  Transform own;
  own.r = {10, 20, 30};  // RotationActive off: no pre-rotation, XYZ
  ExpectNear(Formula(own), FromRest(scene.nodes.at(2)), "own");
}

TEST_P(FbxTransformParts, InheritTypesSayHowEachNodeTakesItsParentsScale) {
  File7 file;
  file.objects = {Model(1, "RSrs", {PInt("InheritType", 1)}),
                  Model(2, "RrSs", {PInt("InheritType", 0)}),
                  Model(3, "Rrs", {PInt("InheritType", 2)}), Model(4, "Unsaid"),
                  Model(5, "Odd", {PInt("InheritType", 7)})};
  file.connections = {OO(1, 0), OO(2, 0), OO(3, 0), OO(4, 0), OO(5, 0)};
  const SourceScene scene = MustImport(file, GetParam());
  const struct {
    const char* node;
    ScaleInheritance inherit;
  } expected[] = {{"RSrs", ScaleInheritance::kFull},
                  {"RrSs", ScaleInheritance::kAfterOwnRotation},
                  {"Rrs", ScaleInheritance::kWithoutParentLocal},
                  // FBX's own default.
                  {"Unsaid", ScaleInheritance::kAfterOwnRotation},
                  {"Odd", ScaleInheritance::kFull}};
  for (const auto& e : expected) {
    const int node = NodeNamed(scene, e.node);
    ASSERT_GE(node, 0) << e.node;
    EXPECT_EQ(e.inherit, scene.nodes[node].inherit) << e.node;
  }
  // Only a type FBX does not define is said.
  ASSERT_EQ(1u, scene.warnings.size());
  const std::string& warning = scene.warnings[0];
  EXPECT_NE(std::string::npos, warning.find("'Odd'")) << warning;
  EXPECT_NE(std::string::npos, warning.find("InheritType")) << warning;
  EXPECT_EQ(std::string::npos, warning.find("Rr")) << warning;
}

INSTANTIATE_TEST_SUITE_P(Encodings, FbxTransformParts,
                         ::testing::Values(Encoding::kAscii,
                                           Encoding::kBinary7400,
                                           Encoding::kBinary7500),
                         [](const ::testing::TestParamInfo<Encoding>& info) {
                           return std::string(EncodingName(info.param));
                         });

}  // namespace
}  // namespace kin::host::fbx_test
