// `kin view` pages in a real browser (Debian's Chromium, headless, driven
// by tests/tools/browser_probe.mjs): for each page, at its first, middle
// and last frames,
// - the probe's joint positions equal those computed here from the KIN
//   file by the reader (each record chained onto its parent's) to 1e-4
//   relative;
// - a screenshot at 800x600 shows the skeleton: pixels unlike the stage's
//   background at every joint, projected with the camera the page reports;
// - the page logs no error and asks for no other file.
// Pages come from the example and the samples through `kin view` of the
// source file itself (exported on the way); the expected positions from
// `kin export` of the same file.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "reader/reader.h"
#include "tests/support/run_kin.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/joint_positions.h"
#include "tests/tools/png_image.h"
#include "tests/tools/tool_fixtures.h"

namespace {

using nlohmann::json;
using tool_test::Image;
using tool_test::Vec3d;

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// The frames a page is opened at.
std::vector<int> FramesOf(size_t count) {
  std::vector<int> frames = {0};
  if (count > 2) frames.push_back(static_cast<int>(count / 2));
  if (count > 1) frames.push_back(static_cast<int>(count - 1));
  return frames;
}

// Runs the browser over `page` at `frames`; fails the test and returns
// null when it does not run.
json Probe(const std::string& page, const std::vector<int>& frames,
           const std::string& scheme, const test_files::TempDir& dir) {
  std::string list;
  for (const int frame : frames) {
    list += (list.empty() ? "" : ",") + std::to_string(frame);
  }
  const run_kin::KinRun run = run_kin::RunProgram(
      KIN_NODE_EXECUTABLE,
      {KIN_SOURCE_DIR "/tests/tools/browser_probe.mjs", "--page", page,
       "--frames", list, "--out", dir.File("browser"), "--size",
       std::to_string(kWidth) + "x" + std::to_string(kHeight), "--scheme",
       scheme},
      dir.path().string());
  if (run.exitCode != 0) {
    ADD_FAILURE() << "browser_probe.mjs failed (" << run.exitCode << "):\n"
                  << run.err;
    return nullptr;
  }
  return json::parse(run.out);
}

std::array<int, 3> ParseColor(const std::string& hex) {
  std::array<int, 3> rgb{};
  if (hex.size() != 7 || hex[0] != '#') {
    ADD_FAILURE() << "not a #rrggbb colour: " << hex;
    return rgb;
  }
  for (int i = 0; i < 3; ++i) {
    rgb[i] = std::stoi(hex.substr(1 + 2 * i, 2), nullptr, 16);
  }
  return rgb;
}

// Whether most of the 3x3 pixels at (x, y) differ clearly from `stage`.
bool DrawnAt(const Image& image, int x, int y,
             const std::array<int, 3>& stage) {
  int differing = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const std::array<int, 3> pixel = image.At(x + dx, y + dy);
      const int distance = std::abs(pixel[0] - stage[0]) +
                           std::abs(pixel[1] - stage[1]) +
                           std::abs(pixel[2] - stage[2]);
      if (distance > 30) ++differing;
    }
  }
  return differing >= 5;
}

// Checks one frame's probe against `expected` and its screenshot against
// the projected joints.
void CheckFrame(const json& frame, const std::vector<Vec3d>& expected,
                const json& report) {
  const json& joints = frame["probe"]["joints"];
  ASSERT_EQ(frame["probe"]["frame"], frame["frame"]);
  ASSERT_EQ(joints.size(), expected.size());
  double scale = 0;
  for (const Vec3d& p : expected) {
    for (const double v : p) {
      if (std::isfinite(v)) scale = std::max(scale, std::fabs(v));
    }
  }
  for (size_t k = 0; k < expected.size(); ++k) {
    const Vec3d& want = expected[k];
    const bool finite = std::isfinite(want[0]) && std::isfinite(want[1]) &&
                        std::isfinite(want[2]);
    for (int i = 0; i < 3; ++i) {
      const json& got = joints[k][i];
      if (!finite) {
        EXPECT_TRUE(got.is_null()) << "joint " << k << ": " << joints[k];
        continue;
      }
      ASSERT_TRUE(got.is_number()) << "joint " << k << ": " << joints[k];
      const double tolerance = 1e-4 * std::max(std::fabs(want[i]), scale);
      EXPECT_NEAR(got.get<double>(), want[i], tolerance)
          << "joint " << k << " component " << i;
    }
  }

  Image image;
  std::string error;
  ASSERT_TRUE(tool_test::DecodePng(
      test_files::ReadAll(frame["screenshot"].get<std::string>()), &image,
      &error))
      << error;
  ASSERT_EQ(image.width, kWidth);
  ASSERT_EQ(image.height, kHeight);
  const std::array<int, 3> stage = ParseColor(report["stage"]);
  ASSERT_TRUE(frame["view"].is_object()) << "the page drew nothing";
  const json& m = frame["view"]["matrix"];
  const json& canvas = frame["view"]["canvas"];
  const json& panel = report["panel"];
  const double left = canvas["left"], top = canvas["top"];
  const double width = canvas["width"], height = canvas["height"];
  int checked = 0;
  int placed = 0;  // joints with a finite position
  for (size_t k = 0; k < expected.size(); ++k) {
    const Vec3d& p = expected[k];
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
      continue;
    }
    ++placed;
    // Column-major view-projection matrix.
    double clip[4];
    for (int r = 0; r < 4; ++r) {
      clip[r] = m[r].get<double>() * p[0] + m[4 + r].get<double>() * p[1] +
                m[8 + r].get<double>() * p[2] + m[12 + r].get<double>();
    }
    if (clip[3] <= 0) continue;
    const double x = left + (clip[0] / clip[3] + 1) / 2 * width;
    const double y = top + (1 - clip[1] / clip[3]) / 2 * height;
    const int px = static_cast<int>(std::lround(x));
    const int py = static_cast<int>(std::lround(y));
    // Inside the canvas, away from its edges and not under the panel.
    if (px < left + 2 || py < top + 2 || px > left + width - 3 ||
        py > top + height - 3) {
      continue;
    }
    if (x >= panel["left"].get<double>() - 2 &&
        x <= panel["left"].get<double>() + panel["width"].get<double>() + 2 &&
        y >= panel["top"].get<double>() - 2 &&
        y <= panel["top"].get<double>() + panel["height"].get<double>() + 2) {
      continue;
    }
    ++checked;
    EXPECT_TRUE(DrawnAt(image, px, py, stage))
        << "joint " << k << " at (" << px << ", " << py
        << ") looks like the background in " << frame["screenshot"];
  }
  if (placed > 0) {
    EXPECT_GT(checked, 0) << "no joint could be checked on screen";
  }
}

// Opens `page` at the frames of `animation` and checks each.
void CheckPage(const std::string& page, const kin::reader::Animation& animation,
               const test_files::TempDir& dir,
               const std::string& scheme = "light") {
  const std::vector<int> frames = FramesOf(animation.frames.size());
  const json report = Probe(page, frames, scheme, dir);
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report["errors"], json::array()) << report["errors"].dump(1);
  EXPECT_EQ(report["requests"], json::array()) << report["requests"].dump(1);
  ASSERT_EQ(report["frames"].size(), frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(frames[i]));
    const json& frame = report["frames"][i];
    ASSERT_EQ(frame["frame"], frames[i]);
    CheckFrame(frame, tool_test::JointPositions(animation, frames[i]), report);
  }
}

// A KIN file's page; fails the test and returns "" when kin view fails.
std::string ViewPage(const std::vector<std::string>& args,
                     const test_files::TempDir& dir) {
  const std::string page = dir.File("page.html");
  std::vector<std::string> all = {"view"};
  all.insert(all.end(), args.begin(), args.end());
  all.insert(all.end(), {"-o", page});
  const run_kin::KinRun run = run_kin::RunKin(all, dir.path().string());
  if (run.exitCode != 0) {
    ADD_FAILURE() << "kin view failed (" << run.exitCode << "):\n" << run.err;
    return "";
  }
  return page;
}

class BrowserSource : public ::testing::TestWithParam<tool_test::Source> {};

TEST_P(BrowserSource, ProbeAndScreenshotMatchTheFile) {
  test_files::TempDir dir;
  const std::string kin = tool_test::ExportToKin(GetParam().path, dir);
  ASSERT_FALSE(kin.empty());
  const auto animation = kin::reader::ReadFile(kin);
  ASSERT_TRUE(animation) << animation.error().message;
  const std::string page = ViewPage({GetParam().path}, dir);
  ASSERT_FALSE(page.empty());
  CheckPage(page, animation.value(), dir);
}

INSTANTIATE_TEST_SUITE_P(Sources, BrowserSource,
                         ::testing::ValuesIn(tool_test::ExportSources()),
                         [](const auto& info) { return info.param.label; });

// NaN and infinite positions, rotations of other lengths than 1 and of
// length 0: the page draws the rest and reports the joints it cannot place
// as nulls.
TEST(Browser, ValuesThatAreNotFiniteOrNotUnit) {
  test_files::TempDir dir;
  const std::string kin = dir.Write("edge.kin", tool_test::EdgeFile());
  const auto animation = kin::reader::ReadFile(kin);
  ASSERT_TRUE(animation);
  const std::string page = ViewPage({kin}, dir);
  ASSERT_FALSE(page.empty());
  CheckPage(page, animation.value(), dir);
}

// Names that look like markup stay text; the dark theme draws the skeleton
// as visibly as the light one.
TEST(Browser, MarkupNamesInTheDarkTheme) {
  test_files::TempDir dir;
  const std::string kin = dir.Write("markup.kin", tool_test::MarkupFile());
  const auto animation = kin::reader::ReadFile(kin);
  ASSERT_TRUE(animation);
  const std::string page = ViewPage({kin}, dir);
  ASSERT_FALSE(page.empty());
  CheckPage(page, animation.value(), dir, "dark");
}

// A page that starts with z as its up axis (an export with --up z, from
// the +Y up the wave's skeleton does not show by itself) turns the
// skeleton; the camera it reports still takes the model's positions to
// where they are drawn.
TEST(Browser, ZUpPage) {
  test_files::TempDir dir;
  const std::string bvh = std::string(KIN_EXAMPLES_DIR) + "/wave.bvh";
  const std::string kin = dir.File("wave.kin");
  const run_kin::KinRun exported = run_kin::RunKin(
      {"export", "-q", bvh, "--source-up", "y", "--up", "z", "-o", kin},
      dir.path().string());
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  const auto animation = kin::reader::ReadFile(kin);
  ASSERT_TRUE(animation);
  const std::string page =
      ViewPage({bvh, "--source-up", "y", "--up", "z"}, dir);
  ASSERT_FALSE(page.empty());
  CheckPage(page, animation.value(), dir);
}

// The check above is not satisfied by any picture: a plain background shows
// no joint.
TEST(Browser, AnEmptyStageShowsNoJoint) {
  Image blank;
  blank.width = 8;
  blank.height = 8;
  blank.rgb.assign(8 * 8 * 3, 0);
  for (size_t i = 0; i < blank.rgb.size(); i += 3) {
    blank.rgb[i] = 0xee;
    blank.rgb[i + 1] = 0xf1;
    blank.rgb[i + 2] = 0xf5;
  }
  EXPECT_FALSE(DrawnAt(blank, 4, 4, {0xee, 0xf1, 0xf5}));
  blank.rgb[(4 * 8 + 4) * 3] = 0;  // one dark pixel is not a joint either
  EXPECT_FALSE(DrawnAt(blank, 4, 4, {0xee, 0xf1, 0xf5}));
}

}  // namespace
