// Long `kin view` pages in a real browser (Debian's Chromium, headless,
// driven by tests/tools/page_checks.mjs): every frame is labelled
// "frame N of 0–M" with 0 <= N <= M, frame 0's skeleton is drawn before the
// rest of the frames are read, and the page shows the rate it plays at
// (and that it is assumed for a KIN file). Expected positions come from the
// reader over the KIN file (each record chained onto its parent's), never
// from the page.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "reader/reader.h"
#include "tests/support/kin_bytes.h"
#include "tests/support/run_kin.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/browser_page_checks.h"
#include "tests/tools/joint_positions.h"
#include "tests/tools/png_image.h"
#include "tests/tools/tool_fixtures.h"

namespace {

using browser_page::Check;
using browser_page::Colour;
using browser_page::ExpectJoints;
using browser_page::JointsDrawn;
using browser_page::Screenshot;
using browser_page::ViewPage;
using nlohmann::json;
using tool_test::Image;
using tool_test::Vec3d;

// A three-bone chain (root, spine, head) standing along +y, swaying a
// little, over `frames` frames.
std::string LongFile(int frames) {
  std::vector<std::string> chunks = {
      kin_bytes::Info("long", frames, 0, 0), kin_bytes::Events({}),
      kin_bytes::Skeleton({"root", {{"spine", {{"head", {}}}}}})};
  std::string frameChunks;
  for (int n = 0; n < frames; ++n) {
    const float sway = 0.1f * static_cast<float>(std::sin(n * 0.01));
    frameChunks +=
        kin_bytes::Frame(n, {tool_test::Rec(sway, 1, 0, 0, 0, 0, 1),
                             tool_test::Rec(0, 0.5f, 0, 0, 0, 0, 1),
                             tool_test::Rec(0, 0.3f, 0, 0, 0, 0, 1)});
  }
  chunks.push_back(std::move(frameChunks));
  return kin_bytes::File(chunks);
}

// 338,001 frames: every label is "frame N of 0–338000" with N in range,
// frame 0's skeleton is drawn while the rest is still being read, and the
// page says that 30 fps is assumed.
TEST(BrowserPage, LongPageLabelsFirstFrameAndRate) {
  test_files::TempDir dir;
  constexpr int kFrames = 338001;
  const std::string kin = dir.Write("long.kin", LongFile(kFrames));
  const auto animation = kin::reader::ReadFile(kin);
  ASSERT_TRUE(animation) << animation.error().message;
  std::string err;
  const std::string page = ViewPage({kin}, dir, &err);
  ASSERT_FALSE(page.empty());
  EXPECT_NE(err.find("a KIN file stores no frame rate: 30 fps assumed"),
            std::string::npos)
      << err;

  const json result = Check(page, "load", dir);
  ASSERT_TRUE(result.is_object());
  const std::regex label("frame (\\d+) of 0\xe2\x80\x93(\\d+)");
  ASSERT_FALSE(result["labels"].empty());
  for (const json& text : result["labels"]) {
    std::smatch match;
    const std::string s = text.get<std::string>();
    if (s.empty()) continue;  // before the page's script ran
    ASSERT_TRUE(std::regex_match(s, match, label)) << s;
    EXPECT_LE(std::stol(match[1]), kFrames - 1) << s;
    EXPECT_EQ(std::stol(match[2]), kFrames - 1) << s;
  }
  EXPECT_TRUE(result["playing"]) << "the page does not play once read";
  EXPECT_LE(result["load"]["firstDraw"].get<double>(),
            result["load"]["ready"].get<double>());
  EXPECT_NE(result["rate"].get<std::string>().find("30 fps"),
            std::string::npos);
  EXPECT_NE(result["rate"].get<std::string>().find("assumed"),
            std::string::npos);
  EXPECT_NE(result["rateTitle"].get<std::string>().find("stores no frame"),
            std::string::npos);
  EXPECT_NE(result["infoRate"].get<std::string>().find("30 fps"),
            std::string::npos);

  const json& first = result["first"];
  const std::vector<Vec3d> expected =
      tool_test::JointPositions(animation.value(), 0);
  EXPECT_EQ(first["state"], "loading")
      << "frame 0 was reported only once every frame was read";
  EXPECT_EQ(first["firstProbe"]["frame"], 0);
  ExpectJoints(first["firstProbe"], expected);
  ExpectJoints(first["probe"], expected);
  const Image image = Screenshot(first["screenshot"]);
  const auto [drawn, looked] =
      JointsDrawn(image, first["view"], expected, Colour(first["stage"]));
  EXPECT_EQ(looked, 3);
  EXPECT_EQ(drawn, looked);
}

// A rate given with --fps is shown as it is, not as assumed.
TEST(BrowserPage, GivenRateIsShown) {
  test_files::TempDir dir;
  const std::string kin = dir.Write("edge.kin", tool_test::EdgeFile());
  std::string err;
  const std::string page = ViewPage({kin, "--fps", "12.5"}, dir, &err);
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(err.find("no frame rate"), std::string::npos) << err;
  const json result = Check(page, "load", dir);
  ASSERT_TRUE(result.is_object());
  EXPECT_EQ(result["rate"], "12.5 fps");
  EXPECT_EQ(result["infoRate"], "12.5 fps");
}

}  // namespace
