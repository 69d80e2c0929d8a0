// The scene kin's COLLADA reader makes of small hand-written documents:
// nodes, parents, kinds and names, instanced nodes, transform elements as
// parts in document order with the file's numbers in their properties,
// skin joints by sid and by id, unit and up axis, every form of channel
// target, each interpolation with the handles the file's numbers give, and
// clips; then malformed documents, refused with a message that says where.
// Expected values are the file's own numbers, or computed here from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/import/collada/collada_importer.h"
#include "host/import/file_importer.h"
#include "test_support.h"

namespace kin::host {
namespace {

using testing::TempDir;

// A COLLADA document of `scene` (the visual scene's nodes), with `asset`,
// `libraries` before the visual scene and `after` behind it.
std::string Document(const std::string& scene,
                     const std::string& libraries = "",
                     const std::string& asset = "",
                     const std::string& after = "",
                     const std::string& version = "1.4.1") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
         "version=\"" +
         version + "\">\n<asset>" + asset + "</asset>\n" + libraries +
         "<library_visual_scenes><visual_scene id=\"vs\" name=\"Scene\">\n" +
         scene + "</visual_scene></library_visual_scenes>\n" + after +
         "<scene><instance_visual_scene url=\"#vs\"/></scene>\n</COLLADA>\n";
}

std::string Numbers(const std::vector<double>& values) {
  std::ostringstream text;
  text.precision(17);
  for (double v : values) text << v << ' ';
  return text.str();
}

// A <source> of `values`, `stride` a key.
std::string FloatSource(const std::string& id,
                        const std::vector<double>& values, int stride) {
  return "<source id=\"" + id + "\"><float_array id=\"" + id + "-a\">" +
         Numbers(values) +
         "</float_array><technique_common><accessor source=\"#" + id +
         "-a\" count=\"" + std::to_string(values.size() / stride) +
         "\" stride=\"" + std::to_string(stride) +
         "\"/></technique_common></source>\n";
}

std::string NameSource(const std::string& id,
                       const std::vector<std::string>& names) {
  std::string words;
  for (const std::string& name : names) words += name + " ";
  return "<source id=\"" + id + "\"><Name_array id=\"" + id + "-a\">" + words +
         "</Name_array><technique_common><accessor source=\"#" + id +
         "-a\" count=\"" + std::to_string(names.size()) +
         "\"/></technique_common></source>\n";
}

// One <animation> `id` with one channel on `target`.
struct Keys {
  std::vector<double> times;
  std::vector<double> values;
  int width = 1;
  std::vector<std::string> interpolations;  // empty: no such input
  std::vector<double> in, out;              // empty: no such input
  int tangentWidth = 2;
};

std::string Animation(const std::string& id, const std::string& target,
                      const Keys& keys, const std::string& name = "") {
  std::string text = "<animation id=\"" + id + "\"" +
                     (name.empty() ? "" : " name=\"" + name + "\"") + ">\n" +
                     FloatSource(id + "-in", keys.times, 1) +
                     FloatSource(id + "-out", keys.values, keys.width);
  std::string inputs = "<input semantic=\"INPUT\" source=\"#" + id +
                       "-in\"/><input semantic=\"OUTPUT\" source=\"#" + id +
                       "-out\"/>";
  if (!keys.interpolations.empty()) {
    text += NameSource(id + "-ip", keys.interpolations);
    inputs += "<input semantic=\"INTERPOLATION\" source=\"#" + id + "-ip\"/>";
  }
  if (!keys.in.empty()) {
    text += FloatSource(id + "-it", keys.in, keys.tangentWidth);
    inputs += "<input semantic=\"IN_TANGENT\" source=\"#" + id + "-it\"/>";
  }
  if (!keys.out.empty()) {
    text += FloatSource(id + "-ot", keys.out, keys.tangentWidth);
    inputs += "<input semantic=\"OUT_TANGENT\" source=\"#" + id + "-ot\"/>";
  }
  return text + "<sampler id=\"" + id + "-s\">" + inputs +
         "</sampler>\n<channel source=\"#" + id + "-s\" target=\"" + target +
         "\"/>\n</animation>\n";
}

std::string Animations(const std::string& animations) {
  return "<library_animations>\n" + animations + "</library_animations>\n";
}

SourceScene Read(const std::string& text) {
  Result<SourceScene> scene = ReadColladaBytes(text);
  EXPECT_TRUE(scene.ok()) << scene.error().message;
  return scene.ok() ? std::move(scene).value() : SourceScene{};
}

int Count(const std::vector<std::string>& warnings, const std::string& part) {
  return static_cast<int>(std::count_if(
      warnings.begin(), warnings.end(),
      [&](const auto& w) { return w.find(part) != std::string::npos; }));
}

// The curves of property `property` of `node` in `clip`; nullptr if none.
const PropertyCurves* CurvesOf(const SourceAnimation& clip, int node,
                               int property) {
  for (const SourceChannel& channel : clip.channels) {
    if (channel.node != node) continue;
    for (const PropertyCurves& set : channel.curves) {
      if (set.property == property) return &set;
    }
  }
  return nullptr;
}

void ExpectVec(const Vec3& expected, const Vec3& actual,
               const std::string& what) {
  EXPECT_EQ(expected.x, actual.x) << what;
  EXPECT_EQ(expected.y, actual.y) << what;
  EXPECT_EQ(expected.z, actual.z) << what;
}

TEST(ColladaSceneNodes, TreeKindsNamesAndInstancedNodes) {
  const std::string libraries =
      "<library_nodes><node id=\"limb\" name=\"Limb\">"
      "<node id=\"hand\" sid=\"hand\"/></node></library_nodes>\n";
  const SourceScene scene = Read(
      Document("<node id=\"hips\" name=\"Hips\" sid=\"hips\" type=\"JOINT\">\n"
               "  <node id=\"spine\" type=\"JOINT\">\n"
               "    <instance_node url=\"#limb\"/>\n"
               "    <node/>\n"
               "  </node>\n"
               "  <instance_node url=\"#limb\"/>\n"
               "</node>\n"
               "<node id=\"body\"><instance_geometry url=\"#g\"/></node>\n"
               "<node id=\"cam\"><instance_camera url=\"#c\"/></node>\n"
               "<node id=\"lamp\"><instance_light url=\"#l\"/></node>\n",
               libraries));
  EXPECT_TRUE(scene.rootFromImporter);
  // Pre-order, children in document order, each instance a copy.
  struct Expected {
    std::string name;
    int parent;
    NodeKind kind;
    bool generated;
  };
  const std::vector<Expected> expected = {
      {"Scene", -1, NodeKind::kPlain, false},
      {"Hips", 0, NodeKind::kPlain, false},
      {"spine", 1, NodeKind::kPlain, false},
      {"Limb", 2, NodeKind::kPlain, false},
      {"hand", 3, NodeKind::kPlain, false},
      {"node 5", 2, NodeKind::kPlain, true},
      {"Limb", 1, NodeKind::kPlain, false},
      {"hand", 6, NodeKind::kPlain, false},
      {"body", 0, NodeKind::kMesh, false},
      {"cam", 0, NodeKind::kCamera, false},
      {"lamp", 0, NodeKind::kLight, false},
  };
  ASSERT_EQ(expected.size(), scene.nodes.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(expected[i].name, scene.nodes[i].name);
    EXPECT_EQ(expected[i].parent, scene.nodes[i].parent);
    EXPECT_EQ(expected[i].kind, scene.nodes[i].kind);
    EXPECT_EQ(expected[i].generated, scene.nodes[i].generatedName);
  }
}

TEST(ColladaSceneNodes, ElementsArePartsInDocumentOrderWithTheFilesNumbers) {
  const SourceScene scene = Read(Document(
      "<node id=\"n\">\n"
      "  <translate sid=\"t\">\n\t 1 2\t3  </translate>\n"
      "  <rotate sid=\"r\"> 0 0 1 90 </rotate>\n"
      "  <scale>2 3 4</scale>\n"
      "  <matrix sid=\"m\">1 2 3 4 5 6 7 8 9 10 11 12 0 0 0 1</matrix>\n"
      "  <lookat>0 0 5 0 0 0 0 1 0</lookat>\n"
      "  <skew>30 0 1 0 1 0 0</skew>\n"
      "  <translate>+1e1 -0.5 .25</translate>\n"
      "</node>\n"));
  ASSERT_EQ(2u, scene.nodes.size());
  const SourceNode& node = scene.nodes[1];
  using Kind = TransformPart::Kind;
  const std::vector<std::pair<Kind, int>> parts = {
      {Kind::kTranslate, 0}, {Kind::kAxisAngle, 1}, {Kind::kScale, 3},
      {Kind::kMatrix, 4},    {Kind::kLookAt, 8},    {Kind::kSkew, 11},
      {Kind::kTranslate, 14}};
  ASSERT_EQ(parts.size(), node.parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    EXPECT_EQ(parts[i].first, node.parts[i].kind) << i;
    EXPECT_EQ(parts[i].second, node.parts[i].property) << i;
    EXPECT_FALSE(node.parts[i].inverse) << i;
  }
  const std::vector<Vec3> properties = {
      {1, 2, 3},
      {0, 0, 1},
      {90, 0, 0},
      {2, 3, 4},
      // The matrix's columns (rows 0 to 2), then its translation.
      {1, 5, 9},
      {2, 6, 10},
      {3, 7, 11},
      {4, 8, 12},
      {0, 0, 5},
      {0, 0, 0},
      {0, 1, 0},
      {30, 0, 0},
      {0, 1, 0},
      {1, 0, 0},
      {10, -0.5, 0.25}};
  ASSERT_EQ(properties.size(), node.properties.size());
  for (size_t i = 0; i < properties.size(); ++i) {
    ExpectVec(properties[i], node.properties[i].value,
              "property " + std::to_string(i));
  }
  EXPECT_EQ("t", node.properties[0].name);
}

TEST(ColladaSceneNodes, RestTransformTakenApart) {
  // Translate, then a quarter turn about Z, then a scale of 2.
  const SourceScene scene =
      Read(Document("<node id=\"n\"><translate>1 2 3</translate>"
                    "<rotate>0 0 1 90</rotate><scale>2 2 2</scale></node>"));
  ASSERT_EQ(2u, scene.nodes.size());
  const SourceNode& node = scene.nodes[1];
  EXPECT_NEAR(1, node.position.x, 1e-12);
  EXPECT_NEAR(2, node.position.y, 1e-12);
  EXPECT_NEAR(3, node.position.z, 1e-12);
  const double half = std::sqrt(0.5);
  EXPECT_NEAR(half, std::fabs(node.rotation.w), 1e-12);
  EXPECT_NEAR(half, std::fabs(node.rotation.z), 1e-12);
  EXPECT_GT(node.rotation.w * node.rotation.z, 0);
  EXPECT_NEAR(2, node.scale.x, 1e-12);
  EXPECT_NEAR(2, node.scale.z, 1e-12);
}

TEST(ColladaSceneNodes, UnitAndUpAxis) {
  struct Case {
    std::string asset;
    Axes axes;
    double metres;
    int warnings;
  };
  const Case cases[] = {
      {"", YUpRightHanded(), 1, 0},
      {"<unit name=\"centimeter\" meter=\" 0.01 \"/><up_axis> Z_UP\n"
       "</up_axis>",
       ZUpRightHanded(), 0.01, 0},
      {"<up_axis>X_UP</up_axis><unit meter=\"0.0254\"/>",
       Axes{{1, -1}, {0, 1}, {2, 1}}, 0.0254, 0},
      {"<up_axis>W_UP</up_axis><unit meter=\"-2\"/>", YUpRightHanded(), 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asset);
    const SourceScene scene = Read(Document("<node id=\"n\"/>", "", c.asset));
    ASSERT_TRUE(scene.axes.has_value());
    EXPECT_EQ(Describe(c.axes), Describe(*scene.axes));
    EXPECT_TRUE(IsRightHanded(*scene.axes));
    ASSERT_TRUE(scene.unitMetres.has_value());
    EXPECT_EQ(c.metres, *scene.unitMetres);
    EXPECT_EQ(c.warnings, static_cast<int>(scene.warnings.size()));
  }
}

// A skin controller `id` whose joints are `joints` (names or ids).
std::string Skin(const std::string& id, const std::string& joints, bool ids) {
  const char* array = ids ? "IDREF_array" : "Name_array";
  return "<controller id=\"" + id + "\"><skin source=\"#g\">" +
         "<source id=\"" + id + "-j\"><" + array + " id=\"" + id + "-ja\">" +
         joints + "</" + array + "></source>" +
         "<joints><input semantic=\"JOINT\" source=\"#" + id +
         "-j\"/></joints></skin></controller>\n";
}

TEST(ColladaSceneSkins, JointsBySidUnderTheSkeletonElseById) {
  // Two rigs whose joints share sids; each skin finds its own through its
  // <skeleton>. A third skin names ids, a fourth names nodes by id with no
  // skeleton.
  const std::string rig = [](const std::string& prefix) {
    return "<node id=\"" + prefix +
           "root\" sid=\"root\" type=\"JOINT\">"
           "<node id=\"" +
           prefix +
           "arm\" sid=\"arm\" type=\"JOINT\"/>"
           "</node>\n";
  }("a_") + [](const std::string& prefix) {
    return "<node id=\"" + prefix +
           "root\" sid=\"root\" type=\"JOINT\">"
           "<node id=\"" +
           prefix +
           "arm\" sid=\"arm\" type=\"JOINT\"/>"
           "</node>\n";
  }("b_");
  const std::string controllers =
      "<library_controllers>" + Skin("skinA", "root arm", false) +
      Skin("skinB", "arm", false) + Skin("skinIds", "a_arm b_root", true) +
      Skin("skinNoSkeleton", "b_arm nowhere", false) +
      "</library_controllers>\n";
  const std::string meshes =
      "<node id=\"meshB\"><instance_controller url=\"#skinB\">"
      "<skeleton>#b_root</skeleton></instance_controller></node>\n"
      "<node id=\"meshA\"><instance_controller url=\"#skinA\">"
      "<skeleton>#a_root</skeleton></instance_controller></node>\n"
      "<node id=\"meshIds\"><instance_controller url=\"#skinIds\"/></node>\n"
      "<node id=\"meshNone\"><instance_controller url=\"#skinNoSkeleton\"/>"
      "</node>\n"
      "<node id=\"meshLost\"><instance_controller url=\"#lost\"/></node>\n";
  const SourceScene scene = Read(Document(rig + meshes, controllers));
  std::vector<std::string> joints;
  for (int joint : scene.skinJoints) joints.push_back(scene.nodes[joint].name);
  // In the order the skins list them, without repeats.
  EXPECT_EQ((std::vector<std::string>{"b_arm", "a_root", "a_arm", "b_root"}),
            joints);
  EXPECT_EQ(1, Count(scene.warnings, "1 skin joints name no node"));
  EXPECT_EQ(1, Count(scene.warnings, "'#lost'"));
}

// A node "n" with `elements`, animated by `animations`.
SourceScene Animated(const std::string& elements, const std::string& animations,
                     const std::string& clips = "") {
  return Read(Document("<node id=\"n\" name=\"N\">" + elements + "</node>\n",
                       Animations(animations), "", clips));
}

TEST(ColladaSceneTargets, EveryFormReachesItsPropertyAndComponent) {
  const std::string elements =
      "<translate sid=\"t\">0 0 0</translate>"  // property 0
      "<rotate sid=\"r\">0 0 1 0</rotate>"      // properties 1, 2
      "<scale sid=\"s\">1 1 1</scale>"          // property 3
      "<matrix sid=\"m\">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>"  // 4-7
      "<lookat sid=\"l\">0 0 1 0 0 0 0 1 0</lookat>"                // 8-10
      "<skew sid=\"k\">0 1 0 0 0 1 0</skew>";                       // 11-13
  struct Case {
    std::string target;
    int width;
    // For each of the `width` values: property and component.
    std::vector<std::pair<int, int>> slots;
  };
  const Case cases[] = {
      {"n/t", 3, {{0, 0}, {0, 1}, {0, 2}}},
      {"n/t.Y", 1, {{0, 1}}},
      {"n/t(2)", 1, {{0, 2}}},
      {"n/r", 4, {{1, 0}, {1, 1}, {1, 2}, {2, 0}}},
      {"n/r.ANGLE", 1, {{2, 0}}},
      {"n/r.X", 1, {{1, 0}}},
      {"n/r(3)", 1, {{2, 0}}},
      {"n/s.Z", 1, {{3, 2}}},
      // Row 1, column 3: the translation's y; row 2, column 0: column 0's
      // z.
      {"n/m(1)(3)", 1, {{7, 1}}},
      {"n/m(2)(0)", 1, {{4, 2}}},
      {"n/m(6)", 1, {{6, 1}}},
      {"n/l(4)", 1, {{9, 1}}},
      {"n/k(0)", 1, {{11, 0}}},
      {"n/k(5)", 1, {{13, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Keys keys;
    keys.times = {0, 1};
    keys.width = c.width;
    for (int k = 0; k < 2; ++k) {
      for (int v = 0; v < c.width; ++v) keys.values.push_back(10 * k + v + 1);
    }
    const SourceScene scene =
        Animated(elements, Animation("a", c.target, keys));
    ASSERT_EQ(1u, scene.animations.size());
    const SourceAnimation& clip = scene.animations[0];
    ASSERT_EQ(1u, clip.channels.size());
    EXPECT_EQ(1, clip.channels[0].node);
    int curves = 0;
    for (const PropertyCurves& set : clip.channels[0].curves) {
      for (const auto& curve : set.curves) curves += curve ? 1 : 0;
    }
    EXPECT_EQ(c.width, curves);
    for (int v = 0; v < c.width; ++v) {
      const PropertyCurves* set = CurvesOf(clip, 1, c.slots[v].first);
      ASSERT_NE(nullptr, set) << v;
      const auto& curve = set->curves[c.slots[v].second];
      ASSERT_NE(nullptr, curve) << v;
      ASSERT_EQ(2u, curve->keys.size());
      EXPECT_EQ(v + 1, curve->keys[0].value);
      EXPECT_EQ(v + 11, curve->keys[1].value);
      EXPECT_EQ(1, curve->keys[1].time);
    }
  }
}

TEST(ColladaSceneTargets, AMatrixAnimatedWholeLeavesItsBottomRowOut) {
  Keys keys;
  keys.times = {0, 1};
  keys.width = 16;
  keys.values = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7,  0, 0, 0, 1,
                 1, 0, 0, 8, 0, 1, 0, 9, 0, 0, 1, 10, 0, 0, 0, 1};
  const std::string matrix =
      "<matrix sid=\"m\">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>";
  SourceScene scene = Animated(matrix, Animation("a", "n/m", keys));
  ASSERT_EQ(1u, scene.animations.size());
  const PropertyCurves* translation = CurvesOf(scene.animations[0], 1, 3);
  ASSERT_NE(nullptr, translation);
  EXPECT_EQ(6, translation->curves[1]->keys[0].value);
  EXPECT_EQ(10, translation->curves[2]->keys[1].value);
  EXPECT_EQ(0, Count(scene.warnings, "bottom row"));
  // A bottom row that leaves 0 0 0 1 is said, and not applied.
  keys.values[31] = 2;
  scene = Animated(matrix, Animation("a", "n/m", keys));
  EXPECT_EQ(1, Count(scene.warnings, "channel 'n/m' moves the bottom row"));
  // So is one in the node's own matrix.
  scene = Read(Document(
      "<node id=\"p\"><matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0.5 0 1</matrix>"
      "</node>"));
  EXPECT_EQ(1, Count(scene.warnings, "node 'p' has a <matrix> whose bottom"));
}

TEST(ColladaSceneTargets, ChannelsOnNothingAreCountedAndIgnored) {
  Keys keys;
  keys.times = {0, 1};
  keys.values = {0, 1};
  const SourceScene scene = Animated(
      "<translate sid=\"t\">0 0 0</translate>",
      Animation("a", "n/t.X", keys) + Animation("b", "n/nosid.X", keys) +
          Animation("c", "elsewhere/t.X", keys) +
          Animation("d", "n/t.ANGLE", keys) + Animation("e", "n/t.X", keys) +
          Animation("f", "material/param", keys));
  EXPECT_EQ(1, Count(scene.warnings, "4 animation channels target no"));
  EXPECT_EQ(1, Count(scene.warnings, "1 animation channels drive a value"));
}

// The curve of the one channel of `scene`'s only clip on its x (property
// `property`, component `component`).
ScalarCurve OnlyCurve(const SourceScene& scene, int property = 0,
                      int component = 0) {
  if (scene.animations.size() != 1) return {};
  const PropertyCurves* set = CurvesOf(scene.animations[0], 1, property);
  if (set == nullptr || !set->curves[component]) return {};
  return *set->curves[component];
}

TEST(ColladaSceneCurves, StepLinearBezierAndHermiteKeys) {
  // Four keys: STEP, LINEAR, BEZIER, HERMITE (the last's own is unused).
  Keys keys;
  keys.times = {0, 1, 2, 4};
  keys.values = {0, 10, 20, -5};
  keys.interpolations = {"STEP", "LINEAR", "BEZIER", "HERMITE"};
  // (time, value) pairs a key.
  keys.in = {0, 0, 0.9, 9, 3.5, 40, 0, 0};
  keys.out = {0, 0, 1.1, 11, 2.2, 30, 1.5, -9};
  // Key 2's out-handle starts the BEZIER segment 2 -> 3, key 3's in-handle
  // ends it; for HERMITE key 3 starts nothing.
  const SourceScene scene = Animated("<translate sid=\"t\">0 0 0</translate>",
                                     Animation("a", "n/t.X", keys));
  const ScalarCurve curve = OnlyCurve(scene);
  ASSERT_EQ(4u, curve.keys.size());
  EXPECT_EQ(CurveInterpolation::kConstant, curve.keys[0].interpolation);
  EXPECT_EQ(CurveInterpolation::kLinear, curve.keys[1].interpolation);
  EXPECT_EQ(CurveInterpolation::kBezier, curve.keys[2].interpolation);
  EXPECT_EQ(2.2, curve.keys[2].rightTime);
  EXPECT_EQ(30, curve.keys[2].rightValue);
  EXPECT_EQ(0, curve.keys[3].leftTime);  // key 3's IN_TANGENT: (0, 0)
  EXPECT_EQ(0, curve.keys[3].leftValue);
  EXPECT_EQ(Extrapolation::kConstant, curve.before.mode);
  EXPECT_TRUE(scene.warnings.empty());

  // HERMITE: the Bezier control points P0 + T0 / 3 and P1 - T1 / 3, with
  // the tangents as (time, value) vectors.
  Keys hermite;
  hermite.times = {1, 4};
  hermite.values = {2, 8};
  hermite.interpolations = {"HERMITE", "HERMITE"};
  hermite.out = {3, 12, 0, 0};
  hermite.in = {0, 0, 6, -3};
  const ScalarCurve h =
      OnlyCurve(Animated("<translate sid=\"t\">0 0 0</translate>",
                         Animation("a", "n/t.X", hermite)));
  ASSERT_EQ(2u, h.keys.size());
  EXPECT_EQ(CurveInterpolation::kBezier, h.keys[0].interpolation);
  EXPECT_DOUBLE_EQ(1 + 3.0 / 3, h.keys[0].rightTime);
  EXPECT_DOUBLE_EQ(2 + 12.0 / 3, h.keys[0].rightValue);
  EXPECT_DOUBLE_EQ(4 - 6.0 / 3, h.keys[1].leftTime);
  EXPECT_DOUBLE_EQ(8 + 3.0 / 3, h.keys[1].leftValue);
}

TEST(ColladaSceneCurves, SeveralValuesTakeTheirTangentsPairwiseOrByOneTime) {
  // A whole <translate>: three values a key, tangents as (time, value)
  // pairs (6 a key) or as one time and three values (4 a key).
  Keys pairs;
  pairs.times = {0, 3};
  pairs.width = 3;
  pairs.values = {0, 0, 0, 3, 6, 9};
  pairs.interpolations = {"BEZIER", "BEZIER"};
  pairs.out = {1, 1, 1.5, 2, 0.5, 3, 0, 0, 0, 0, 0, 0};
  pairs.in = {0, 0, 0, 0, 0, 0, 2, 4, 2.5, 5, 1, 6};
  pairs.tangentWidth = 6;
  SourceScene scene = Animated("<translate sid=\"t\">0 0 0</translate>",
                               Animation("a", "n/t", pairs));
  for (int j = 0; j < 3; ++j) {
    const ScalarCurve curve = OnlyCurve(scene, 0, j);
    ASSERT_EQ(2u, curve.keys.size()) << j;
    EXPECT_EQ(pairs.out[2 * j], curve.keys[0].rightTime) << j;
    EXPECT_EQ(pairs.out[2 * j + 1], curve.keys[0].rightValue) << j;
    EXPECT_EQ(pairs.in[6 + 2 * j], curve.keys[1].leftTime) << j;
    EXPECT_EQ(pairs.in[6 + 2 * j + 1], curve.keys[1].leftValue) << j;
  }
  Keys shared = pairs;
  shared.out = {1, 10, 20, 30, 0, 0, 0, 0};
  shared.in = {0, 0, 0, 0, 2, 40, 50, 60};
  shared.tangentWidth = 4;
  scene = Animated("<translate sid=\"t\">0 0 0</translate>",
                   Animation("a", "n/t", shared));
  for (int j = 0; j < 3; ++j) {
    const ScalarCurve curve = OnlyCurve(scene, 0, j);
    ASSERT_EQ(2u, curve.keys.size()) << j;
    EXPECT_EQ(1, curve.keys[0].rightTime) << j;
    EXPECT_EQ(shared.out[1 + j], curve.keys[0].rightValue) << j;
    EXPECT_EQ(2, curve.keys[1].leftTime) << j;
    EXPECT_EQ(shared.in[5 + j], curve.keys[1].leftValue) << j;
  }
}

TEST(ColladaSceneCurves, WhatIsNotDrawnAsAskedIsDrawnStraightWithOneWarning) {
  struct Case {
    const char* what;
    Keys keys;
    const char* warning;
  };
  Keys oneD;
  oneD.times = {0, 1, 2};
  oneD.values = {0, 10, 0};
  oneD.interpolations = {"BEZIER", "BEZIER", "BEZIER"};
  oneD.in = {1, 2, 3};
  oneD.out = {1, 2, 3};
  oneD.tangentWidth = 1;
  Keys none = oneD;
  none.in.clear();
  none.out.clear();
  Keys cardinal = none;
  cardinal.interpolations = {"CARDINAL", "BSPLINE", "LINEAR"};
  const Case cases[] = {
      {"1D tangents", oneD,
       "channel 'n/t.X' gives BEZIER or HERMITE keys tangents of one number"},
      {"no tangents", none, "channel 'n/t.X' has BEZIER or HERMITE keys but"},
      {"CARDINAL and BSPLINE", cardinal, "channel 'n/t.X' has CARDINAL keys"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SourceScene scene = Animated("<translate sid=\"t\">0 0 0</translate>",
                                       Animation("a", "n/t.X", c.keys));
    const ScalarCurve curve = OnlyCurve(scene);
    ASSERT_EQ(3u, curve.keys.size());
    for (const CurveKey& key : curve.keys) {
      EXPECT_EQ(CurveInterpolation::kLinear, key.interpolation);
    }
    // One warning for the channel, whatever its number of keys.
    EXPECT_EQ(1, Count(scene.warnings, c.warning))
        << ::testing::PrintToString(scene.warnings);
  }
}

TEST(ColladaSceneCurves, SamplerBehavioursAreExtrapolations) {
  Keys keys;
  keys.times = {0, 1};
  keys.values = {0, 1};
  std::string text = Animation("a", "n/t.X", keys);
  const size_t sampler = text.find("<sampler id=\"a-s\"");
  text.insert(sampler + 17,
              " pre_behavior=\"CYCLE\" post_behavior=\"GRADIENT\"");
  const ScalarCurve curve =
      OnlyCurve(Animated("<translate sid=\"t\">0 0 0</translate>", text));
  EXPECT_EQ(Extrapolation::kRepeat, curve.before.mode);
  EXPECT_EQ(Extrapolation::kLinear, curve.after.mode);
}

TEST(ColladaSceneClips, ClipsCutWindowsFromTheirAnimations) {
  Keys keys;
  keys.times = {0, 1, 2};
  keys.values = {0, 1, 2};
  const std::string animations =
      "<animation id=\"outer\">" + Animation("x", "n/t.X", keys) +
      "</animation>" + Animation("y", "n/t.Y", keys, "Yname");
  const std::string clips =
      "<library_animation_clips>"
      "<animation_clip id=\"c1\" name=\"first\" start=\"0.5\" end=\"1.5\">"
      "<instance_animation url=\"#outer\"/></animation_clip>"
      "<animation_clip id=\"c2\" start=\"0\">"
      "<instance_animation url=\"#y\"/><instance_animation url=\"#gone\"/>"
      "</animation_clip></library_animation_clips>\n";
  const SourceScene scene =
      Animated("<translate sid=\"t\">0 0 0</translate>", animations, clips);
  ASSERT_EQ(2u, scene.animations.size());
  const SourceAnimation& first = scene.animations[0];
  EXPECT_EQ("first", first.name);
  EXPECT_EQ(0.5, first.startSeconds);
  ASSERT_TRUE(first.endSeconds.has_value());
  EXPECT_EQ(1.5, *first.endSeconds);
  // The nested animation's channel, on x only.
  const PropertyCurves* set = CurvesOf(first, 1, 0);
  ASSERT_NE(nullptr, set);
  EXPECT_NE(nullptr, set->curves[0]);
  EXPECT_EQ(nullptr, set->curves[1]);
  const SourceAnimation& second = scene.animations[1];
  EXPECT_EQ("c2", second.name);  // no name: the id
  EXPECT_FALSE(second.endSeconds.has_value());
  set = CurvesOf(second, 1, 0);
  ASSERT_NE(nullptr, set);
  EXPECT_EQ(nullptr, set->curves[0]);
  EXPECT_NE(nullptr, set->curves[1]);
  EXPECT_EQ(1, Count(scene.warnings, "1 animations named by clips"));

  // Without clips: one clip of everything from 0, named after the one
  // top-level animation (name, else id).
  const SourceScene whole =
      Animated("<translate sid=\"t\">0 0 0</translate>",
               "<animation id=\"all\">" + animations + "</animation>");
  ASSERT_EQ(1u, whole.animations.size());
  EXPECT_EQ("all", whole.animations[0].name);
  EXPECT_EQ(0, whole.animations[0].startSeconds);
  EXPECT_FALSE(whole.animations[0].endSeconds.has_value());
  set = CurvesOf(whole.animations[0], 1, 0);
  ASSERT_NE(nullptr, set);
  EXPECT_TRUE(set->curves[0] && set->curves[1]);
}

TEST(ColladaSceneClips, AnInstancedNodeIsDrivenEverywhere) {
  Keys keys;
  keys.times = {0, 1};
  keys.values = {0, 1};
  const SourceScene scene = Read(Document(
      "<node id=\"a\"><instance_node url=\"#lib\"/></node>"
      "<node id=\"b\"><instance_node url=\"#lib\"/></node>",
      "<library_nodes><node id=\"lib\"><translate sid=\"t\">0 0 0</translate>"
      "</node></library_nodes>" +
          Animations(Animation("m", "lib/t.X", keys))));
  ASSERT_EQ(1u, scene.animations.size());
  std::vector<int> driven;
  for (const SourceChannel& channel : scene.animations[0].channels) {
    driven.push_back(channel.node);
  }
  std::sort(driven.begin(), driven.end());
  EXPECT_EQ((std::vector<int>{2, 4}), driven);
}

TEST(ColladaSceneFiles, VersionsAndDispatchByNameOrContent) {
  const std::string text = Document("<node id=\"n\"/>", "", "", "", "1.5.0");
  const SourceScene scene = Read(text);
  EXPECT_EQ(2u, scene.nodes.size());
  TempDir dir;
  const std::string upper = dir.Write("RIG.DAE", text);
  const std::string other = dir.Write("rig.xml", text);
  const std::string plain = dir.Write("notes.xml",
                                      "<?xml version=\"1.0\"?>"
                                      "<!-- a comment -->"
                                      "<notes/>");
  EXPECT_TRUE(IsColladaFile(upper));
  EXPECT_TRUE(IsColladaFile(other));
  EXPECT_TRUE(IsColladaFile(dir / "missing.dae"));
  EXPECT_FALSE(IsColladaFile(plain));
  for (const std::string& path : {upper, other}) {
    const Result<SourceScene> imported = FileImporter().Import(path);
    ASSERT_TRUE(imported.ok()) << imported.error().message;
    EXPECT_EQ("n", imported.value().nodes[1].name);
  }
}

// Errors: each edit of a good document, and a part of the message.
TEST(ColladaSceneErrors, MalformedDocumentsAreRefusedSayingWhere) {
  Keys keys;
  keys.times = {0, 1};
  keys.values = {0, 1};
  const std::string good =
      Document("<node id=\"n\"><translate sid=\"t\">0 0 0</translate></node>",
               Animations(Animation("a", "n/t.X", keys)));
  ASSERT_TRUE(ReadColladaBytes(good).ok());
  const auto edit = [&good](const std::string& from, const std::string& to) {
    std::string text = good;
    const size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  const std::string deep = [] {
    std::string nodes;
    for (int i = 0; i < 120; ++i) nodes += "<node>";
    for (int i = 0; i < 120; ++i) nodes += "</node>";
    return Document(nodes);
  }();
  struct Case {
    const char* what;
    std::string text;
    const char* says;
  };
  const Case cases[] = {
      {"not XML", "<COLLADA><asset>", "not well-formed XML"},
      {"another root", "<?xml version=\"1.0\"?><svg/>",
       "root element is not COLLADA"},
      {"no visual scene", "<COLLADA version=\"1.4.1\"><asset/></COLLADA>",
       "no visual scene"},
      {"nested too deeply", deep, "nests deeper than the 100 levels"},
      {"a word that is not a number",
       edit(">0 1 </float_array>",
            ">0 1x </"
            "float_array>"),
       "'1x', which is not a finite number"},
      {"a number too large",
       edit(">0 1 </float_array>",
            ">0 1e999 </"
            "float_array>"),
       "'1e999', which is not a finite number"},
      {"an element with too few numbers",
       edit("<translate sid=\"t\">0 0 0<", "<translate sid=\"t\">0 0<"),
       "<translate> at line 13 holds 2 numbers, where <translate> takes 3"},
      {"an accessor past its array",
       edit("count=\"2\" stride=\"1\"", "count=\"3\" stride=\"1\""),
       "source 'a-in' (line 6): its accessor reads 3 keys of 1 values from 0, "
       "outside the 2 values of its array"},
      {"an offset past its array",
       edit("count=\"2\" stride=\"1\"",
            "count=\"2\" stride=\"1\" offset=\"1\""),
       "outside the 2 values of its array"},
      {"a huge count",
       edit("count=\"2\" stride=\"1\"",
            "count=\"18446744073709551615\" stride=\"1\""),
       "outside the 2 values"},
      {"a stride of 0",
       edit("count=\"2\" stride=\"1\"", "count=\"2\" stride=\"0\""),
       "outside the 2 values"},
      {"times without values",
       edit("<input semantic=\"OUTPUT\" source=\"#a-out\"/>", ""),
       "channel 'n/t.X' (line 9): its sampler has no INPUT or no OUTPUT"},
      {"a missing sampler", edit("source=\"#a-s\"", "source=\"#b-s\""),
       "animation 'a', channel 'n/t.X' (line 9): its sampler '#b-s' is not "
       "in the file"},
      {"a missing source", edit("source=\"#a-out\"", "source=\"#gone\""),
       "its OUTPUT source '#gone' is not in the file"},
      {"a width its target does not take",
       edit("target=\"n/t.X\"", "target=\"n/t\""),
       "channel 'n/t': its OUTPUT has 1 values a key, where its target takes "
       "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result<SourceScene> scene = ReadColladaBytes(c.text);
    ASSERT_FALSE(scene.ok());
    EXPECT_EQ(ErrorKind::kInvalidInput, scene.error().kind);
    EXPECT_NE(std::string::npos, scene.error().message.find(c.says))
        << scene.error().message;
  }
}

TEST(ColladaSceneErrors, KeysOfDifferentLengthsAndBadTangentsAreRefused) {
  Keys shortValues;
  shortValues.times = {0, 1, 2};
  shortValues.values = {0, 1};
  Keys badTangents;
  badTangents.times = {0, 1};
  badTangents.width = 3;
  badTangents.values = {0, 0, 0, 1, 1, 1};
  badTangents.interpolations = {"BEZIER", "BEZIER"};
  badTangents.in = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  badTangents.out = badTangents.in;
  badTangents.tangentWidth = 5;
  Keys backwards;
  backwards.times = {0, 2, 1.5};
  backwards.values = {0, 1, 2};
  const std::pair<Keys, const char*> cases[] = {
      {shortValues, "3 key times but 2 OUTPUT entries (source 'a-out')"},
      {badTangents,
       "its IN_TANGENT has 5 numbers a key, where 3 values take 6"},
      {backwards,
       "animation 'a', channel 'n/t.X' (line 9): sampler 'a-s', INPUT "
       "source 'a-in': key 2 is at 1.5 s, before key 1 at 2 s: expected key "
       "times that do not decrease (keys at one time make a step)"},
  };
  for (const auto& [keys, says] : cases) {
    SCOPED_TRACE(says);
    const Result<SourceScene> scene = ReadColladaBytes(Document(
        "<node id=\"n\"><translate sid=\"t\">0 0 0</translate></node>",
        Animations(Animation("a", keys.width == 3 ? "n/t" : "n/t.X", keys))));
    ASSERT_FALSE(scene.ok());
    EXPECT_NE(std::string::npos, scene.error().message.find(says))
        << scene.error().message;
  }
}

TEST(ColladaSceneCurves, KeysAtOneTimeAreAStep) {
  Keys keys;
  keys.times = {0, 1, 1, 2};
  keys.values = {0, 1, 5, 6};
  const SourceScene scene = Read(
      Document("<node id=\"n\"><translate sid=\"t\">0 0 0</translate></node>",
               Animations(Animation("a", "n/t.X", keys))));
  ASSERT_EQ(1u, scene.animations.size());
  const PropertyCurves* set = CurvesOf(scene.animations[0], 1, 0);
  ASSERT_NE(nullptr, set);
  ASSERT_NE(nullptr, set->curves[0]);
  ASSERT_EQ(4u, set->curves[0]->keys.size());
  EXPECT_EQ(1, set->curves[0]->keys[2].time);
  EXPECT_EQ(5, set->curves[0]->keys[2].value);
}

TEST(ColladaSceneFiles, AFloatArrayIsReadAsTheNumbersItHoldsWhateverItsCount) {
  Keys keys;
  keys.times = {0, 1};
  keys.values = {0, 1};
  // Animation i's INPUT array says it holds i + 3 numbers; it holds 2.
  std::string animations;
  for (int i = 0; i < 7; ++i) {
    const std::string id = "a" + std::to_string(i);
    std::string text = Animation(id, "n/t.X", keys);
    const std::string array = "id=\"" + id + "-in-a\"";
    text.replace(text.find(array), array.size(),
                 array + " count=\"" + std::to_string(i + 3) + "\"");
    animations += text;
  }
  const std::string node =
      "<node id=\"n\"><translate sid=\"t\">0 0 0</translate></node>";
  SourceScene scene = Read(Document(node, Animations(animations)));
  EXPECT_EQ(5, Count(scene.warnings, "says count='"));
  EXPECT_EQ(1, Count(scene.warnings,
                     "<float_array> 'a0-in-a' at line 6 says count='3' but "
                     "holds 2 numbers: the numbers it holds are used"));
  EXPECT_EQ(1, Count(scene.warnings,
                     "2 more <float_array>s hold another count of numbers "
                     "than their count says: the numbers each holds are "
                     "used"));
  // The keys are the two numbers each holds.
  ASSERT_FALSE(scene.animations.empty());
  const PropertyCurves* set = CurvesOf(scene.animations[0], 1, 0);
  ASSERT_NE(nullptr, set);
  ASSERT_NE(nullptr, set->curves[0]);
  EXPECT_EQ(2u, set->curves[0]->keys.size());
  // A count that is no number is warned of too; one that agrees is not.
  std::string named = Animation("a", "n/t.X", keys);
  named.replace(named.find("id=\"a-in-a\""), 11, "id=\"a-in-a\" count=\"two\"");
  named.replace(named.find("id=\"a-out-a\""), 12, "id=\"a-out-a\" count=\"2\"");
  scene = Read(Document(node, Animations(named)));
  ASSERT_EQ(1u, scene.warnings.size());
  EXPECT_NE(std::string::npos,
            scene.warnings[0].find("<float_array> 'a-in-a' at line 6 says "
                                   "count='two' but holds 2 numbers"))
      << scene.warnings[0];
}

TEST(ColladaSceneErrors, InstancesThatLoopOrExplodeAreRefused) {
  // A library node that instances itself through another.
  Result<SourceScene> scene = ReadColladaBytes(Document(
      "<node id=\"top\"><instance_node url=\"#a\"/></node>",
      "<library_nodes><node id=\"a\"><instance_node url=\"#b\"/></node>"
      "<node id=\"b\"><instance_node url=\"#a\"/></node></library_nodes>"));
  ASSERT_FALSE(scene.ok());
  EXPECT_NE(std::string::npos,
            scene.error().message.find(
                "node 'a' (line 4) is its own ancestor through "
                "<instance_node url='#a'>"))
      << scene.error().message;
  // Twenty levels, each instancing the next twice: a million nodes.
  std::string library = "<library_nodes>";
  for (int i = 0; i < 20; ++i) {
    const std::string next = "#l" + std::to_string(i + 1);
    library += "<node id=\"l" + std::to_string(i) + "\"><instance_node url=\"" +
               next + "\"/><instance_node url=\"" + next + "\"/></node>";
  }
  library += "<node id=\"l20\"/></library_nodes>";
  scene = ReadColladaBytes(Document(
      "<node id=\"top\"><instance_node url=\"#l0\"/></node>", library));
  ASSERT_FALSE(scene.ok());
  EXPECT_NE(std::string::npos,
            scene.error().message.find("makes more than 262144 nodes"))
      << scene.error().message;
  // A chain of library nodes deeper than any scene nests.
  library = "<library_nodes>";
  for (int i = 0; i < 1100; ++i) {
    library += "<node id=\"c" + std::to_string(i) +
               "\"><instance_node url=\"#c" + std::to_string(i + 1) +
               "\"/></node>";
  }
  library += "<node id=\"c1100\"/></library_nodes>";
  scene = ReadColladaBytes(Document(
      "<node id=\"top\"><instance_node url=\"#c0\"/></node>", library));
  ASSERT_FALSE(scene.ok());
  EXPECT_NE(std::string::npos,
            scene.error().message.find("nodes nest deeper than 1024 levels"))
      << scene.error().message;
  // A missing instance is left out, with a warning.
  const SourceScene kept = Read(
      Document("<node id=\"top\"><instance_node url=\"#nowhere\"/></node>"));
  EXPECT_EQ(2u, kept.nodes.size());
  EXPECT_EQ(1, Count(kept.warnings, "1 <instance_node>s name no node"));
}

}  // namespace
}  // namespace kin::host
