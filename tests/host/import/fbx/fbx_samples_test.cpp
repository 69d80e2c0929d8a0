// `kin export --animation '*'` on every FBX file of the samples folder, each
// clip checked frame by frame against the tests' own reading of the file
// (reference/fbx_reference.h), to 1e-4 of the figure's size in position
// and 1e-5 in 1 - |dot| in rotation (kin_export_check.h). Every clip's
// measure is printed, pass or fail, so that the suite also says how far
// off an export is. The reference itself is held to values the FBX SDK gave
// on the tangent samples. Built only when the samples folder exists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fbx_reference.h"
#include "fbx_sample_files.h"
#include "kin_export_check.h"
#include "reader/reader.h"
#include "tests/support/run_kin.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class FbxSample : public ::testing::TestWithParam<std::string> {};

TEST_P(FbxSample, EveryFrameOfEveryClipMatchesTheReference) {
  const std::string input =
      (fs::path(KIN_SAMPLES_DIR) / "fbx" / GetParam()).string();
  const fbx_reference::FbxReference reference =
      fbx_reference::FbxReference::FromFile(input);
  for (const std::string& note : reference.Notes()) {
    std::printf("[ note     ] %s: %s\n", GetParam().c_str(), note.c_str());
  }
  ASSERT_FALSE(reference.Clips().empty()) << "the file has no clip";

  test_files::TempDir dir;
  const run_kin::KinRun run = run_kin::RunKin(
      {"export", input, "--animation", "*", "-o", dir.File("out") + "/"},
      dir.path().string());
  if (run.exitCode != 0) {
    std::printf("[ measure  ] %s: refused by kin export (exit %d)\n",
                GetParam().c_str(), run.exitCode);
  }
  ASSERT_EQ(0, run.exitCode) << run.err;

  // The outputs by the name stored in them.
  std::map<std::string, kin::reader::Animation> outputs;
  for (const auto& entry : fs::directory_iterator(dir.File("out"))) {
    auto file = kin::reader::ReadFile(entry.path().string());
    ASSERT_TRUE(file) << entry.path() << ": " << file.error().message;
    outputs[file.value().name] = std::move(file.value());
  }
  EXPECT_EQ(reference.Clips().size(), outputs.size());

  for (size_t c = 0; c < reference.Clips().size(); ++c) {
    const std::string& clip = reference.Clips()[c].name;
    SCOPED_TRACE("clip '" + clip + "'");
    const auto output = outputs.find(clip);
    if (output == outputs.end()) {
      ADD_FAILURE() << "no output stores the name '" << clip << "'";
      continue;
    }
    const fbx_export_check::Measure m = fbx_export_check::CompareClip(
        reference, static_cast<int>(c), output->second);
    std::printf("[ measure  ] %s, clip '%s': %s\n", GetParam().c_str(),
                clip.c_str(), m.Summary().c_str());
    EXPECT_TRUE(m.problems.empty()) << m.Summary();
    EXPECT_EQ(0, m.positionFailures)
        << m.positionFailures << " positions beyond "
        << fbx_export_check::kPositionTolerance << " of the figure; "
        << m.Summary();
    EXPECT_EQ(0, m.rotationFailures)
        << m.rotationFailures << " rotations beyond 1-|dot| "
        << fbx_export_check::kRotationTolerance << "; " << m.Summary();
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, FbxSample,
                         ::testing::ValuesIn(fbx_samples::SampleFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return fbx_samples::TestNameOf(info.param);
                         });

TEST(FbxSamples, TheFbxSixAndSevenCopiesOfOneSceneAgree) {
  // The Maya interpolation scene is saved both as FBX 6.1 ASCII (keys as
  // letters in a take) and as FBX 7.7 binary (key flags and data words in
  // an animation stack): the reference reads the same curve from both.
  const std::string folder = (fs::path(KIN_SAMPLES_DIR) / "fbx").string();
  const auto six = fbx_reference::FbxReference::FromFile(
      folder + "/maya_anim_interpolation_6100_ascii.fbx");
  const auto seven = fbx_reference::FbxReference::FromFile(
      folder + "/maya_anim_interpolation_7700_binary.fbx");
  ASSERT_EQ(6100, six.Version());
  ASSERT_EQ(7700, seven.Version());
  ASSERT_EQ(seven.FrameCount(0), six.FrameCount(0));
  ASSERT_EQ(seven.Bones().size(), six.Bones().size());
  // Every frame, and between frames (where the cubic and constant keys
  // differ from straight lines).
  const double step = fbx_reference::kTicksPerSecond / 120.0;
  for (double t = 0; t <= seven.Clips()[0].stop; t += step) {
    const auto a = six.Pose(0, t, 0), b = seven.Pose(0, t, 0);
    for (size_t bone = 0; bone < a.size(); ++bone) {
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(a[bone].position[i], b[bone].position[i], 1e-5)
            << "at tick " << t;
      }
    }
  }
}

TEST(FbxSamples, TheReferenceGivesTheFbxSdksValuesOnTheTangentSamples) {
  // One curve each (pCube1's X translation): auto keys given a bias, TCB
  // keys, split tangents carrying velocities, clamped keys. The values are
  // those a converter built on the FBX SDK (2019.2) baked at 30 frames per
  // second (single precision, in the files' units): the reference's curve
  // rules (fbx_tangents.h) must give them on real files too.
  const struct {
    const char* file;
    std::vector<std::pair<int, double>> values;  // frame, value
  } kSamples[] = {
      {"motionbuilder_tangent_auto_bias_7700_ascii.fbx",
       {{2, 1.487407},
        {7, 5.828148},
        {12, 9.280001},
        {17, 6.160000},
        {22, 3.482240},
        {27, 9.335040},
        {32, 8.797037},
        {37, 5.478518},
        {42, 0.723200},
        {47, 11.635555},
        {52, 0.791111}}},
      {"motionbuilder_tangent_tcb_7700_ascii.fbx",
       {{3, -3.446000},
        {10, -1.222222},
        {17, 7.561184},
        {24, 4.448000},
        {31, 2.057482},
        {38, 8.753410},
        {45, 4.440000},
        {52, 6.328901},
        {59, -1.863448},
        {66, 2.998750},
        {73, 0.848000}}},
      {"motionbuilder_tangent_velocity_split_7700_binary.fbx",
       {{3, 4.706809},
        {10, 8.870865},
        {17, -1.739242},
        {24, -8.272687},
        {31, 4.863280},
        {38, 9.481652},
        {45, -9.999999},
        {52, 9.644053},
        {59, 0.361255},
        {66, 9.756917},
        {73, 1.613720}}},
      {"maya_tangent_clamped_7700_binary.fbx",
       {{1, 2.976000},
        {3, 6.000000},
        {7, 6.000000},
        {9, 6.727680},
        {11, 8.257920},
        {13, 6.759466},
        {15, -1.040000},
        {17, -1.018003},
        {19, -0.943000},
        {21, 1.673000}}},
  };
  for (const auto& sample : kSamples) {
    SCOPED_TRACE(sample.file);
    const auto reference = fbx_reference::FbxReference::FromFile(
        (fs::path(KIN_SAMPLES_DIR) / "fbx" / sample.file).string());
    ASSERT_EQ(1u, reference.Bones().size());
    ASSERT_EQ("pCube1", reference.Bones()[0].name);
    for (const auto& [frame, value] : sample.values) {
      EXPECT_NEAR(value, reference.Frame(0, frame, 30)[0].position[0], 1e-5)
          << "frame " << frame;
    }
  }
}

TEST(FbxSamples, TheFolderHoldsFbxFiles) {
  // Guards against a suite that checks nothing: the samples folder named
  // at configure time has FBX files, binary and ASCII, 6.x and 7.x.
  const std::vector<std::string> files = fbx_samples::SampleFiles();
  ASSERT_FALSE(files.empty());
  bool old = false, binary = false, ascii = false;
  for (const std::string& file : files) {
    const auto reference = fbx_reference::FbxReference::FromFile(
        (fs::path(KIN_SAMPLES_DIR) / "fbx" / file).string());
    old = old || reference.Version() < 7000;
    std::string magic(18, '\0');
    std::FILE* in =
        std::fopen((fs::path(KIN_SAMPLES_DIR) / "fbx" / file).c_str(), "rb");
    ASSERT_NE(nullptr, in) << file;
    const size_t got = std::fread(magic.data(), 1, magic.size(), in);
    std::fclose(in);
    magic.resize(got);
    (magic == "Kaydara FBX Binary" ? binary : ascii) = true;
  }
  EXPECT_TRUE(old);
  EXPECT_TRUE(binary);
  EXPECT_TRUE(ascii);
}

}  // namespace
