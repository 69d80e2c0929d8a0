// `kin export --animation '*'` on FBX files written here (fbx_test_scenes.h,
// in ASCII 7.x, binary 7.x, ASCII 6.1 and 5.x binary and ASCII), every clip
// checked frame by frame against the FBX reference as for the samples
// (kin_export_check.h), with each clip's measure printed. The scenes lean
// on what the samples lack: override and passthrough layers, scaling added,
// every rotation order and extrapolation mode, pivots under pre- and
// post-rotation, 5.x files of both versions and encodings.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "fbx_reference.h"
#include "fbx_test_scenes.h"
#include "kin_export_check.h"
#include "reader/reader.h"
#include "tests/support/run_kin.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace scenes = fbx_test_scenes;

struct HandMade {
  const char* name;
  std::function<std::string()> bytes;
};

void PrintTo(const HandMade& file, std::ostream* out) { *out << file.name; }

const HandMade kFiles[] = {
    {"rig_ascii", [] { return fbx_test_file::Ascii7(scenes::Rig(true)); }},
    {"rig_binary_7400",
     [] { return fbx_test_file::Binary7(scenes::Rig(true), 7400, false); }},
    {"rig_binary_7500_deflated",
     [] { return fbx_test_file::Binary7(scenes::Rig(true), 7500, true); }},
    {"rig_fbx6", [] { return fbx_test_file::Ascii6(scenes::Rig(false)); }},
    {"extrapolated",
     [] { return fbx_test_file::Ascii7(scenes::Extrapolated()); }},
    {"additive_half_by_layer_multiplied",
     [] { return fbx_test_file::Ascii7(scenes::Layered(0, 50, 0, 0)); }},
    {"additive_half_by_channel_added",
     [] { return fbx_test_file::Ascii7(scenes::Layered(0, 50, 1, 1)); }},
    {"override_half",
     [] { return fbx_test_file::Ascii7(scenes::Layered(1, 50, 0, 0)); }},
    {"passthrough_half",
     [] { return fbx_test_file::Ascii7(scenes::Layered(2, 50, 1, 0)); }},
    {"rotation_orders",
     [] { return fbx_test_file::Ascii7(scenes::RotationOrders()); }},
    {"pivots", [] { return fbx_test_file::Ascii7(scenes::Pivots()); }},
    {"skinned",
     [] { return fbx_test_file::Binary7(scenes::Skinned(), 7500, true); }},
    {"flat_binary_5000",
     [] {
       return fbx_test_file::Binary5(
           fbx_test_file::Records5(scenes::Flat(), {5000, 4002, false}));
     }},
    {"flat_binary_5800",
     [] {
       return fbx_test_file::Binary5(
           fbx_test_file::Records5(scenes::Flat(), {5800, 4005, true}));
     }},
    {"flat_ascii_5000",
     [] {
       return fbx_test_file::Ascii5(
           fbx_test_file::Records5(scenes::Flat(), {5000, 4002, false}), 5000);
     }},
};

class HandMadeFbx : public ::testing::TestWithParam<HandMade> {};

TEST_P(HandMadeFbx, EveryFrameOfEveryClipMatchesTheReference) {
  test_files::TempDir dir;
  const std::string input =
      dir.Write(std::string(GetParam().name) + ".fbx", GetParam().bytes());
  const fbx_reference::FbxReference reference =
      fbx_reference::FbxReference::FromFile(input);
  const run_kin::KinRun run = run_kin::RunKin(
      {"export", input, "--animation", "*", "-o", dir.File("out") + "/"},
      dir.path().string());
  ASSERT_EQ(0, run.exitCode) << run.err;
  std::map<std::string, kin::reader::Animation> outputs;
  for (const auto& entry : fs::directory_iterator(dir.File("out"))) {
    auto file = kin::reader::ReadFile(entry.path().string());
    ASSERT_TRUE(file) << entry.path() << ": " << file.error().message;
    outputs[file.value().name] = std::move(file.value());
  }
  ASSERT_EQ(reference.Clips().size(), outputs.size());
  for (size_t c = 0; c < reference.Clips().size(); ++c) {
    const std::string& clip = reference.Clips()[c].name;
    SCOPED_TRACE("clip '" + clip + "'");
    const auto output = outputs.find(clip);
    ASSERT_NE(outputs.end(), output) << "no output stores the name";
    const fbx_export_check::Measure m = fbx_export_check::CompareClip(
        reference, static_cast<int>(c), output->second);
    std::printf("[ measure  ] %s, clip '%s': %s\n", GetParam().name,
                clip.c_str(), m.Summary().c_str());
    EXPECT_TRUE(m.Passes()) << m.Summary();
  }
}

INSTANTIATE_TEST_SUITE_P(Files, HandMadeFbx, ::testing::ValuesIn(kFiles),
                         [](const auto& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
