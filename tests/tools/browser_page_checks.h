// What the browser suites of `kin view` pages (browser_*_test.cpp) share:
// running page_checks.mjs on a page, writing a page with `kin view`, and
// reading what the page drew: where its camera projects a point, the
// colours and joints in a screenshot, the bone under the pointer.
// Expected positions come from the reader over the KIN file, never from
// the page.
#ifndef KIN_TESTS_TOOLS_BROWSER_PAGE_CHECKS_H_
#define KIN_TESTS_TOOLS_BROWSER_PAGE_CHECKS_H_

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/tools/joint_positions.h"
#include "tests/tools/png_image.h"

namespace browser_page {

using nlohmann::json;
using tool_test::Image;
using tool_test::Vec3d;

// Runs page_checks.mjs; fails the test and returns null when it fails.
json Check(const std::string& page, const std::string& check,
           const test_files::TempDir& dir, const std::string& size = "800x600",
           const std::string& scheme = "light");

// `kin view ARGS -o page.html`; fails the test and returns "" on failure.
std::string ViewPage(const std::vector<std::string>& args,
                     const test_files::TempDir& dir,
                     std::string* err = nullptr);

// Where the page's camera (`view`: its model-to-clip matrix and canvas)
// draws model-space point `p`; false when behind the camera.
bool Project(const json& view, const Vec3d& p, double* x, double* y);

// Whether every coordinate of `p` is finite.
bool Finite(const Vec3d& p);

// The colour of a "#rrggbb" text; fails the test and returns black when it
// is not one.
std::array<int, 3> Colour(const std::string& hex);

// The sum of the channels' differences.
int Distance(const std::array<int, 3>& a, const std::array<int, 3>& b);

// The PNG file at `path` decoded; fails the test and returns an empty image
// when it cannot be.
Image Screenshot(const json& path);

// How many joints of `expected` drawn by `view` inside the canvas show
// pixels unlike `stage` in `image` (most of the 3x3 around them), of how
// many could be looked at.
std::pair<int, int> JointsDrawn(const Image& image, const json& view,
                                const std::vector<Vec3d>& expected,
                                const std::array<int, 3>& stage);

// Expects the probe's joints to be `expected`, to 1e-4 of the figure's size.
void ExpectJoints(const json& probe, const std::vector<Vec3d>& expected);

// The bone within 12 pixels of (x, y) nearest to it as `view` draws
// `joints`; -1 when none.
int BoneAt(const json& view, const std::vector<Vec3d>& joints, double x,
           double y);

}  // namespace browser_page

#endif  // KIN_TESTS_TOOLS_BROWSER_PAGE_CHECKS_H_
