// The glTF importer over small files the tests write: the same scene from
// every container, every accessor form and interpolation animation data may
// use, nodes by index, and malformed files refused with a message that says
// what and where. Expected values are the ones the test wrote.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gltf_test_file.h"
#include "host/base/axes.h"
#include "host/import/file_importer.h"
#include "host/import/gltf/gltf_importer.h"
#include "host/pose/key_sampling.h"
#include "test_support.h"

namespace kin::host {
namespace {

using gltf_test::Form;
using gltf_test::GltfFile;
using gltf_test::json;
using gltf_test::Pack;
using testing::TempDir;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// The animated part of the small rig below.
struct Keys {
  std::vector<float> times = {0, 0.5f, 1};
  // x, y, z, w per key
  std::vector<float> rotations = {0, 0, 0, 1, 0, 0, 0.6f, 0.8f, 0, 0, 1, 0};
};

// "hips" (translation 0, 1, 0) > "arm" (translation 1, 0, 0); animation
// "clip" turns "arm" (channel 0, sampler 0: accessor 0 the times, accessor 1
// the rotations, LINEAR).
GltfFile SmallRig(const Keys& keys = {}) {
  GltfFile file;
  file.doc["nodes"] = {
      {{"name", "hips"}, {"translation", {0, 1, 0}}, {"children", {1}}},
      {{"name", "arm"}, {"translation", {1, 0, 0}}}};
  file.doc["scenes"] = {{{"nodes", {0}}}};
  file.doc["scene"] = 0;
  const int times = file.Floats(keys.times, "SCALAR");
  const int rotations = file.Floats(keys.rotations, "VEC4");
  file.Channel(0, 1, "rotation", times, rotations);
  file.doc["animations"][0]["name"] = "clip";
  return file;
}

Result<SourceScene> Import(const GltfFile& file, const TempDir& dir,
                           Form form = Form::kEmbedded) {
  return GltfImporter().Import(file.Write(dir.path(), "rig", form));
}

// The one channel that drives scene node `node`.
const SourceChannel& ChannelOf(const SourceAnimation& animation, int node) {
  for (const SourceChannel& channel : animation.channels) {
    if (channel.node == node) return channel;
  }
  static const SourceChannel kNone;
  ADD_FAILURE() << "no channel drives node " << node;
  return kNone;
}

void ExpectQuat(const std::vector<float>& xyzw, size_t key, const Quat& q) {
  EXPECT_EQ(xyzw[4 * key + 0], q.x) << "key " << key;
  EXPECT_EQ(xyzw[4 * key + 1], q.y) << "key " << key;
  EXPECT_EQ(xyzw[4 * key + 2], q.z) << "key " << key;
  EXPECT_EQ(xyzw[4 * key + 3], q.w) << "key " << key;
}

class GltfContainers : public ::testing::TestWithParam<Form> {};

TEST_P(GltfContainers, EveryContainerGivesTheFileItself) {
  TempDir dir;
  const Keys keys;
  const Result<SourceScene> imported = Import(SmallRig(keys), dir, GetParam());
  ASSERT_TRUE(imported.ok()) << imported.error().message;
  const SourceScene& scene = imported.value();
  ASSERT_EQ(2u, scene.nodes.size());
  EXPECT_FALSE(scene.rootFromImporter);  // one top-level node: node 0
  EXPECT_EQ("hips", scene.nodes[0].name);
  EXPECT_EQ(-1, scene.nodes[0].parent);
  EXPECT_EQ(1.0, scene.nodes[0].position.y);
  EXPECT_EQ("arm", scene.nodes[1].name);
  EXPECT_EQ(0, scene.nodes[1].parent);
  EXPECT_EQ(1.0, scene.nodes[1].position.x);
  EXPECT_FALSE(scene.frameRate.has_value());
  // Every glTF file has right +X, up +Y, front +Z, in metres.
  ASSERT_TRUE(scene.axes.has_value());
  const Axes& axes = *scene.axes;
  EXPECT_EQ((std::vector<int>{0, 1, 1, 1, 2, 1}),
            (std::vector<int>{axes.right.axis, axes.right.sign, axes.up.axis,
                              axes.up.sign, axes.front.axis, axes.front.sign}));
  EXPECT_EQ(std::optional<double>(1.0), scene.unitMetres);
  ASSERT_EQ(1u, scene.animations.size());
  const SourceAnimation& clip = scene.animations[0];
  EXPECT_EQ("clip", clip.name);
  EXPECT_EQ(0, clip.startSeconds);
  EXPECT_FALSE(clip.endSeconds.has_value());
  EXPECT_EQ(1.0, clip.durationSeconds);
  ASSERT_EQ(1u, clip.channels.size());
  const SourceChannel& arm = ChannelOf(clip, 1);
  EXPECT_TRUE(arm.positions.empty());
  EXPECT_TRUE(arm.scales.empty());
  EXPECT_EQ(Interpolation::kLinear, arm.rotationInterpolation);
  ASSERT_EQ(3u, arm.rotations.size());
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(keys.times[k], arm.rotations[k].time);
    ExpectQuat(keys.rotations, k, arm.rotations[k].value);
  }
}

INSTANTIATE_TEST_SUITE_P(Gltf, GltfContainers,
                         ::testing::Values(Form::kEmbedded, Form::kBinBeside,
                                           Form::kGlb),
                         [](const ::testing::TestParamInfo<Form>& info) {
                           return std::string(gltf_test::FormName(info.param));
                         });

TEST(GltfContainer, ChunksAfterTheBinChunkAreSkipped) {
  TempDir dir;
  std::string glb = SmallRig().GlbBytes();
  gltf_test::AppendU32(4, &glb);
  glb += "XTRAabcd";
  const uint32_t length = static_cast<uint32_t>(glb.size());
  for (int i = 0; i < 4; ++i) glb[8 + i] = static_cast<char>(length >> (8 * i));
  const Result<SourceScene> imported =
      GltfImporter().Import(dir.Write("extra.glb", glb));
  ASSERT_TRUE(imported.ok()) << imported.error().message;
  EXPECT_EQ(3u, imported.value().animations[0].channels[0].rotations.size());
}

TEST(GltfContainer, FilesAreTakenForGltfByTheirContent) {
  TempDir dir;
  const GltfFile file = SmallRig();
  const std::string glb = file.Write(dir.path(), "rig", Form::kGlb);
  const std::string gltf = file.Write(dir.path(), "text", Form::kEmbedded);
  std::filesystem::rename(glb, dir / "rig.data");
  std::filesystem::rename(gltf, dir / "text.json");
  const std::string bvh =
      dir.Write("walk.bvh", "HIERARCHY\nROOT Hips\n{\n  OFFSET 0 0 0\n");
  EXPECT_TRUE(IsGltfFile(dir / "rig.data"));
  EXPECT_TRUE(IsGltfFile(dir / "text.json"));
  EXPECT_TRUE(IsGltfFile(dir / "RIG.GLB"));  // by name, even unreadable
  EXPECT_FALSE(IsGltfFile(bvh));
  const Result<SourceScene> imported = FileImporter().Import(dir / "rig.data");
  ASSERT_TRUE(imported.ok()) << imported.error().message;
  EXPECT_EQ("clip", imported.value().animations[0].name);
}

// An accessor over new bytes in `file`: `count` elements of `type`.
int RawAccessor(GltfFile* file, const std::string& bytes, int componentType,
                bool normalized, int stride = 0, int byteOffset = 0,
                size_t count = 3, const std::string& type = "VEC4") {
  json accessor = {{"bufferView", file->View(bytes, stride)},
                   {"componentType", componentType},
                   {"count", count},
                   {"type", type}};
  if (normalized) accessor["normalized"] = true;
  if (byteOffset != 0) accessor["byteOffset"] = byteOffset;
  return file->Add("accessors", accessor);
}

// A sparse part over `count` elements at `indices` (of `indexType`), with
// `values` as the accessor's own component type.
json Sparse(GltfFile* file, const std::string& indices, int indexType,
            const std::string& values, size_t count) {
  return {{"count", count},
          {"indices",
           {{"bufferView", file->View(indices)}, {"componentType", indexType}}},
          {"values", {{"bufferView", file->View(values)}}}};
}

// One way of storing three rotation keys, and the values they stand for
// (x, y, z, w per key), worked out here from the numbers written.
struct AccessorCase {
  const char* name;
  std::function<int(GltfFile*, std::vector<double>*)> add;
};

void PrintTo(const AccessorCase& c, std::ostream* out) { *out << c.name; }

const std::vector<float> kQuats = {0, 0, 0, 1, 0, 0.6f, 0, 0.8f, 0, 0, 1, 0};

std::vector<double> AsDoubles(const std::vector<float>& values) {
  return {values.begin(), values.end()};
}

const AccessorCase kAccessorCases[] = {
    {"float_with_byte_stride",
     [](GltfFile* f, std::vector<double>* want) {
       // Each quaternion followed by a float that is not part of it.
       std::vector<float> interleaved;
       for (size_t k = 0; k < 3; ++k) {
         interleaved.insert(interleaved.end(), kQuats.begin() + 4 * k,
                            kQuats.begin() + 4 * k + 4);
         interleaved.push_back(99);
       }
       *want = AsDoubles(kQuats);
       return RawAccessor(f, Pack(interleaved), 5126, false, 20);
     }},
    {"float_at_an_offset",
     [](GltfFile* f, std::vector<double>* want) {
       std::vector<float> padded = {9, 9, 9, 9};
       padded.insert(padded.end(), kQuats.begin(), kQuats.end());
       *want = AsDoubles(kQuats);
       return RawAccessor(f, Pack(padded), 5126, false, 0, 16);
     }},
    {"normalized_byte",
     [](GltfFile* f, std::vector<double>* want) {
       const std::vector<int8_t> c = {0, 0,   0,    127,  0, 76,
                                      0, 102, -128, -127, 1, 5};
       for (int8_t v : c) want->push_back(std::max(v / 127.0, -1.0));
       return RawAccessor(f, Pack(c), 5120, true);
     }},
    {"normalized_unsigned_byte",
     [](GltfFile* f, std::vector<double>* want) {
       const std::vector<uint8_t> c = {0, 0,   0,   255, 0,   153,
                                       0, 204, 255, 1,   128, 7};
       for (uint8_t v : c) want->push_back(v / 255.0);
       return RawAccessor(f, Pack(c), 5121, true);
     }},
    {"normalized_short",
     [](GltfFile* f, std::vector<double>* want) {
       const std::vector<int16_t> c = {0, 0,     0,      32767,  0, 19660,
                                       0, 26214, -32768, -32767, 3, 0};
       for (int16_t v : c) want->push_back(std::max(v / 32767.0, -1.0));
       return RawAccessor(f, Pack(c), 5122, true);
     }},
    {"normalized_unsigned_short",
     [](GltfFile* f, std::vector<double>* want) {
       const std::vector<uint16_t> c = {0, 0,     0,     65535, 0, 39321,
                                        0, 52428, 65535, 1,     2, 3};
       for (uint16_t v : c) want->push_back(v / 65535.0);
       return RawAccessor(f, Pack(c), 5123, true);
     }},
    {"sparse_over_a_buffer_view",
     [](GltfFile* f, std::vector<double>* want) {
       const int index = RawAccessor(f, Pack(kQuats), 5126, false);
       const std::vector<float> replacement = {0, 0, 0.8f, 0.6f};
       f->doc["accessors"][index]["sparse"] =
           Sparse(f, Pack(std::vector<uint8_t>{1}), 5121, Pack(replacement), 1);
       *want = AsDoubles(kQuats);
       std::copy(replacement.begin(), replacement.end(), want->begin() + 4);
       return index;
     }},
    {"sparse_without_a_buffer_view",
     [](GltfFile* f, std::vector<double>* want) {
       // Elements the sparse part does not list are zeros.
       const std::vector<float> values = {0, 0, 0, 1, 1, 0, 0, 0};
       const int index = f->Add(
           "accessors", {{"componentType", 5126},
                         {"count", 3},
                         {"type", "VEC4"},
                         {"sparse", Sparse(f, Pack(std::vector<uint16_t>{0, 2}),
                                           5123, Pack(values), 2)}});
       *want = {0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0};
       return index;
     }},
    {"sparse_normalized_short_with_int_indices",
     [](GltfFile* f, std::vector<double>* want) {
       const std::vector<int16_t> base = {0, 0,     0, 32767, 0, 0,
                                          0, 32767, 0, 0,     0, 32767};
       const std::vector<int16_t> values = {16384, 0, 0, -16384};
       const int index = RawAccessor(f, Pack(base), 5122, true);
       f->doc["accessors"][index]["sparse"] =
           Sparse(f, Pack(std::vector<uint32_t>{2}), 5125, Pack(values), 1);
       for (int16_t v : base) want->push_back(v / 32767.0);
       for (int i = 0; i < 4; ++i) (*want)[8 + i] = values[i] / 32767.0;
       return index;
     }},
};

class GltfAccessorForms : public ::testing::TestWithParam<AccessorCase> {};

TEST_P(GltfAccessorForms, KeysAreTheNumbersWritten) {
  GltfFile file = SmallRig();
  std::vector<double> want;
  const int output = GetParam().add(&file, &want);
  file.doc["animations"][0]["samplers"][0]["output"] = output;
  TempDir dir;
  const Result<SourceScene> imported = Import(file, dir, Form::kGlb);
  ASSERT_TRUE(imported.ok()) << imported.error().message;
  const SourceChannel& arm = ChannelOf(imported.value().animations[0], 1);
  ASSERT_EQ(3u, arm.rotations.size());
  for (size_t k = 0; k < 3; ++k) {
    const Quat& q = arm.rotations[k].value;
    EXPECT_EQ(want[4 * k + 0], q.x) << "key " << k;
    EXPECT_EQ(want[4 * k + 1], q.y) << "key " << k;
    EXPECT_EQ(want[4 * k + 2], q.z) << "key " << k;
    EXPECT_EQ(want[4 * k + 3], q.w) << "key " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Gltf, GltfAccessorForms, ::testing::ValuesIn(kAccessorCases),
    [](const ::testing::TestParamInfo<AccessorCase>& info) {
      return std::string(info.param.name);
    });

TEST(GltfAccessors, TimesMayBeStridedAndSparse) {
  GltfFile file = SmallRig();
  // 0, 0.5 and 2 with a float between each; the sparse part makes the
  // last one 1.25.
  const int times =
      RawAccessor(&file, Pack(std::vector<float>{0, -7, 0.5f, -7, 2, -7}), 5126,
                  false, 8, 0, 3, "SCALAR");
  file.doc["accessors"][times]["sparse"] =
      Sparse(&file, Pack(std::vector<uint8_t>{2}), 5121,
             Pack(std::vector<float>{1.25f}), 1);
  file.doc["animations"][0]["samplers"][0]["input"] = times;
  TempDir dir;
  const Result<SourceScene> imported = Import(file, dir, Form::kBinBeside);
  ASSERT_TRUE(imported.ok()) << imported.error().message;
  const SourceAnimation& clip = imported.value().animations[0];
  const SourceChannel& arm = ChannelOf(clip, 1);
  ASSERT_EQ(3u, arm.rotations.size());
  EXPECT_EQ(0.0, arm.rotations[0].time);
  EXPECT_EQ(0.5, arm.rotations[1].time);
  EXPECT_EQ(1.25, arm.rotations[2].time);
  EXPECT_EQ(1.25, clip.durationSeconds);
}

TEST(GltfInterpolation, RunsOfOneValueKeepOnlyTheirEndKeys) {
  // Translation x: 1 from 0 s to 3 s, then 2 from 4 s to 6 s, keyed every
  // second; scale: (-0, 1, 1) throughout, whose negative zero a lerp would
  // not keep.
  GltfFile file = SmallRig();
  file.doc["animations"] = json::array();
  const int times = file.Floats({0, 1, 2, 3, 4, 5, 6}, "SCALAR");
  std::vector<float> moves, scales;
  for (int k = 0; k < 7; ++k) {
    moves.insert(moves.end(), {k < 4 ? 1.0f : 2.0f, 0, 0});
    scales.insert(scales.end(), {-0.0f, 1, 1});
  }
  file.Channel(0, 0, "translation", times, file.Floats(moves, "VEC3"));
  file.Channel(0, 0, "scale", times, file.Floats(scales, "VEC3"), "STEP");
  TempDir dir;
  const Result<SourceScene> imported = Import(file, dir);
  ASSERT_TRUE(imported.ok()) << imported.error().message;
  const SourceChannel& a = ChannelOf(imported.value().animations[0], 0);
  ASSERT_EQ(4u, a.positions.size());
  const double kept[] = {0, 3, 4, 6};
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(kept[k], a.positions[k].time) << k;
    EXPECT_EQ(k < 2 ? 1.0 : 2.0, a.positions[k].value.x) << k;
  }
  EXPECT_EQ(7u, a.scales.size());
  EXPECT_EQ(6.0, imported.value().animations[0].durationSeconds);
  // Every time gives what the file's keys give.
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(moves[3 * k],
              SampleVector(a.positions, a.positionInterpolation, k, {}).x)
        << k;
  }
  EXPECT_EQ(1.5, SampleVector(a.positions, a.positionInterpolation, 3.5, {}).x);
}

TEST(GltfInterpolation, EachChannelKeepsItsSamplersModeAndTangents) {
  GltfFile file = SmallRig();
  file.doc["animations"] = json::array();
  const int two = file.Floats({0, 2}, "SCALAR");
  // hips: translation STEP, rotation LINEAR; arm: rotation and
  // translation CUBICSPLINE (in-tangent, value, out-tangent per key),
  // scale STEP.
  const std::vector<float> steps = {1, 2, 3, 4, 5, 6};
  const std::vector<float> turns = {0, 0, 0, 1, 0, 1, 0, 0};
  const std::vector<float> cubicTurns = {
      0.1f, 0.2f, 0.3f, 0.4f, 0, 0, 0, 1, 0.5f, 0.6f, 0.7f, 0.8f,
      0.9f, 1.1f, 1.2f, 1.3f, 0, 1, 0, 0, 1.4f, 1.5f, 1.6f, 1.7f};
  const std::vector<float> cubicMoves = {-1, -2, -3, 7,  8,  9,  4, 5, 6,
                                         -4, -5, -6, 10, 11, 12, 1, 2, 3};
  const std::vector<float> scales = {1, 1, 1, 2, 3, 4};
  file.Channel(0, 0, "translation", two, file.Floats(steps, "VEC3"), "STEP");
  file.Channel(0, 0, "rotation", two, file.Floats(turns, "VEC4"));
  file.Channel(0, 1, "rotation", two, file.Floats(cubicTurns, "VEC4"),
               "CUBICSPLINE");
  file.Channel(0, 1, "translation", two, file.Floats(cubicMoves, "VEC3"),
               "CUBICSPLINE");
  file.Channel(0, 1, "scale", two, file.Floats(scales, "VEC3"), "STEP");
  TempDir dir;
  const Result<SourceScene> imported = Import(file, dir);
  ASSERT_TRUE(imported.ok()) << imported.error().message;
  const SourceAnimation& clip = imported.value().animations[0];
  ASSERT_EQ(2u, clip.channels.size());
  const SourceChannel& hips = ChannelOf(clip, 0);
  const SourceChannel& arm = ChannelOf(clip, 1);
  EXPECT_EQ(Interpolation::kStep, hips.positionInterpolation);
  EXPECT_EQ(Interpolation::kLinear, hips.rotationInterpolation);
  EXPECT_EQ(Interpolation::kCubicSpline, arm.rotationInterpolation);
  EXPECT_EQ(Interpolation::kCubicSpline, arm.positionInterpolation);
  EXPECT_EQ(Interpolation::kStep, arm.scaleInterpolation);
  ASSERT_EQ(2u, hips.positions.size());
  EXPECT_EQ(4.0, hips.positions[1].value.x);
  EXPECT_EQ(6.0, hips.positions[1].value.z);
  ASSERT_EQ(2u, arm.rotations.size());
  ASSERT_EQ(2u, arm.rotationTangents.size());
  for (size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE("key " + std::to_string(k));
    const RotationKey& key = arm.rotations[k];
    EXPECT_EQ(k == 0 ? 0.0 : 2.0, key.time);
    ExpectQuat(cubicTurns, 3 * k, arm.rotationTangents[k].in);
    ExpectQuat(cubicTurns, 3 * k + 1, key.value);
    ExpectQuat(cubicTurns, 3 * k + 2, arm.rotationTangents[k].out);
  }
  ASSERT_EQ(2u, arm.positions.size());
  ASSERT_EQ(2u, arm.positionTangents.size());
  for (size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE("key " + std::to_string(k));
    const VectorKey& key = arm.positions[k];
    const VectorTangents& tangents = arm.positionTangents[k];
    EXPECT_EQ(cubicMoves[9 * k + 0], tangents.in.x);
    EXPECT_EQ(cubicMoves[9 * k + 2], tangents.in.z);
    EXPECT_EQ(cubicMoves[9 * k + 3], key.value.x);
    EXPECT_EQ(cubicMoves[9 * k + 5], key.value.z);
    EXPECT_EQ(cubicMoves[9 * k + 6], tangents.out.x);
    EXPECT_EQ(cubicMoves[9 * k + 8], tangents.out.z);
  }
  ASSERT_EQ(2u, arm.scales.size());
  EXPECT_EQ(3.0, arm.scales[1].value.y);
  // Channels that are not cubic store no tangents.
  EXPECT_TRUE(arm.scaleTangents.empty());
  EXPECT_TRUE(hips.positionTangents.empty());
  EXPECT_TRUE(hips.rotationTangents.empty());
}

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

// A malformed file and what the importer must say about it.
struct Malformed {
  const char* name;
  std::function<void(GltfFile*)> spoil;  // applied to `SmallRig()`
  const char* message;                   // a part of the error message
};

void PrintTo(const Malformed& m, std::ostream* out) { *out << m.name; }

json& Sampler(GltfFile* f) { return f->doc["animations"][0]["samplers"][0]; }
json& Channel0(GltfFile* f) { return f->doc["animations"][0]["channels"][0]; }
json& Accessor(GltfFile* f, int i) { return f->doc["accessors"][i]; }

// Replaces SmallRig's keys with `keys`.
std::function<void(GltfFile*)> WithKeys(const Keys& keys) {
  return [keys](GltfFile* f) { *f = SmallRig(keys); };
}

const std::string kClip = "animation 'clip' (0), channel 0, sampler 0";

const Malformed kMalformed[] = {
    // Samplers and accessors: the message names the animation, channel,
    // sampler and accessor.
    {"cubic_spline_with_one_output_per_key",
     [](GltfFile* f) { Sampler(f)["interpolation"] = "CUBICSPLINE"; },
     "animation 'clip' (0), channel 0, sampler 0 output: accessor 1 has 3 "
     "elements, where 3 keys with CUBICSPLINE interpolation need 9"},
    {"count_past_its_buffer_view",
     [](GltfFile* f) { Accessor(f, 0)["count"] = 4; },
     "sampler 0 input: accessor 0: 4 elements of 4 bytes, 4 bytes apart "
     "from offset 0, run past the end of buffer view 0 (12 bytes)"},
    {"offset_past_its_buffer_view",
     [](GltfFile* f) { Accessor(f, 1)["byteOffset"] = 8; },
     "sampler 0 output: accessor 1: 3 elements of 16 bytes, 16 bytes apart "
     "from offset 8, run past the end of buffer view 1 (48 bytes)"},
    {"buffer_view_past_its_buffer",
     [](GltfFile* f) { f->doc["bufferViews"][1]["byteLength"] = 1000; },
     "accessor 1: buffer view 1: 1000 bytes from offset 12 run past the end "
     "of buffer 0 (60 bytes)"},
    {"buffer_view_offset_far_past_its_buffer",
     [](GltfFile* f) { f->doc["bufferViews"][1]["byteOffset"] = 2147483647; },
     "buffer view 1: 48 bytes from offset 2147483647 run past the end"},
    {"no_such_buffer",
     [](GltfFile* f) { f->doc["bufferViews"][0]["buffer"] = 3; },
     "accessor 0: buffer view 0: buffer 3 does not exist (the file has 1)"},
    {"no_such_input_accessor", [](GltfFile* f) { Sampler(f)["input"] = 7; },
     "sampler 0 input: accessor 7 does not exist (the file has 2)"},
    {"no_such_output_accessor", [](GltfFile* f) { Sampler(f)["output"] = -1; },
     "sampler 0 output: accessor -1 does not exist"},
    {"no_such_sampler", [](GltfFile* f) { Channel0(f)["sampler"] = 3; },
     "animation 'clip' (0), channel 0: sampler 3 does not exist (the "
     "animation has 1)"},
    {"no_such_target_node",
     [](GltfFile* f) { Channel0(f)["target"]["node"] = 9; },
     "animation 'clip' (0), channel 0: target node 9 does not exist (the "
     "file has 2)"},
    {"times_that_go_back", WithKeys({{0, 0.5f, 0.25f}, Keys().rotations}),
     "sampler 0 input: accessor 0: time 2 (0.250000 s) is not after the one "
     "before (0.500000 s)"},
    {"times_that_repeat", WithKeys({{0, 0.5f, 0.5f}, Keys().rotations}),
     "accessor 0: time 2 (0.500000 s) is not after the one before"},
    {"a_negative_time", WithKeys({{-0.25f, 0.5f, 1}, Keys().rotations}),
     "accessor 0: time 0 (-0.250000 s) is negative"},
    {"a_time_that_is_not_a_number", WithKeys({{0, kNan, 1}, Keys().rotations}),
     "accessor 0: time 1 is not a finite number"},
    {"a_value_that_is_not_a_number",
     WithKeys({Keys().times, {0, 0, 0, 1, 0, kNan, 0, 1, 0, 0, 0, 1}}),
     "sampler 0 output: accessor 1: value 5 is not a finite number"},
    {"times_without_a_buffer_view",
     [](GltfFile* f) { Accessor(f, 0).erase("bufferView"); },
     "sampler 0 input: accessor 0: 3 of its times are zeros (no buffer "
     "view): they do not increase"},
    {"times_of_unsigned_short",
     [](GltfFile* f) {
       Accessor(f, 0) = {
           {"bufferView", f->View(Pack(std::vector<uint16_t>{0, 1, 2}))},
           {"componentType", 5123},
           {"normalized", true},
           {"count", 3},
           {"type", "SCALAR"}};
     },
     "sampler 0 input: accessor 0 has component type 5123, where float "
     "(5126) is needed"},
    {"times_of_vectors",
     [](GltfFile* f) {
       Accessor(f, 0)["type"] = "VEC3";
       Accessor(f, 0)["count"] = 1;
     },
     "accessor 0 is VEC3, where SCALAR is needed"},
    {"rotations_of_three_components",
     [](GltfFile* f) { Accessor(f, 1)["type"] = "VEC3"; },
     "sampler 0 output: accessor 1 is VEC3, where VEC4 is needed"},
    {"integers_that_are_not_normalized",
     [](GltfFile* f) {
       Sampler(f)["output"] =
           RawAccessor(f, Pack(std::vector<int16_t>(12, 0)), 5122, false);
     },
     "sampler 0 output: accessor 2 holds integers that are not normalized"},
    {"unsigned_int_rotations",
     [](GltfFile* f) {
       Sampler(f)["output"] =
           RawAccessor(f, Pack(std::vector<uint32_t>(12, 0)), 5125, true);
     },
     "accessor 2 has component type 5125, where float (5126) or normalized "
     "byte, unsigned byte, short or unsigned short (5120 to 5123) is needed"},
    {"an_unknown_interpolation",
     [](GltfFile* f) { Sampler(f)["interpolation"] = "SMOOTH"; },
     "animation 'clip' (0), channel 0, sampler 0: interpolation 'SMOOTH' is "
     "not LINEAR, STEP or CUBICSPLINE"},
    {"a_stride_shorter_than_an_element",
     [](GltfFile* f) { f->doc["bufferViews"][1]["byteStride"] = 8; },
     "accessor 1: the byte stride of buffer view 1 (8) is smaller than an "
     "element (16 bytes)"},
    {"a_sparse_index_past_the_count",
     [](GltfFile* f) {
       Accessor(f, 1)["sparse"] = Sparse(f, Pack(std::vector<uint8_t>{3}), 5121,
                                         Pack(kQuats).substr(0, 16), 1);
     },
     "sampler 0 output: accessor 1: sparse index 0 is 3, past the accessor's "
     "count"},
    {"sparse_indices_that_do_not_increase",
     [](GltfFile* f) {
       Accessor(f, 1)["sparse"] = Sparse(f, Pack(std::vector<uint8_t>{2, 2}),
                                         5121, Pack(kQuats).substr(0, 32), 2);
     },
     "accessor 1: sparse index 1 is 2, not above the one before"},
    {"a_sparse_count_above_the_count",
     [](GltfFile* f) {
       Accessor(f, 1)["sparse"] =
           Sparse(f, Pack(std::vector<uint8_t>{0, 1, 2, 3}), 5121,
                  Pack(kQuats) + Pack(kQuats).substr(0, 16), 4);
     },
     "accessor 1: sparse count 4 is not between 1 and the accessor's count "
     "(3)"},
    {"sparse_values_past_their_view",
     [](GltfFile* f) {
       Accessor(f, 1)["sparse"] = Sparse(f, Pack(std::vector<uint8_t>{0, 1}),
                                         5121, Pack(kQuats).substr(0, 16), 2);
     },
     "accessor 1: sparse values: 2 items of 16 bytes from offset 0 run past "
     "the end of buffer view"},
    {"sparse_indices_of_bytes",
     [](GltfFile* f) {
       Accessor(f, 1)["sparse"] = Sparse(f, Pack(std::vector<int8_t>{0}), 5120,
                                         Pack(kQuats).substr(0, 16), 1);
     },
     "accessor 1: sparse indices have component type 5120, not unsigned "
     "byte, short or int"},
    {"two_channels_for_one_rotation",
     [](GltfFile* f) { f->Channel(0, 1, "rotation", 0, 1); },
     "animation 'clip' (0), channel 1: the rotation of node 1 is already "
     "driven by channel 0"},
    {"a_channel_without_a_sampler",
     [](GltfFile* f) { Channel0(f).erase("sampler"); },
     "animations[0].channels[0].sampler is missing"},
    {"a_sampler_without_an_output",
     [](GltfFile* f) { Sampler(f).erase("output"); },
     "animations[0].samplers[0].output is missing"},
    // Nodes and scenes.
    {"nodes_in_a_cycle",
     [](GltfFile* f) {
       f->doc["nodes"][1]["children"] = {0};
       f->doc.erase("scenes");
       f->doc.erase("scene");
     },
     "is its own ancestor: the nodes form a cycle"},
    {"a_node_with_two_parents",
     [](GltfFile* f) {
       f->doc["nodes"].push_back({{"children", {1}}});
       f->doc["scenes"][0]["nodes"].push_back(2);
     },
     "node 1 is a child of both node 0 and node 2"},
    {"a_node_its_own_child",
     [](GltfFile* f) { f->doc["nodes"][1]["children"] = {1}; },
     "node 1 lists itself as a child"},
    {"a_child_listed_twice",
     [](GltfFile* f) {
       f->doc["nodes"][0]["children"] = {1, 1};
     },
     "node 0 lists child 1 twice"},
    {"no_such_child", [](GltfFile* f) { f->doc["nodes"][0]["children"] = {5}; },
     "node 0: child 5 does not exist (the file has 2)"},
    {"a_scene_that_lists_a_child",
     [](GltfFile* f) {
       f->doc["scenes"][0]["nodes"] = {0, 1};
     },
     "scene 0: node 1 is not a root node (it is a child of node 0)"},
    {"no_such_default_scene", [](GltfFile* f) { f->doc["scene"] = 3; },
     "the default scene 3 does not exist (the file has 1)"},
    {"no_such_mesh", [](GltfFile* f) { f->doc["nodes"][1]["mesh"] = 4; },
     "node 1: mesh 4 does not exist (the file has 0)"},
    {"no_such_skin_joint",
     [](GltfFile* f) {
       f->doc["skins"] = {{{"joints", {0, 7}}}};
     },
     "skin 0: joint node 7 does not exist (the file has 2)"},
    {"nodes_nested_too_deep",
     [](GltfFile* f) {
       json& nodes = f->doc["nodes"];
       nodes[1]["children"] = {2};
       for (int i = 2; i < 1100; ++i) {
         nodes.push_back({{"children", {i + 1}}});
       }
       nodes.push_back(json::object());
     },
     "nodes nest deeper than 1024 levels"},
    // The JSON itself.
    {"an_index_beyond_int",
     [](GltfFile* f) {
       f->doc["nodes"][0]["children"] = {4294967297};  // 2^32 + 1
     },
     "nodes[0].children[0] is 4294967297, out of the range"},
    {"children_that_are_not_indices",
     [](GltfFile* f) {
       f->doc["nodes"][0]["children"] = {1, "arm"};
     },
     "nodes[0].children must be an array of integers"},
    {"an_index_that_is_a_fraction",
     [](GltfFile* f) { f->doc["nodes"][1]["mesh"] = 0.5; },
     "nodes[1].mesh must be an integer"},
    {"a_matrix_of_fifteen_numbers",
     [](GltfFile* f) {
       f->doc["nodes"][1]["matrix"] = json(std::vector<int>(15, 0));
     },
     "nodes[1].matrix must be an array of 16 numbers"},
    {"nodes_that_are_not_an_array",
     [](GltfFile* f) { f->doc["nodes"] = json::object(); },
     "nodes must be an array"},
    {"extras_nested_too_deep",
     [](GltfFile* f) {
       json deep = json::array();
       for (int i = 0; i < 100; ++i) deep = json::array({deep});
       f->doc["nodes"][0]["extras"] = deep;
     },
     "the JSON nests deeper than 64 levels"},
    {"gltf_1", [](GltfFile* f) { f->doc["asset"]["version"] = "1.0"; },
     "glTF version '1.0' is not supported (only 2.x)"},
    {"no_asset", [](GltfFile* f) { f->doc.erase("asset"); },
     "asset.version is missing: not a glTF 2.0 file"},
    {"a_required_extension_that_packs_buffers",
     [](GltfFile* f) {
       f->doc["extensionsRequired"] = {"KHR_materials_unlit",
                                       "EXT_meshopt_compression"};
     },
     "the file requires the extension 'EXT_meshopt_compression', which this "
     "importer does not read"},
};

class GltfMalformed : public ::testing::TestWithParam<Malformed> {};

TEST_P(GltfMalformed, IsRefusedSayingWhatAndWhere) {
  GltfFile file = SmallRig();
  GetParam().spoil(&file);
  TempDir dir;
  for (const Form form : {Form::kEmbedded, Form::kGlb}) {
    const Result<SourceScene> imported = Import(file, dir, form);
    ASSERT_FALSE(imported.ok());
    EXPECT_EQ(ErrorKind::kInvalidInput, imported.error().kind);
    const std::string& message = imported.error().message;
    EXPECT_NE(std::string::npos, message.find(GetParam().message)) << message;
    EXPECT_EQ(std::string::npos, message.find(dir.path())) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(Gltf, GltfMalformed, ::testing::ValuesIn(kMalformed),
                         [](const ::testing::TestParamInfo<Malformed>& info) {
                           return std::string(info.param.name);
                         });

void PutU32(std::string* bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    (*bytes)[at + i] = static_cast<char>(value >> (8 * i));
}

// A binary container broken at the byte level, and the error's text.
struct BrokenGlb {
  const char* name;
  std::function<void(std::string*)> spoil;  // applied to SmallRig's GLB
  const char* message;
};

void PrintTo(const BrokenGlb& b, std::ostream* out) { *out << b.name; }

// Where SmallRig's GLB puts its BIN chunk header.
size_t BinChunkAt(const std::string& glb) {
  return 20 + (static_cast<unsigned char>(glb[12]) |
               static_cast<unsigned char>(glb[13]) << 8 |
               static_cast<unsigned char>(glb[14]) << 16);
}

const BrokenGlb kBrokenGlbs[] = {
    {"shorter_than_its_header", [](std::string* b) { b->resize(10); },
     "binary glTF: the file ends inside its 12-byte header"},
    {"version_1", [](std::string* b) { PutU32(b, 4, 1); },
     "binary glTF version 1 is not supported (only version 2)"},
    {"a_length_beyond_the_file",
     [](std::string* b) { PutU32(b, 8, static_cast<uint32_t>(b->size() + 4)); },
     "binary glTF: the header gives a length of"},
    {"a_json_chunk_past_the_end",
     [](std::string* b) { PutU32(b, 12, 0x7FFFFFF0); },
     "binary glTF chunk 0 at offset 12: its length of 2147483632 bytes runs "
     "past the end of the file"},
    {"a_bin_chunk_first", [](std::string* b) { PutU32(b, 16, 0x004E4942); },
     "binary glTF chunk 0 at offset 12: the first chunk is not a JSON chunk"},
    // tinygltf itself lets a BIN chunk run up to 8 bytes past the end.
    {"a_bin_chunk_four_bytes_too_long",
     [](std::string* b) {
       const size_t at = BinChunkAt(*b);
       PutU32(b, at, static_cast<uint32_t>(b->size() - at - 8 + 4));
     },
     "binary glTF chunk 1 at offset"},
    {"a_chunk_header_cut_short",
     [](std::string* b) {
       b->resize(BinChunkAt(*b) + 4);
       PutU32(b, 8, static_cast<uint32_t>(b->size()));
     },
     "its 8-byte header runs past the end"},
    {"no_chunk_at_all",
     [](std::string* b) {
       b->resize(12);
       PutU32(b, 8, 12);
     },
     "binary glTF: the file has no JSON chunk"},
    {"an_empty_json_chunk",
     [](std::string* b) {
       *b = b->substr(0, 12) + std::string("\0\0\0\0JSON", 8);
       PutU32(b, 8, 20);
     },
     "empty JSON chunk"},
    {"json_that_is_not_json", [](std::string* b) { (*b)[20] = '['; },
     "invalid JSON: parse error at line 1"},
};

class GltfBrokenContainer : public ::testing::TestWithParam<BrokenGlb> {};

TEST_P(GltfBrokenContainer, IsRefusedSayingWhy) {
  std::string glb = SmallRig().GlbBytes();
  GetParam().spoil(&glb);
  TempDir dir;
  const Result<SourceScene> imported =
      GltfImporter().Import(dir.Write("broken.glb", glb));
  ASSERT_FALSE(imported.ok());
  EXPECT_EQ(ErrorKind::kInvalidInput, imported.error().kind);
  EXPECT_NE(std::string::npos,
            imported.error().message.find(GetParam().message))
      << imported.error().message;
}

INSTANTIATE_TEST_SUITE_P(Gltf, GltfBrokenContainer,
                         ::testing::ValuesIn(kBrokenGlbs),
                         [](const ::testing::TestParamInfo<BrokenGlb>& info) {
                           return std::string(info.param.name);
                         });

TEST(GltfBuffers, BufferFilesAreReadOnlyBesideTheFileAndAsLongAsSaid) {
  TempDir dir;
  const GltfFile file = SmallRig();
  const std::string path = file.Write(dir.path(), "rig", Form::kBinBeside);
  const std::string bin = dir / "rig.bin";
  struct Case {
    const char* name;
    std::function<void()> spoil;
    ErrorKind kind;
    std::string message;
  };
  const Case cases[] = {
      {"missing", [&] { std::filesystem::remove(bin); }, ErrorKind::kIo,
       "buffer file 'rig.bin': cannot open: No such file or directory"},
      {"a directory", [&] { std::filesystem::create_directory(bin); },
       ErrorKind::kIo,
       "buffer file 'rig.bin': cannot open: not a regular file"},
      {"one byte short", [&] { dir.Write("rig.bin", file.bin.substr(1)); },
       ErrorKind::kInvalidInput,
       "File size mismatch : rig.bin, requestedBytes 60, but got 59"},
      {"longer than any buffer",
       [&] { dir.Write("rig.bin", file.bin + "more"); },
       ErrorKind::kInvalidInput,
       "rig.bin : 64 bytes, more than any buffer's byteLength"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(bin);
    c.spoil();
    // The current directory has the file the folder lacks: never read.
    const std::string here = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const Result<SourceScene> imported = GltfImporter().Import(path);
    std::filesystem::current_path(here);
    ASSERT_FALSE(imported.ok());
    EXPECT_EQ(c.kind, imported.error().kind) << imported.error().message;
    EXPECT_NE(std::string::npos, imported.error().message.find(c.message))
        << imported.error().message;
    EXPECT_EQ(std::string::npos, imported.error().message.find(dir.path()))
        << imported.error().message;
  }
}

TEST(GltfBuffers, ADataUriOfTheWrongLengthIsRefusedInOneShortLine) {
  GltfFile file = SmallRig();
  TempDir dir;
  json doc = file.Finished(Form::kEmbedded, "rig");
  doc["buffers"][0]["byteLength"] = file.bin.size() + 4;
  const Result<SourceScene> imported =
      GltfImporter().Import(dir.Write("rig.gltf", doc.dump()));
  ASSERT_FALSE(imported.ok());
  EXPECT_EQ(ErrorKind::kInvalidInput, imported.error().kind);
  const std::string& message = imported.error().message;
  EXPECT_NE(std::string::npos, message.find("Failed to decode 'uri'"))
      << message;
  EXPECT_LT(message.size(), 300u) << message;
  EXPECT_EQ(std::string::npos, message.find('\n')) << message;
}

TEST(GltfRobustness, DamagedFilesAreImportedOrRefusedNeverReadPast) {
  // Bytes flipped, cut, doubled or overwritten with extreme values, in
  // both containers: each import ends with a scene or an invalid-input
  // error (an I/O error when the damage makes the data URI a file name).
  // Under AddressSanitizer this finds any read past a buffer.
  const GltfFile file = SmallRig();
  const std::string glb = file.GlbBytes();
  const std::string text = file.Finished(Form::kEmbedded, "rig").dump();
  std::mt19937 random(20240611);
  TempDir dir;
  int refused = 0;
  for (int round = 0; round < 600; ++round) {
    std::string bytes = round % 2 == 0 ? glb : text;
    const size_t at = random() % bytes.size();
    switch (random() % 4) {
      case 0:
        bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
        break;
      case 1:
        bytes.resize(at);
        break;
      case 2:
        bytes.insert(at, bytes.substr(at, random() % 64));
        break;
      default:
        for (size_t i = at; i < bytes.size() && i < at + 4; ++i) {
          bytes[i] = static_cast<char>(random() % 2 ? 0xFF : 0x7F);
        }
    }
    const Result<SourceScene> imported = GltfImporter().Import(
        dir.Write(round % 2 == 0 ? "damaged.glb" : "damaged.gltf", bytes));
    if (!imported.ok()) {
      ++refused;
      const Error& error = imported.error();
      EXPECT_TRUE(error.kind == ErrorKind::kInvalidInput ||
                  (error.kind == ErrorKind::kIo &&
                   error.message.rfind("buffer file 'data:", 0) == 0))
          << error.message;
      EXPECT_LT(error.message.size(), 400u) << error.message;
    }
  }
  EXPECT_GT(refused, 100);  // the damage did reach the checks
}

}  // namespace
}  // namespace kin::host
