// The controls of `kin view` pages in a real browser (Debian's Chromium,
// headless, driven by tests/tools/page_checks.mjs):
// - the bone-name tooltip names the joint under the pointer after the up
//   axis changes, not the one that was there before;
// - the theme switch recolours the stage, keeps the skeleton visible and
//   is remembered;
// - at 800x600 the panel covers no joint; on a large window it is open.
// Expected positions come from the reader over the file, never from the
// page.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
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

using browser_page::BoneAt;
using browser_page::Check;
using browser_page::Colour;
using browser_page::Distance;
using browser_page::Finite;
using browser_page::JointsDrawn;
using browser_page::Project;
using browser_page::Screenshot;
using browser_page::ViewPage;
using nlohmann::json;
using tool_test::Image;
using tool_test::Vec3d;

// The tooltip follows the joints: after the up axis changes under a still
// pointer it names the joint now there, or none.
TEST(BrowserPage, TooltipFollowsAnUpChange) {
  test_files::TempDir dir;
  const std::string bvh = std::string(KIN_EXAMPLES_DIR) + "/wave.bvh";
  const std::string kin = tool_test::ExportToKin(bvh, dir);
  ASSERT_FALSE(kin.empty());
  const auto animation = kin::reader::ReadFile(kin);
  ASSERT_TRUE(animation);
  const std::string page = ViewPage({bvh}, dir);
  ASSERT_FALSE(page.empty());
  const json result = Check(page, "hover", dir);
  ASSERT_TRUE(result.is_object());
  const std::vector<Vec3d> joints =
      tool_test::JointPositions(animation.value(), 0);
  const double x = result["pointer"][0], y = result["pointer"][1];

  const int before = BoneAt(result["before"]["view"], joints, x, y);
  ASSERT_GE(before, 0) << "the pointer is at no joint";
  EXPECT_FALSE(result["before"]["tooltip"]["hidden"]);
  EXPECT_EQ(result["before"]["tooltip"]["bone"], before);
  EXPECT_EQ(result["before"]["tooltip"]["text"].get<std::string>().rfind(
                animation.value().bones[before].name, 0),
            0u);

  // The joint pointed at has moved away, so the old tooltip would be wrong.
  double bx, by;
  ASSERT_TRUE(Project(result["after"]["view"], joints[before], &bx, &by));
  ASSERT_GT(std::hypot(bx - x, by - y), 12) << "the up change moved nothing";
  const int after = BoneAt(result["after"]["view"], joints, x, y);
  const json& tip = result["after"]["tooltip"];
  if (after < 0) {
    EXPECT_TRUE(tip["hidden"]) << tip;
  } else {
    EXPECT_FALSE(tip["hidden"]);
    EXPECT_EQ(tip["bone"], after);
  }
}

// Switching to the dark theme recolours the stage and still draws every
// joint; the choice holds when the page is opened again.
TEST(BrowserPage, ThemeSwitch) {
  test_files::TempDir dir;
  const std::string bvh = std::string(KIN_EXAMPLES_DIR) + "/wave.bvh";
  const std::string kin = tool_test::ExportToKin(bvh, dir);
  ASSERT_FALSE(kin.empty());
  const auto animation = kin::reader::ReadFile(kin);
  ASSERT_TRUE(animation);
  const std::string page = ViewPage({bvh}, dir);
  ASSERT_FALSE(page.empty());
  const json result = Check(page, "theme", dir, "1200x800", "light");
  ASSERT_TRUE(result.is_object());
  EXPECT_EQ(result["before"]["theme"], "auto");
  EXPECT_EQ(result["after"]["theme"], "dark");
  const std::array<int, 3> light = Colour(result["before"]["stage"]);
  const std::array<int, 3> dark = Colour(result["after"]["stage"]);
  EXPECT_GT(Distance(light, dark), 200) << "the stage colour hardly changed";
  const std::vector<Vec3d> joints =
      tool_test::JointPositions(animation.value(), 0);
  for (const char* when : {"before", "after"}) {
    SCOPED_TRACE(when);
    const json& shot = result[when];
    const Image image = Screenshot(shot["screenshot"]);
    ASSERT_GT(image.width, 20);
    // The stage's corner above the figure shows the theme's stage colour.
    const json& canvas = shot["view"]["canvas"];
    const int cx = static_cast<int>(canvas["left"].get<double>() +
                                    canvas["width"].get<double>()) -
                   6;
    const int cy = static_cast<int>(canvas["top"].get<double>()) + 6;
    EXPECT_LE(Distance(image.At(cx, cy), Colour(shot["stage"])), 12);
    const auto [drawn, looked] =
        JointsDrawn(image, shot["view"], joints, Colour(shot["stage"]));
    EXPECT_GT(looked, 0);
    // Joints under the panel may be hidden; most are not.
    EXPECT_GE(drawn * 10, looked * 8) << drawn << " of " << looked;
  }
  EXPECT_EQ(result["reloaded"], "dark");
  EXPECT_EQ(result["reloadedStage"], result["after"]["stage"]);
}

// At 800x600 the panel is folded and lies over no joint; on a large window
// it is open.
TEST(BrowserPage, PanelOnSmallAndLargeWindows) {
  test_files::TempDir dir;
  const std::string bvh = std::string(KIN_SAMPLES_DIR) + "/bvh/dab.bvh";
  if (!std::filesystem::exists(bvh)) GTEST_SKIP() << bvh << " is missing";
  const std::string kinFile = dir.File("dab.kin");
  ASSERT_EQ(
      run_kin::RunKin({"export", "-q", bvh, "--source-up", "z", "-o", kinFile},
                      dir.path().string())
          .exitCode,
      0);
  const auto animation = kin::reader::ReadFile(kinFile);
  ASSERT_TRUE(animation);
  const std::string page = ViewPage({bvh, "--source-up", "z"}, dir);
  ASSERT_FALSE(page.empty());
  const std::vector<Vec3d> joints =
      tool_test::JointPositions(animation.value(), 0);

  const json small = Check(page, "panel", dir, "800x600");
  ASSERT_TRUE(small.is_object());
  EXPECT_FALSE(small["panel"]["open"]);
  const json& panel = small["panel"];
  const double left = panel["left"], top = panel["top"];
  const double right = left + panel["width"].get<double>();
  const double bottom = top + panel["height"].get<double>();
  int onScreen = 0;
  for (size_t k = 0; k < joints.size(); ++k) {
    double x, y;
    if (!Finite(joints[k]) || !Project(small["view"], joints[k], &x, &y)) {
      continue;
    }
    ++onScreen;
    EXPECT_FALSE(x >= left && x <= right && y >= top && y <= bottom)
        << "joint " << k << " at (" << x << ", " << y << ") is under the panel";
  }
  EXPECT_EQ(onScreen, static_cast<int>(joints.size()));

  const json large = Check(page, "panel", dir, "1400x1000");
  ASSERT_TRUE(large.is_object());
  EXPECT_TRUE(large["panel"]["open"]);
}

}  // namespace
