// The checks the browser suites share (browser_page_checks.h).
#include "tests/tools/browser_page_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tests/support/run_kin.h"

namespace browser_page {

// Runs page_checks.mjs; fails the test and returns null when it fails.
json Check(const std::string& page, const std::string& check,
           const test_files::TempDir& dir, const std::string& size,
           const std::string& scheme) {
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
                     const test_files::TempDir& dir, std::string* err) {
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

}  // namespace browser_page
