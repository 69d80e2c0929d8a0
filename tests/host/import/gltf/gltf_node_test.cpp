// The glTF importer's nodes and animations: nodes matched by index, never
// by name, parents first, the scene to import, matrices taken apart, node
// kinds and skin joints; what an animation leaves out is said, and the
// extras `kin convert` writes come back exactly.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gltf_small_rig.h"
#include "gltf_test_file.h"
#include "host/base/axes.h"
#include "host/import/gltf/gltf_importer.h"
#include "test_support.h"

namespace kin::host {
namespace {

using gltf_rig::ChannelOf;
using gltf_rig::Import;
using gltf_rig::SmallRig;
using gltf_test::Form;
using gltf_test::GltfFile;
using gltf_test::json;
using testing::TempDir;

// A file of bare nodes: `nodes` as given, an animation whose channel
// `c` turns node `animated[c]` (one key each), and no buffer views beyond
// the keys.
GltfFile Nodes(const json& nodes, const std::vector<int>& animated) {
  GltfFile file;
  file.doc["nodes"] = nodes;
  const int time = file.Floats({0}, "SCALAR");
  const int turn = file.Floats({0, 0, 0, 1}, "VEC4");
  for (const int node : animated) file.Channel(0, node, "rotation", time, turn);
  return file;
}

std::vector<std::string> Names(const SourceScene& scene) {
  std::vector<std::string> names;
  for (const SourceNode& node : scene.nodes) names.push_back(node.name);
  return names;
}

std::vector<int> Parents(const SourceScene& scene) {
  std::vector<int> parents;
  for (const SourceNode& node : scene.nodes) parents.push_back(node.parent);
  return parents;
}

TEST(GltfNodes, NodesAreMatchedByIndexNeverByName) {
  // Two joints called "joint", each turned by its own channel: two nodes,
  // each with its own keys.
  GltfFile file = Nodes({{{"name", "root"}, {"children", {1, 2}}},
                         {{"name", "joint"}, {"translation", {1, 0, 0}}},
                         {{"name", "joint"}, {"translation", {0, 2, 0}}}},
                        {});
  const int time = file.Floats({0}, "SCALAR");
  file.Channel(0, 1, "rotation", time, file.Floats({1, 0, 0, 0}, "VEC4"));
  file.Channel(0, 2, "rotation", time, file.Floats({0, 1, 0, 0}, "VEC4"));
  TempDir dir;
  const Result<SourceScene> imported = Import(file, dir);
  ASSERT_TRUE(imported.ok()) << imported.error().message;
  const SourceScene& scene = imported.value();
  EXPECT_EQ((std::vector<std::string>{"root", "joint", "joint"}), Names(scene));
  EXPECT_EQ(2.0, scene.nodes[2].position.y);
  const SourceAnimation& clip = scene.animations[0];
  EXPECT_EQ(1.0, ChannelOf(clip, 1).rotations[0].value.x);
  EXPECT_EQ(1.0, ChannelOf(clip, 2).rotations[0].value.y);
}

TEST(GltfNodes, NodesComeParentsFirstAndChannelsFollowThem) {
  // The file lists a leaf before its parent: the scene puts every parent
  // first (pre-order, children in the order listed), and the channels name
  // the nodes' new places. Unnamed nodes are named by their file index.
  const GltfFile file = Nodes({{{"name", "leaf"}},
                               {{"name", "top"}, {"children", {3, 2}}},
                               {{"children", {0}}},
                               {{"name", "side"}}},
                              {0, 2});
  TempDir dir;
  const Result<SourceScene> imported = Import(file, dir);
  ASSERT_TRUE(imported.ok()) << imported.error().message;
  const SourceScene& scene = imported.value();
  EXPECT_FALSE(scene.rootFromImporter);
  EXPECT_EQ((std::vector<std::string>{"top", "side", "nodes[2]", "leaf"}),
            Names(scene));
  EXPECT_EQ((std::vector<int>{-1, 0, 0, 2}), Parents(scene));
  EXPECT_TRUE(scene.nodes[2].generatedName);
  EXPECT_FALSE(scene.nodes[3].generatedName);
  const SourceAnimation& clip = scene.animations[0];
  EXPECT_EQ("animation_0", clip.name);
  ASSERT_EQ(2u, clip.channels.size());
  EXPECT_EQ(3, clip.channels[0].node);  // file node 0, "leaf"
  EXPECT_EQ(2, clip.channels[1].node);  // file node 2
}

TEST(GltfNodes, SeveralTopLevelNodesGetARootOfTheImporter) {
  GltfFile file =
      Nodes({{{"name", "a"}}, {{"name", "b"}}, {{"name", "c"}}}, {0});
  file.doc["scenes"] = {{{"name", "stage"}, {"nodes", {2, 0}}}};
  TempDir dir;
  const Result<SourceScene> imported = Import(file, dir);
  ASSERT_TRUE(imported.ok()) << imported.error().message;
  const SourceScene& scene = imported.value();
  EXPECT_TRUE(scene.rootFromImporter);
  // The scene's nodes in its order; "b" is in no scene.
  EXPECT_EQ((std::vector<std::string>{"stage", "c", "a"}), Names(scene));
  EXPECT_EQ((std::vector<int>{-1, 0, 0}), Parents(scene));
  EXPECT_EQ(2, scene.animations[0].channels[0].node);
}

TEST(GltfNodes, TheDefaultSceneElseTheFirstElseEveryTopLevelNode) {
  const json nodes = {
      {{"name", "a"}}, {{"name", "b"}, {"children", {2}}}, {{"name", "c"}}};
  struct Case {
    json scenes;  // null: none
    json scene;   // null: none
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {{{{"nodes", {0}}}, {{"nodes", {1}}}}, 1, {"b", "c"}},
      {{{{"nodes", {0}}}, {{"nodes", {1}}}}, nullptr, {"a"}},
      {nullptr, nullptr, {"scene", "a", "b", "c"}},
  };
  for (const Case& c : cases) {
    GltfFile file = Nodes(nodes, {});
    if (!c.scenes.is_null()) file.doc["scenes"] = c.scenes;
    if (!c.scene.is_null()) file.doc["scene"] = c.scene;
    TempDir dir;
    const Result<SourceScene> imported = Import(file, dir);
    ASSERT_TRUE(imported.ok()) << imported.error().message;
    EXPECT_EQ(c.names, Names(imported.value())) << file.doc.dump();
  }
}

TEST(GltfNodes, AMatrixIsTakenApartIntoItsTransform) {
  // Translation (1, 2, 3), a quarter turn about z, scale (2, 3, 4);
  // column-major.
  const GltfFile file =
      Nodes({{{"name", "m"},
              {"matrix", {0, 2, 0, 0, -3, 0, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1}}}},
            {});
  TempDir dir;
  const Result<SourceScene> imported = Import(file, dir);
  ASSERT_TRUE(imported.ok()) << imported.error().message;
  const SourceNode& node = imported.value().nodes[0];
  EXPECT_NEAR(1, node.position.x, 1e-12);
  EXPECT_NEAR(2, node.position.y, 1e-12);
  EXPECT_NEAR(3, node.position.z, 1e-12);
  EXPECT_NEAR(std::sqrt(0.5), node.rotation.w, 1e-12);
  EXPECT_NEAR(std::sqrt(0.5), std::fabs(node.rotation.z), 1e-12);
  EXPECT_NEAR(0, node.rotation.x, 1e-12);
  EXPECT_NEAR(2, node.scale.x, 1e-12);
  EXPECT_NEAR(3, node.scale.y, 1e-12);
  EXPECT_NEAR(4, node.scale.z, 1e-12);
  // w and z of the same sign: a turn from +x towards +y.
  EXPECT_GT(node.rotation.w * node.rotation.z, 0);
}

TEST(GltfNodes, KindsAndTheJointsOfEverySkin) {
  GltfFile file =
      Nodes({{{"name", "root"}, {"children", {1, 2, 3, 4, 5}}},
             {{"name", "mesh"}, {"mesh", 0}},
             {{"name", "camera"}, {"camera", 0}},
             {{"name", "lamp"},
              {"extensions", {{"KHR_lights_punctual", {{"light", 0}}}}}},
             {{"name", "j1"}},
             {{"name", "j2"}}},
            {});
  file.doc["meshes"] = {{{"primitives", json::array()}}};
  file.doc["cameras"] = {{{"type", "perspective"},
                          {"perspective", {{"yfov", 1}, {"znear", 0.1}}}}};
  file.doc["extensions"] = {
      {"KHR_lights_punctual", {{"lights", {{{"type", "point"}}}}}}};
  // Joints in file order without repeats: 5, 1, then 4 (1 again left out).
  file.doc["skins"] = {{{"joints", {5, 1}}}, {{"joints", {1, 4}}}};
  TempDir dir;
  const Result<SourceScene> imported = Import(file, dir);
  ASSERT_TRUE(imported.ok()) << imported.error().message;
  const SourceScene& scene = imported.value();
  EXPECT_EQ(NodeKind::kPlain, scene.nodes[0].kind);
  EXPECT_EQ(NodeKind::kMesh, scene.nodes[1].kind);
  EXPECT_EQ(NodeKind::kCamera, scene.nodes[2].kind);
  EXPECT_EQ(NodeKind::kLight, scene.nodes[3].kind);
  EXPECT_EQ(NodeKind::kPlain, scene.nodes[4].kind);
  EXPECT_EQ((std::vector<int>{5, 1, 4}), scene.skinJoints);
}

TEST(GltfAnimations, WhatIsLeftOutIsSaid) {
  // A weights channel, a channel without a target node, and one on a node
  // outside the scene are left out, each with a warning; the clip runs to
  // the last key of what is read.
  GltfFile file = Nodes({{{"name", "a"}}, {{"name", "elsewhere"}}}, {});
  file.doc["scenes"] = {{{"nodes", {0}}}};
  const int times = file.Floats({0, 2.5f}, "SCALAR");
  const int later = file.Floats({0, 9}, "SCALAR");
  file.Channel(0, 0, "translation", times,
               file.Floats({0, 0, 0, 1, 1, 1}, "VEC3"));
  file.Channel(0, 0, "weights", later, file.Floats({0, 1}, "SCALAR"));
  file.Channel(0, 1, "rotation", later,
               file.Floats({0, 0, 0, 1, 0, 0, 0, 1}, "VEC4"));
  file.Channel(0, 0, "scale", later, file.Floats({1, 1, 1, 2, 2, 2}, "VEC3"));
  file.doc["animations"][0]["channels"][3]["target"].erase("node");
  TempDir dir;
  const Result<SourceScene> imported = Import(file, dir);
  ASSERT_TRUE(imported.ok()) << imported.error().message;
  const SourceScene& scene = imported.value();
  const SourceAnimation& clip = scene.animations[0];
  ASSERT_EQ(1u, clip.channels.size());
  EXPECT_EQ(2u, clip.channels[0].positions.size());
  EXPECT_TRUE(clip.channels[0].scales.empty());
  EXPECT_EQ(2.5, clip.durationSeconds);
  std::string warnings;
  for (const std::string& warning : scene.warnings) warnings += warning + "\n";
  EXPECT_NE(std::string::npos,
            warnings.find("1 morph-target weight channel is not exported"))
      << warnings;
  EXPECT_NE(std::string::npos,
            warnings.find("1 channel targets no node and is ignored"))
      << warnings;
  EXPECT_NE(std::string::npos,
            warnings.find("1 channel targets a node outside the scene"))
      << warnings;
}

// The events and words `kin convert` keeps in an animation's extras come
// back exactly, past tinygltf's int (and an empty list stays a list), in
// every container.
TEST(GltfAnimations, KinExtrasComeBackExactly) {
  GltfFile file = SmallRig();
  file.doc["animations"][0]["extras"] = json::parse(R"({"other": 1,
      "kin": {"events": [{"frame": -3, "name": "lift", "value": 4294967295},
                         {"frame": 2147483647, "name": "", "value": 0},
                         {"frame": 7, "name": "x"}],
              "valueA": 4294967295, "valueB": 2147483648, "more": true}})");
  for (const Form form : {Form::kEmbedded, Form::kGlb}) {
    SCOPED_TRACE(FormName(form));
    TempDir dir;
    const Result<SourceScene> imported = Import(file, dir, form);
    ASSERT_TRUE(imported.ok()) << imported.error().message;
    const SourceAnimation& clip = imported.value().animations[0];
    ASSERT_TRUE(clip.events.has_value());
    ASSERT_EQ(3u, clip.events->size());
    EXPECT_EQ(-3, (*clip.events)[0].frame);
    EXPECT_EQ("lift", (*clip.events)[0].name);
    EXPECT_EQ(0xFFFFFFFFu, (*clip.events)[0].value);
    EXPECT_EQ(INT32_MAX, (*clip.events)[1].frame);
    EXPECT_EQ(0u, (*clip.events)[2].value);  // absent: 0
    EXPECT_EQ(std::optional<uint32_t>(0xFFFFFFFFu), clip.valueA);
    EXPECT_EQ(std::optional<uint32_t>(0x80000000u), clip.valueB);
    EXPECT_TRUE(imported.value().warnings.empty());
  }

  file.doc["animations"][0]["extras"] =
      json::parse(R"({"kin": {"events": [], "valueB": 0}})");
  TempDir dir;
  const Result<SourceScene> empty = Import(file, dir);
  ASSERT_TRUE(empty.ok()) << empty.error().message;
  const SourceAnimation& clip = empty.value().animations[0];
  ASSERT_TRUE(clip.events.has_value());
  EXPECT_TRUE(clip.events->empty());
  EXPECT_EQ(std::nullopt, clip.valueA);
  EXPECT_EQ(std::optional<uint32_t>(0u), clip.valueB);
}

// A `kin` member that is not as `kin convert` writes it is left out whole,
// with a warning naming the member; the file is imported all the same.
TEST(GltfAnimations, MalformedKinExtrasAreLeftOutWithAWarning) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {R"({"kin": []})", "animations[0].extras.kin is not an object"},
      {R"({"kin": {"events": {}}})", "extras.kin.events is not an array"},
      {R"({"kin": {"events": [1]}})", "extras.kin.events[0] is not an object"},
      {R"({"kin": {"events": [{"name": "a"}]}})", "events[0] has no frame"},
      {R"({"kin": {"events": [{"frame": 2147483648}]}})",
       "events[0].frame is not a 32-bit integer"},
      {R"({"kin": {"events": [{"frame": 1.5}]}})",
       "events[0].frame is not a 32-bit integer"},
      {R"({"kin": {"events": [{"frame": 1, "name": 3}]}})",
       "events[0].name is not a text"},
      {R"({"kin": {"events": [{"frame": 1, "value": -1}]}})",
       "events[0].value is not an integer from 0 to 4294967295"},
      {R"({"kin": {"valueA": 4294967296}})",
       "extras.kin.valueA is not an integer from 0 to 4294967295"},
      {R"({"kin": {"valueB": "7"}})", "extras.kin.valueB is not an integer"},
  };
  for (const auto& [extras, says] : cases) {
    SCOPED_TRACE(extras);
    GltfFile file = SmallRig();
    file.doc["animations"][0]["extras"] = json::parse(extras);
    TempDir dir;
    const Result<SourceScene> imported = Import(file, dir);
    ASSERT_TRUE(imported.ok()) << imported.error().message;
    const SourceAnimation& clip = imported.value().animations[0];
    EXPECT_FALSE(clip.events.has_value());
    EXPECT_FALSE(clip.valueA.has_value());
    EXPECT_FALSE(clip.valueB.has_value());
    ASSERT_EQ(1u, imported.value().warnings.size());
    EXPECT_NE(std::string::npos, imported.value().warnings[0].find(says))
        << imported.value().warnings[0];
  }
}

}  // namespace
}  // namespace kin::host
