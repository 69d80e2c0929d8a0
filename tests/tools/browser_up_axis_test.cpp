// A source file's `kin view` page in a real browser (Debian's Chromium,
// headless, driven by tests/tools/page_checks.mjs) starts with the file's
// up axis (or --source-up), so that the top of the figure is drawn above
// its bottom. Expected positions come from the reader over the exported
// file, never from the page.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "reader/reader.h"
#include "tests/support/run_kin.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/browser_page_checks.h"
#include "tests/tools/joint_positions.h"
#include "tests/tools/png_image.h"
#include "tests/tools/tool_fixtures.h"

namespace {

using browser_page::Check;
using browser_page::Finite;
using browser_page::Project;
using browser_page::ViewPage;
using nlohmann::json;
using tool_test::Vec3d;

// A page of a source file starts with the up axis the export used: the
// file's own (RiggedSimple.dae says <up_axis>Z_UP</up_axis>), or
// --source-up for a BVH file, which states none (dab.bvh stands along
// +z). On screen, the joint highest along that axis is drawn well above
// the lowest.
struct UpCase {
  const char* label;
  std::string path;
  std::vector<std::string> args;
  int axis;  // 1 y, 2 z
};

class BrowserUp : public ::testing::TestWithParam<UpCase> {};

TEST_P(BrowserUp, StartsWithTheExportsUpAxis) {
  const UpCase& c = GetParam();
  if (!std::filesystem::exists(c.path)) GTEST_SKIP() << c.path;
  test_files::TempDir dir;
  const std::string kinFile = dir.File("source.kin");
  std::vector<std::string> exportArgs = {"export", "-q", c.path};
  exportArgs.insert(exportArgs.end(), c.args.begin(), c.args.end());
  exportArgs.insert(exportArgs.end(), {"-o", kinFile});
  const run_kin::KinRun exported =
      run_kin::RunKin(exportArgs, dir.path().string());
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  const auto animation = kin::reader::ReadFile(kinFile);
  ASSERT_TRUE(animation);
  std::vector<std::string> viewArgs = {c.path};
  viewArgs.insert(viewArgs.end(), c.args.begin(), c.args.end());
  const std::string page = ViewPage(viewArgs, dir);
  ASSERT_FALSE(page.empty());
  const json result = Check(page, "panel", dir, "1200x900");
  ASSERT_TRUE(result.is_object());
  EXPECT_EQ(result["up"], c.axis == 2 ? "z" : "y");

  const std::vector<Vec3d> joints =
      tool_test::JointPositions(animation.value(), 0);
  int top = -1, bottom = -1;
  for (size_t k = 0; k < joints.size(); ++k) {
    if (!Finite(joints[k])) continue;
    if (top < 0 || joints[k][c.axis] > joints[top][c.axis]) top = k;
    if (bottom < 0 || joints[k][c.axis] < joints[bottom][c.axis]) bottom = k;
  }
  ASSERT_GE(top, 0);
  double tx, ty, bx, by;
  ASSERT_TRUE(Project(result["view"], joints[top], &tx, &ty));
  ASSERT_TRUE(Project(result["view"], joints[bottom], &bx, &by));
  // Screen y grows downwards: the top of the figure is drawn higher, and
  // the figure runs more up and down than across.
  EXPECT_LT(ty, by);
  EXPECT_GT(by - ty, std::fabs(bx - tx)) << "the figure lies down";
}

INSTANTIATE_TEST_SUITE_P(
    Sources, BrowserUp,
    ::testing::Values(UpCase{"collada_RiggedSimple",
                             std::string(KIN_SAMPLES_DIR) +
                                 "/collada/RiggedSimple.dae",
                             {},
                             2},
                      UpCase{"bvh_dab_source_up_z",
                             std::string(KIN_SAMPLES_DIR) + "/bvh/dab.bvh",
                             {"--source-up", "z"},
                             2},
                      UpCase{"example_wave",
                             std::string(KIN_EXAMPLES_DIR) + "/wave.bvh",
                             {},
                             1}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
