// Every glTF file `kin convert` writes passes the Khronos glTF Validator
// (npm gltf-validator, run by Node.js) with no error and no warning: the
// example and the samples, the file of values glTF cannot hold, and a
// single frame, each as .gltf and as .glb.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/run_kin.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tool_fixtures.h"

namespace {

using nlohmann::json;

// The validator's reports of `files`, one per file, in order; fails the
// test and returns an empty array when the script does not run.
json Validate(const std::vector<std::string>& files,
              const test_files::TempDir& dir) {
  std::vector<std::string> args = {KIN_SOURCE_DIR
                                   "/tests/tools/validate_gltf.mjs"};
  args.insert(args.end(), files.begin(), files.end());
  const run_kin::KinRun run =
      run_kin::RunProgram(KIN_NODE_EXECUTABLE, args, dir.path().string());
  if (run.exitCode != 0) {
    ADD_FAILURE() << "the validator script failed (" << run.exitCode << "):\n"
                  << run.err;
    return json::array();
  }
  json reports = json::parse(run.out);
  EXPECT_EQ(reports.size(), files.size()) << run.out;
  return reports;
}

// Converts `kin` to .gltf and .glb in `dir` and validates both.
void ExpectBothPass(const std::string& kin, const test_files::TempDir& dir) {
  std::vector<std::string> outputs;
  for (const char* extension : {".gltf", ".glb"}) {
    outputs.push_back(dir.File(std::string("out") + extension));
    const run_kin::KinRun run = run_kin::RunKin(
        {"convert", kin, "-o", outputs.back()}, dir.path().string());
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  for (const json& report : Validate(outputs, dir)) {
    SCOPED_TRACE(report["file"].get<std::string>());
    EXPECT_EQ(report["numErrors"], 0) << report["problems"].dump(1);
    EXPECT_EQ(report["numWarnings"], 0) << report["problems"].dump(1);
  }
}

class ValidateSource : public ::testing::TestWithParam<tool_test::Source> {};

TEST_P(ValidateSource, NoErrorNoWarning) {
  test_files::TempDir dir;
  const std::string kin = tool_test::ExportToKin(GetParam().path, dir);
  ASSERT_FALSE(kin.empty());
  ExpectBothPass(kin, dir);
}

INSTANTIATE_TEST_SUITE_P(Sources, ValidateSource,
                         ::testing::ValuesIn(tool_test::ExportSources()),
                         [](const auto& info) { return info.param.label; });

TEST(Validate, ValuesGltfCannotHoldAreWrittenValid) {
  test_files::TempDir dir;
  ExpectBothPass(dir.Write("edge.kin", tool_test::EdgeFile()), dir);
}

TEST(Validate, OneBoneOneFrame) {
  test_files::TempDir dir;
  ExpectBothPass(dir.Write("still.kin", tool_test::OneFrameFile()), dir);
}

// The harness itself: a file with a rotation of length 1.13 and a time that go
// accessor whose declared maximum is wrong fails, so a pass above means the
// validator found nothing.
TEST(Validate, TheValidatorSeesBrokenFiles) {
  test_files::TempDir dir;
  const std::string kin = dir.Write("edge.kin", tool_test::EdgeFile());
  const std::string gltf = dir.File("edge.gltf");
  ASSERT_EQ(run_kin::RunKin({"convert", kin, "-o", gltf}, dir.path().string())
                .exitCode,
            0);
  json document = json::parse(test_files::ReadAll(gltf));
  document["nodes"][0]["rotation"] = {0, 0, 0.8, 0.8};
  document["accessors"][0]["max"] = {-1};
  test_files::WriteAll(gltf, document.dump());
  const json reports = Validate({gltf}, dir);
  ASSERT_EQ(reports.size(), 1u);
  std::vector<std::string> codes;
  for (const json& problem : reports[0]["problems"]) {
    codes.push_back(problem["code"]);
  }
  EXPECT_NE(std::find(codes.begin(), codes.end(), "ROTATION_NON_UNIT"),
            codes.end())
      << reports.dump(1);
  EXPECT_NE(std::find(codes.begin(), codes.end(), "ACCESSOR_MAX_MISMATCH"),
            codes.end())
      << reports.dump(1);
}

}  // namespace
