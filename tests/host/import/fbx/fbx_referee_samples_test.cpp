// `kin export` of every FBX file of the samples folder, every clip, judged
// against the second referee: the FBX converter built on the FBX vendor's
// SDK (referee_check.h). Each clip's measure is printed, pass or fail, with
// the models the referee cannot judge (left to the tests' own reference,
// fbx_samples_test.cpp). Built when the samples folder and the converter
// are there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fbx_sample_files.h"
#include "referee_report.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class FbxRefereeSample : public ::testing::TestWithParam<std::string> {};

TEST_P(FbxRefereeSample, EveryClipAgreesWithTheReferee) {
  test_files::TempDir dir;
  const std::string input =
      (fs::path(KIN_SAMPLES_DIR) / "fbx" / GetParam()).string();
  fbx_referee::ExpectAgreesWithReferee(
      GetParam(), fbx_referee::JudgeByReferee(input, dir.path().string()));
}

INSTANTIATE_TEST_SUITE_P(Samples, FbxRefereeSample,
                         ::testing::ValuesIn(fbx_samples::SampleFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return fbx_samples::TestNameOf(info.param);
                         });

TEST(FbxRefereeSamples, TheFolderHoldsFbxFiles) {
  // Guards against a suite that judges nothing.
  EXPECT_FALSE(fbx_samples::SampleFiles().empty());
}

}  // namespace
