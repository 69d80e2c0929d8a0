// The glTF importer's reading of keys: every accessor form animation data
// may use (strides, offsets, normalized integers, sparse parts) and every
// interpolation, each sampler keeping its own mode and tangents. Expected
// values are worked out here from the numbers written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gltf_small_rig.h"
#include "gltf_test_file.h"
#include "host/import/gltf/gltf_importer.h"
#include "host/pose/key_sampling.h"
#include "test_support.h"

namespace kin::host {
namespace {

using gltf_rig::AsDoubles;
using gltf_rig::ChannelOf;
using gltf_rig::ExpectQuat;
using gltf_rig::Import;
using gltf_rig::kQuats;
using gltf_rig::RawAccessor;
using gltf_rig::SmallRig;
using gltf_rig::Sparse;
using gltf_test::Form;
using gltf_test::GltfFile;
using gltf_test::json;
using gltf_test::Pack;
using testing::TempDir;

// One way of storing three rotation keys, and the values they stand for
// (x, y, z, w per key), worked out here from the numbers written.
struct AccessorCase {
  const char* name;
  std::function<int(GltfFile*, std::vector<double>*)> add;
};

void PrintTo(const AccessorCase& c, std::ostream* out) { *out << c.name; }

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

}  // namespace
}  // namespace kin::host
