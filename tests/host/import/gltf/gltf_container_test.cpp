// The glTF importer over the same small rig in every container (text with
// a data URI or a buffer file beside it, binary GLB), files taken for glTF
// by their content, GLB containers broken at the byte level, and buffer
// files read only beside the file and only as long as said.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gltf_small_rig.h"
#include "gltf_test_file.h"
#include "host/base/axes.h"
#include "host/import/file_importer.h"
#include "host/import/gltf/gltf_importer.h"
#include "test_support.h"

namespace kin::host {
namespace {

using gltf_rig::ChannelOf;
using gltf_rig::ExpectQuat;
using gltf_rig::Import;
using gltf_rig::Keys;
using gltf_rig::SmallRig;
using gltf_test::Form;
using gltf_test::GltfFile;
using gltf_test::json;
using testing::TempDir;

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

}  // namespace
}  // namespace kin::host
