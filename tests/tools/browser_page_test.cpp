// The controls of `kin view` pages in a real browser (Debian's Chromium,
// headless, driven by tests/tools/page_checks.mjs):
// - a long page labels every frame "frame N of 0–M" with 0 <= N <= M,
//   draws frame 0's skeleton before the rest of its frames are read, and
//   shows the rate it plays at (and that it is assumed for a KIN file);
// - the bone-name tooltip names the joint under the pointer after the up
//   axis changes, not the one that was there before;
// - the theme switch recolours the stage, keeps the skeleton visible and
//   is remembered;
// - at 800x600 the panel covers no joint; on a large window it is open;
// - the Up chosen is remembered when the page is opened again;
// - a source file's page starts with the file's up axis (or the one its
//   skeleton shows, or --source-up), and a KIN file's with the one its
//   skeleton shows (or --up), so that the top of the figure is drawn
//   above its bottom;
// - a page of several animations lists each with its frames and rate, and
//   #clip=NAME or the chooser shows that one;
// - a bone that only turns is drawn differently as it turns (its axes),
//   and not once the axes are switched off, which is remembered;
// - a long page says it is reading its frames, and how far it is, from
//   before its first frame is drawn, and offers no Pause until it plays.
// Expected positions come from the reader over the KIN file (each record
// chained onto its parent's), never from the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "reader/reader.h"
#include "tests/support/kin_bytes.h"
#include "tests/support/run_kin.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/joint_positions.h"
#include "tests/tools/png_image.h"
#include "tests/tools/tool_fixtures.h"

namespace {

using nlohmann::json;
using tool_test::Image;
using tool_test::Vec3d;

// Runs page_checks.mjs; fails the test and returns null when it fails.
json Check(const std::string& page, const std::string& check,
           const test_files::TempDir& dir, const std::string& size = "800x600",
           const std::string& scheme = "light") {
  const run_kin::KinRun run = run_kin::RunProgram(
      KIN_NODE_EXECUTABLE,
      {KIN_SOURCE_DIR "/tests/tools/page_checks.mjs", "--page", page, "--check",
       check, "--out", dir.File("browser-" + check + "-" + size), "--size",
       size, "--scheme", scheme},
      dir.path().string());
  if (run.exitCode != 0) {
    ADD_FAILURE() << "page_checks.mjs " << check << " failed (" << run.exitCode
                  << "):\n"
                  << run.err;
    return nullptr;
  }
  json result = json::parse(run.out);
  EXPECT_EQ(result["errors"], json::array()) << result["errors"].dump(1);
  return result;
}

// `kin view ARGS -o page.html`; fails the test and returns "" on failure.
std::string ViewPage(const std::vector<std::string>& args,
                     const test_files::TempDir& dir,
                     std::string* err = nullptr) {
  const std::string page = dir.File("page.html");
  std::vector<std::string> all = {"view"};
  all.insert(all.end(), args.begin(), args.end());
  all.insert(all.end(), {"-o", page});
  const run_kin::KinRun run = run_kin::RunKin(all, dir.path().string());
  if (err != nullptr) *err = run.err;
  if (run.exitCode != 0) {
    ADD_FAILURE() << "kin view failed (" << run.exitCode << "):\n" << run.err;
    return "";
  }
  return page;
}

// Where the page's camera (`view`: its model-to-clip matrix and canvas)
// draws model-space point `p`; false when behind the camera.
bool Project(const json& view, const Vec3d& p, double* x, double* y) {
  const json& m = view["matrix"];
  double clip[4];
  for (int r = 0; r < 4; ++r) {
    clip[r] = m[r].get<double>() * p[0] + m[4 + r].get<double>() * p[1] +
              m[8 + r].get<double>() * p[2] + m[12 + r].get<double>();
  }
  if (clip[3] <= 0) return false;
  const json& c = view["canvas"];
  *x = c["left"].get<double>() +
       (clip[0] / clip[3] + 1) / 2 * c["width"].get<double>();
  *y = c["top"].get<double>() +
       (1 - clip[1] / clip[3]) / 2 * c["height"].get<double>();
  return true;
}

bool Finite(const Vec3d& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

std::array<int, 3> Colour(const std::string& hex) {
  std::array<int, 3> rgb{};
  EXPECT_EQ(hex.size(), 7u) << hex;
  if (hex.size() != 7) return rgb;
  for (int i = 0; i < 3; ++i) {
    rgb[i] = std::stoi(hex.substr(1 + 2 * i, 2), nullptr, 16);
  }
  return rgb;
}

int Distance(const std::array<int, 3>& a, const std::array<int, 3>& b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

Image Screenshot(const json& path) {
  Image image;
  std::string error;
  EXPECT_TRUE(tool_test::DecodePng(test_files::ReadAll(path.get<std::string>()),
                                   &image, &error))
      << error;
  return image;
}

// How many joints of `expected` drawn by `view` inside the canvas show
// pixels unlike `stage` in `image` (most of the 3x3 around them), of how
// many could be looked at.
std::pair<int, int> JointsDrawn(const Image& image, const json& view,
                                const std::vector<Vec3d>& expected,
                                const std::array<int, 3>& stage) {
  int drawn = 0, looked = 0;
  for (const Vec3d& p : expected) {
    double x, y;
    if (!Finite(p) || !Project(view, p, &x, &y)) continue;
    const int px = static_cast<int>(std::lround(x));
    const int py = static_cast<int>(std::lround(y));
    if (px < 2 || py < 2 || px > image.width - 3 || py > image.height - 3) {
      continue;
    }
    ++looked;
    int differing = 0;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (Distance(image.At(px + dx, py + dy), stage) > 30) ++differing;
      }
    }
    if (differing >= 5) ++drawn;
  }
  return {drawn, looked};
}

// Expects the probe's joints to be `expected`, to 1e-4 of the figure's size.
void ExpectJoints(const json& probe, const std::vector<Vec3d>& expected) {
  const json& joints = probe["joints"];
  ASSERT_EQ(joints.size(), expected.size());
  double scale = 1e-6;
  for (const Vec3d& p : expected) {
    if (Finite(p)) {
      scale =
          std::max({scale, std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2])});
    }
  }
  for (size_t k = 0; k < expected.size(); ++k) {
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(joints[k][i].is_number()) << "joint " << k;
      EXPECT_NEAR(joints[k][i].get<double>(), expected[k][i], 1e-4 * scale)
          << "joint " << k << " component " << i;
    }
  }
}

// The bone within 12 pixels of (x, y) nearest to it as `view` draws
// `joints`; -1 when none.
int BoneAt(const json& view, const std::vector<Vec3d>& joints, double x,
           double y) {
  int best = -1;
  double bestDistance = 12;
  for (size_t k = 0; k < joints.size(); ++k) {
    double jx, jy;
    if (!Finite(joints[k]) || !Project(view, joints[k], &jx, &jy)) continue;
    const double d = std::hypot(jx - x, jy - y);
    if (d < bestDistance) {
      best = static_cast<int>(k);
      bestDistance = d;
    }
  }
  return best;
}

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
  // From the first state seen, the page says it is reading, with the part
  // read growing to below 100%, and its button offers no Pause and cannot
  // be pressed; once ready the status is gone and the button says Pause.
  const json& status = result["status"];
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status.front()["status"], "reading frames: 0%") << status.dump();
  const std::regex reading("reading frames: (\\d+)%");
  int lastPercent = -1;
  bool partway = false;
  size_t ready = status.size();
  for (size_t i = 0; i < status.size(); ++i) {
    const json& seen = status[i];
    if (seen["state"] == "ready") {
      ready = std::min(ready, i);
      continue;
    }
    SCOPED_TRACE(seen.dump());
    EXPECT_TRUE(seen["disabled"]);
    EXPECT_NE(seen["play"], "Pause");
    EXPECT_NE(seen["pressed"], "true");
    std::smatch match;
    const std::string text = seen["status"].get<std::string>();
    ASSERT_TRUE(std::regex_match(text, match, reading));
    const int percent = std::stoi(match[1]);
    EXPECT_GE(percent, lastPercent);
    EXPECT_LT(percent, 100);
    partway = partway || (percent > 0 && percent < 100);
    lastPercent = percent;
  }
  EXPECT_TRUE(partway) << "no part read was shown: " << status.dump();
  ASSERT_LT(ready, status.size());
  EXPECT_TRUE(status.back()["status"].is_null()) << status.back();
  EXPECT_EQ(status.back()["play"], "Pause");
  EXPECT_FALSE(status.back()["disabled"]);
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
  // The Up chosen holds when the page is opened again.
  EXPECT_NE(result["up"][1], result["up"][0]);
  EXPECT_EQ(result["reloadedUp"], result["up"][1]);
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

// A page of a source file starts with the up axis the export used: the
// file's own (RiggedSimple.dae says <up_axis>Z_UP</up_axis>), for a BVH
// file, which states none, the up its skeleton shows (dab.bvh stands along
// +z) or --source-up. A page of the KIN file exported from it starts with
// the up its skeleton shows, or --up. On screen, the joint highest along
// that axis is drawn well above the lowest.
struct UpCase {
  const char* label;
  std::string path;
  std::vector<std::string> args;
  int axis;  // 1 y, 2 z
  // The page is of the KIN file exported with `args`, viewed with these.
  bool ofKin = false;
  std::vector<std::string> kinArgs = {};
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
  std::vector<std::string> viewArgs = {c.ofKin ? kinFile : c.path};
  const std::vector<std::string>& more = c.ofKin ? c.kinArgs : c.args;
  viewArgs.insert(viewArgs.end(), more.begin(), more.end());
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

// The Fox's page lists its three animations with the frames `kin export`
// gives each and the rate it states (none: 30 fps); it opens at the first,
// #clip=Walk opens at Walk, and choosing the last opens it.
TEST(BrowserPage, ClipsOfTheFox) {
  const std::string fox = std::string(KIN_SAMPLES_DIR) + "/gltf/Fox.glb";
  if (!std::filesystem::exists(fox)) GTEST_SKIP() << fox << " is missing";
  test_files::TempDir dir;
  const std::vector<std::string> names = {"Survey", "Walk", "Run"};
  std::vector<size_t> frames;
  std::vector<std::string> rates;  // as the export's result line says them
  for (const std::string& name : names) {
    const std::string kin = dir.File(name + ".kin");
    const run_kin::KinRun run = run_kin::RunKin(
        {"export", fox, "--animation", name, "-o", kin}, dir.path().string());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto animation = kin::reader::ReadFile(kin);
    ASSERT_TRUE(animation);
    frames.push_back(animation.value().frames.size());
    const size_t at = run.out.find(" frames at ");
    ASSERT_NE(at, std::string::npos) << run.out;
    const size_t from = at + std::string(" frames at ").size();
    rates.push_back(run.out.substr(from, run.out.find(" fps", from) - from));
  }
  const std::string page = ViewPage({fox}, dir);
  ASSERT_FALSE(page.empty());
  const json result = Check(page, "clips", dir);
  ASSERT_TRUE(result.is_object());
  EXPECT_FALSE(result["chooserHidden"]);
  ASSERT_EQ(result["options"].size(), names.size());
  for (size_t k = 0; k < names.size(); ++k) {
    EXPECT_EQ(result["options"][k], names[k] + " (" +
                                        std::to_string(frames[k]) +
                                        " frames, " + rates[k] + " fps)");
  }
  const struct {
    const char* when;
    size_t clip;
  } opened[] = {{"first", 0}, {"linked", 1}, {"chosen", 2}};
  for (const auto& o : opened) {
    SCOPED_TRACE(o.when);
    const json& shown = result[o.when];
    EXPECT_EQ(shown["name"], names[o.clip]);
    EXPECT_EQ(shown["last"], frames[o.clip] - 1);
    EXPECT_EQ(shown["selected"], o.clip);
  }
  EXPECT_EQ(result["chosen"]["hash"], "#clip=Run");
}

// Two bones, the second at (0, 1, 0) from the root, turning a quarter
// turn about x from frame 0 to frame 1 and no more: its joint stays put.
std::string TurningLeafFile() {
  const float h = static_cast<float>(std::sqrt(0.5));
  return kin_bytes::File(
      {kin_bytes::Info("turn", 2, 0, 0), kin_bytes::Events({}),
       kin_bytes::Skeleton({"root", {{"leaf", {}}}}),
       kin_bytes::Frame(0, {tool_test::Rec(0, 0, 0, 0, 0, 0, 1),
                            tool_test::Rec(0, 1, 0, 0, 0, 0, 1)}) +
           kin_bytes::Frame(1, {tool_test::Rec(0, 0, 0, 0, 0, 0, 1),
                                tool_test::Rec(0, 1, 0, h, 0, 0, h)})});
}

// How many pixels of the stage differ between the shots `a` and `b` (each
// {"screenshot", "view"}; the frame label and slider below it differ).
int StagePixelsDiffering(const json& a, const json& b) {
  const Image first = Screenshot(a["screenshot"]);
  const Image second = Screenshot(b["screenshot"]);
  EXPECT_EQ(a["view"]["canvas"], b["view"]["canvas"]);
  const json& canvas = a["view"]["canvas"];
  const int left = static_cast<int>(canvas["left"].get<double>());
  const int top = static_cast<int>(canvas["top"].get<double>());
  const int right =
      std::min({left + static_cast<int>(canvas["width"].get<double>()),
                first.width, second.width});
  const int bottom =
      std::min({top + static_cast<int>(canvas["height"].get<double>()),
                first.height, second.height});
  int differing = 0;
  for (int y = std::max(top, 0); y < bottom; ++y) {
    for (int x = std::max(left, 0); x < right; ++x) {
      if (Distance(first.At(x, y), second.At(x, y)) > 0) ++differing;
    }
  }
  return differing;
}

// A leaf bone that only turns: the page reports its axes as the file
// turns them, and draws frames 0 and 1 differently while the axes are
// shown, and alike once they are switched off, which holds when the page
// is opened again.
TEST(BrowserPage, ALeafThatOnlyTurnsIsSeenToTurn) {
  test_files::TempDir dir;
  const std::string kin = dir.Write("turn.kin", TurningLeafFile());
  const auto animation = kin::reader::ReadFile(kin);
  ASSERT_TRUE(animation);
  ASSERT_EQ(tool_test::JointPositions(animation.value(), 0),
            tool_test::JointPositions(animation.value(), 1));
  const std::string page = ViewPage({kin, "-q"}, dir);
  ASSERT_FALSE(page.empty());
  const json result = Check(page, "turns", dir);
  ASSERT_TRUE(result.is_object());
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    const json& probe = result["shown"][frame]["probe"];
    ASSERT_EQ(probe["frame"], frame);
    ExpectJoints(probe, tool_test::JointPositions(animation.value(), frame));
    const std::vector<tool_test::Mat3d> turns =
        tool_test::JointRotations(animation.value(), frame);
    ASSERT_EQ(probe["axes"].size(), turns.size());
    for (size_t k = 0; k < turns.size(); ++k) {
      for (int axis = 0; axis < 3; ++axis) {
        for (int i = 0; i < 3; ++i) {
          EXPECT_NEAR(probe["axes"][k][3 * axis + i].get<double>(),
                      turns[k][i][axis], 1e-6)
              << "bone " << k << " axis " << axis;
        }
      }
    }
  }
  EXPECT_GT(StagePixelsDiffering(result["shown"][0], result["shown"][1]), 20)
      << "the turn does not show";
  EXPECT_EQ(StagePixelsDiffering(result["hidden"][0], result["hidden"][1]), 0)
      << "without the axes, something else moved";
  EXPECT_FALSE(result["axesReloaded"]);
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
                      UpCase{"bvh_dab_inferred",
                             std::string(KIN_SAMPLES_DIR) + "/bvh/dab.bvh",
                             {},
                             2},
                      UpCase{"kin_of_dab",
                             std::string(KIN_SAMPLES_DIR) + "/bvh/dab.bvh",
                             {},
                             2,
                             true},
                      UpCase{"kin_of_dab_up_z",
                             std::string(KIN_SAMPLES_DIR) + "/bvh/dab.bvh",
                             {},
                             2,
                             true,
                             {"--up", "z"}},
                      UpCase{"example_wave",
                             std::string(KIN_EXAMPLES_DIR) + "/wave.bvh",
                             {},
                             1}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
