// `kin export` of FBX files written here (referee_scenes.h) judged against
// the second referee, the FBX converter built on the FBX vendor's SDK
// (referee_check.h): the key kinds and windows the samples hold too little
// of. Each clip's measure is printed. The inherit types below scaled models
// are judged by the referee where glTF can hold them and by the tests' own
// reference (kin_export_check.h) in full. Label "fbx_reader".
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "fbx_reference.h"
#include "kin_export_check.h"
#include "reader/reader.h"
#include "referee_report.h"
#include "referee_scenes.h"
#include "tests/support/run_kin.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace scenes = referee_scenes;

struct HandMade {
  const char* name;
  std::function<std::string()> bytes;
};

void PrintTo(const HandMade& file, std::ostream* out) { *out << file.name; }

const HandMade kFiles[] = {
    {"uneven_auto", [] { return fbx_test_file::Ascii7(scenes::UnevenAuto()); }},
    {"tcb", [] { return fbx_test_file::Ascii7(scenes::TcbKeys()); }},
    {"velocity_split_binary",
     [] {
       return fbx_test_file::Binary7(scenes::VelocitySplit(), 7500, false);
     }},
    {"auto_bias", [] { return fbx_test_file::Ascii7(scenes::AutoBias()); }},
    {"auto_bias_binary",
     [] { return fbx_test_file::Binary7(scenes::AutoBias(), 7400, true); }},
    {"inherit_types",
     [] { return fbx_test_file::Ascii7(scenes::InheritTypes()); }},
    {"window_in_take",
     [] { return fbx_test_file::Ascii7(scenes::WindowInTake()); }},
    {"window_in_take_binary",
     [] { return fbx_test_file::Binary7(scenes::WindowInTake(), 7500, true); }},
    {"fbx61_next_line_keys",
     [] { return fbx_test_file::Ascii6(scenes::NextLineKeys()); }},
};

class HandMadeFbxReferee : public ::testing::TestWithParam<HandMade> {};

TEST_P(HandMadeFbxReferee, EveryClipAgreesWithTheReferee) {
  test_files::TempDir dir;
  const std::string input =
      dir.Write(std::string(GetParam().name) + ".fbx", GetParam().bytes());
  const int judged = fbx_referee::ExpectAgreesWithReferee(
      GetParam().name, fbx_referee::JudgeByReferee(input, dir.File("referee")));
  EXPECT_GT(judged, 0) << "the file is written for the referee to judge";
}

INSTANTIATE_TEST_SUITE_P(Files, HandMadeFbxReferee, ::testing::ValuesIn(kFiles),
                         [](const auto& info) {
                           return std::string(info.param.name);
                         });

TEST(HandMadeFbxReferee, InheritTypesMatchTheReferenceWhereTheRefereeCannot) {
  // Every bone of the inherit-type scene, the ones the referee leaves out
  // included, against the tests' own reference.
  test_files::TempDir dir;
  const std::string input =
      dir.Write("inherit.fbx", fbx_test_file::Ascii7(scenes::InheritTypes()));
  const auto reference = fbx_reference::FbxReference::FromFile(input);
  for (const std::string& note : reference.Notes()) {
    std::printf("[ note     ] inherit_types: %s\n", note.c_str());
  }
  const run_kin::KinRun run = run_kin::RunKin(
      {"export", input, "-o", dir.File("inherit.kin")}, dir.path().string());
  ASSERT_EQ(0, run.exitCode) << run.err;
  const auto file = kin::reader::ReadFile(dir.File("inherit.kin"));
  ASSERT_TRUE(file) << file.error().message;
  const fbx_export_check::Measure m =
      fbx_export_check::CompareClip(reference, 0, file.value());
  std::printf("[ measure  ] inherit_types, clip 'Take': %s\n",
              m.Summary().c_str());
  EXPECT_TRUE(m.Passes()) << m.Summary();
}

}  // namespace
