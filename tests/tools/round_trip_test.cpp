// KIN -> glTF -> KIN: `kin export` of a glTF written by `kin convert` gives
// back the same KIN file, byte for byte: the bones and their tree from the
// nodes, every record from the keys, the name from the animation, and the
// events and opaque words from its extras.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_kin.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tool_fixtures.h"

namespace {

using run_kin::KinRun;

KinRun Kin(const std::vector<std::string>& args,
           const test_files::TempDir& dir) {
  return tool_test::KinIn(dir, args);
}

// Where two byte strings first differ, for the failure message.
std::string FirstDifference(const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return "sizes " + std::to_string(a.size()) + " and " +
         std::to_string(b.size()) + ", first difference at byte " +
         std::to_string(at);
}

class RoundTrip : public ::testing::TestWithParam<tool_test::Source> {};

TEST_P(RoundTrip, ExportOfTheConvertedFileIsTheSameKinFile) {
  test_files::TempDir dir;
  const KinRun exported =
      Kin({"export", "-q", GetParam().path, "-o", "first.kin", "--event",
           "0:start:4294967295", "--event", "1:next", "--value-a", "0xDEADBEEF",
           "--value-b", "7"},
          dir);
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  const std::string first = test_files::ReadAll(dir.File("first.kin"));
  for (const char* gltf : {"back.gltf", "back.glb"}) {
    SCOPED_TRACE(gltf);
    const KinRun converted = Kin({"convert", "first.kin", "-o", gltf}, dir);
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_EQ(converted.err, "");
    const KinRun back = Kin({"export", "-q", gltf, "-o", "back.kin"}, dir);
    ASSERT_EQ(back.exitCode, 0) << back.err;
    const std::string again = test_files::ReadAll(dir.File("back.kin"));
    EXPECT_TRUE(again == first) << FirstDifference(first, again);
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, RoundTrip,
                         ::testing::ValuesIn(tool_test::ExportSources()),
                         [](const auto& info) { return info.param.label; });

}  // namespace
