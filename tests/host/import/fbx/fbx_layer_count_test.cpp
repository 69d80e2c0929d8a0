// An FBX file's animation stacks and their layers, from binary and ASCII
// files built here: every stack a clip, with the layers connected to it
// (each once), and no warning for several layers, which are blended.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fbx_scene.h"
#include "host/import/fbx/fbx_importer.h"

namespace kin::host {
namespace {

struct FbxStackLayers {
  std::string name;
  int layers = 0;
};

// The clips of `bytes` as kin's FBX reader gives them: each one's name and
// its number of layers.
std::vector<FbxStackLayers> CountFbxLayers(const std::string& bytes) {
  const Result<SourceScene> scene = fbx::ReadFbxBytes(bytes);
  EXPECT_TRUE(scene.ok()) << scene.error().message;
  std::vector<FbxStackLayers> stacks;
  if (!scene.ok()) return stacks;
  for (const SourceAnimation& clip : scene.value().animations) {
    stacks.push_back({clip.name, static_cast<int>(clip.layers.size())});
  }
  return stacks;
}

// ---- A binary FBX writer: node records after a 27-byte header.

std::string Little(uint64_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
  return out;
}

std::string Long(int64_t value) {
  return "L" + Little(static_cast<uint64_t>(value), 8);
}
std::string Text(const std::string& text) {
  return "S" + Little(text.size(), 4) + text;
}
std::string Int(int32_t value) {
  return "I" + Little(static_cast<uint32_t>(value), 4);
}
// An array of `count` doubles stored as `stored` bytes, as a compressed
// array would be.
std::string DoubleArray(uint32_t count, uint32_t stored) {
  return "d" + Little(count, 4) + Little(1, 4) + Little(stored, 4) +
         std::string(stored, '\x5a');
}

struct Node {
  std::string name;
  std::vector<std::string> properties;  // each typed, as above
  std::vector<Node> children;
};

// The record of `node` placed at `offset` of the file.
std::string Record(const Node& node, uint64_t offset, bool wide) {
  const int width = wide ? 8 : 4;
  std::string properties;
  for (const std::string& p : node.properties) properties += p;
  const uint64_t head = 3 * width + 1 + node.name.size();
  std::string children;
  for (const Node& child : node.children) {
    children += Record(
        child, offset + head + properties.size() + children.size(), wide);
  }
  if (!node.children.empty()) children += std::string(3 * width + 1, '\0');
  const uint64_t end = offset + head + properties.size() + children.size();
  return Little(end, width) + Little(node.properties.size(), width) +
         Little(properties.size(), width) +
         static_cast<char>(node.name.size()) + node.name + properties +
         children;
}

std::string BinaryFbx(const std::vector<Node>& top, uint32_t version) {
  const bool wide = version >= 7500;
  std::string file("Kaydara FBX Binary  \0\x1a\0", 23);
  file += Little(version, 4);
  for (const Node& node : top) file += Record(node, file.size(), wide);
  file += std::string(wide ? 25 : 13, '\0');
  return file;
}

Node Connection(int64_t child, int64_t parent) {
  return {"C", {Text("OO"), Long(child), Long(parent)}, {}};
}

// Two stacks: "Walk" with layers 11 and 12 (12 also linked twice), "Run"
// with layer 21; layer 13 hangs from an object that is no stack; a
// property connection of a layer to a stack does not count.
std::vector<Node> LayeredFile() {
  const auto stack = [](int64_t id, const std::string& name) {
    return Node{
        "AnimationStack",
        {Long(id), Text(name + std::string("\0\1", 2) + "AnimStack"), Text("")},
        {{"Properties70", {}, {}}}};
  };
  const auto layer = [](int64_t id) {
    return Node{
        "AnimationLayer",
        {Long(id), Text(std::string("\0\1", 2) + "AnimLayer"), Text("")},
        {}};
  };
  Node objects{"Objects", {}, {}};
  objects.children = {
      {"Geometry",
       {Long(5), Text("g"), Text("Mesh")},
       {{"Vertices", {DoubleArray(300, 40)}, {}}}},
      stack(1, "Walk"),
      layer(11),
      layer(12),
      layer(13),
      stack(2, "Run"),
      layer(21),
      {"Model", {Long(7), Text("m"), Text("Null"), Int(3)}, {}},
  };
  Node connections{"Connections", {}, {}};
  connections.children = {
      Connection(11, 1), Connection(12, 1),
      Connection(12, 1), Connection(21, 2),
      Connection(13, 7), {"C", {Text("OP"), Long(13), Long(1), Text("x")}, {}},
  };
  return {{"FBXHeaderExtension", {}, {{"FBXVersion", {Int(7400)}, {}}}},
          objects,
          connections};
}

void ExpectWalkAndRun(const std::vector<FbxStackLayers>& stacks) {
  ASSERT_EQ(2u, stacks.size());
  EXPECT_EQ("Walk", stacks[0].name);
  EXPECT_EQ(2, stacks[0].layers);
  EXPECT_EQ("Run", stacks[1].name);
  EXPECT_EQ(1, stacks[1].layers);
}

TEST(FbxLayers, CountsTheLayersOfEachStackInBinaryFiles) {
  for (uint32_t version : {7400u, 7500u, 7700u}) {
    SCOPED_TRACE(version);
    ExpectWalkAndRun(CountFbxLayers(BinaryFbx(LayeredFile(), version)));
  }
}

TEST(FbxLayers, CountsTheLayersOfEachStackInAsciiFiles) {
  const std::string text =
      "; FBX 7.4.0 project file\n"
      "Objects:  {\n"
      "\tAnimationStack: 1, \"AnimStack::Walk\", \"\" {\n"
      "\t\tProperties70:  {\n"
      "\t\t\tP: \"LocalStop\", \"KTime\", \"Time\", \"\",10\n"
      "\t\t}\n\t}\n"
      "\tAnimationLayer: 11, \"AnimLayer::A\", \"\" {\n\t}\n"
      "\tAnimationLayer: 12, \"AnimLayer::B; not a comment\", \"\" {\n\t}\n"
      "\tAnimationLayer: 13, \"AnimLayer::C\", \"\" {\n\t}\n"
      "\tAnimationStack: 2, \"AnimStack::Run\", \"\" {\n\t}\n"
      "\tAnimationLayer: 21, \"AnimLayer::D\", \"\" {\n\t}\n"
      "\tModel: 7, \"Model::m\", \"Null\" {\n\t}\n"
      "}\n"
      "; C: \"OO\",13,1\n"
      "Connections:  {\n"
      "\tC: \"OO\",11,1\n\tC: \"OO\",12,1\n\tC: \"OO\",12,1\n"
      "\tC: \"OO\",21,2\n\tC: \"OO\",13,7\n\tC: \"OP\",13,1, \"x\"\n"
      "}\n";
  ExpectWalkAndRun(CountFbxLayers(text));

  // The tests' own scene writer: every stack with its layers.
  fbx_testing::Document document;
  document.stacks = 3;
  document.layers = 4;
  const std::vector<FbxStackLayers> stacks =
      CountFbxLayers(fbx_testing::AsciiFbx(document));
  ASSERT_EQ(3u, stacks.size());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ("Take" + std::to_string(i), stacks[i].name);
    EXPECT_EQ(4, stacks[i].layers);
  }
}

TEST(FbxLayers, SeveralLayersAreKeptWithTheirCurvesAndNotWarnedOf) {
  // Both stacks of the file have two layers; the test's writer puts each
  // stack's curves on its last layer.
  fbx_testing::Document document;
  fbx_testing::Model joint;
  joint.id = 1;
  joint.name = "Joint";
  for (int axis = 0; axis < 3; ++axis) {
    for (int stack = 0; stack < 2; ++stack) {
      fbx_testing::Curve curve =
          fbx_testing::Keys("Lcl Translation", axis, {0, 1, 2});
      curve.stack = stack;
      joint.curves.push_back(curve);
    }
  }
  document.models = {joint};
  document.stop = 2 * fbx_testing::kTicksPerFrame;
  document.stacks = 2;
  document.layers = 2;
  const Result<SourceScene> imported =
      fbx::ReadFbxBytes(fbx_testing::AsciiFbx(document));
  ASSERT_TRUE(imported.ok()) << imported.error().message;
  const SourceScene& scene = imported.value();
  EXPECT_TRUE(scene.warnings.empty()) << scene.warnings.front();
  ASSERT_EQ(2u, scene.animations.size());
  for (const SourceAnimation& clip : scene.animations) {
    SCOPED_TRACE(clip.name);
    ASSERT_EQ(2u, clip.layers.size());
    EXPECT_EQ("Layer1", clip.layers[0].name);
    EXPECT_EQ("Layer2", clip.layers[1].name);
    ASSERT_EQ(1u, clip.channels.size());
    ASSERT_EQ(1u, clip.channels[0].curves.size());
    EXPECT_EQ(1, clip.channels[0].curves[0].layer);
    for (const auto& curve : clip.channels[0].curves[0].curves) {
      ASSERT_NE(nullptr, curve);
      EXPECT_EQ(3u, curve->keys.size());
    }
  }
}

}  // namespace
}  // namespace kin::host
