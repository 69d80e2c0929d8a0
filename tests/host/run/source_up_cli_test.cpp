// `kin export` on files that state no axes: the up their skeleton shows is
// said where the axes are (--list, the result line) and used where up
// matters (--in-place, changes of axes); a skeleton that shows none makes
// those refuse, naming --source-up, which always wins.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kin_parse.h"
#include "test_support.h"
#include "tests/support/run_kin.h"

namespace kin::host {
namespace {

namespace fs = std::filesystem;
using run_kin::RunKin;
using testing::TempDir;

const std::string kDab = std::string(KIN_SAMPLES_DIR) + "/bvh/dab.bvh";
const std::string kSimple =
    std::string(KIN_SAMPLES_DIR) + "/bvh/test_simple.bvh";

class SourceUpCli : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kDab) || !fs::exists(kSimple)) {
      GTEST_SKIP() << "no samples";
    }
  }
  run_kin::KinRun Kin(std::vector<std::string> args) {
    return RunKin(args, dir.path(), dir.path());
  }
  kin_parse::KinFile Read(const std::string& name) {
    kin_parse::KinFile file;
    std::string error;
    EXPECT_TRUE(kin_parse::ParseFile(dir / name, &file, &error)) << error;
    return file;
  }
  TempDir dir;
};

// dab.bvh stands along +Z (its spine offsets run along z): --list and the
// result line say so, and the export changes nothing of the records.
TEST_F(SourceUpCli, AZUpBvhIsSaidToStandAlongZ) {
  const run_kin::KinRun listed = Kin({"export", "--list", kDab});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_NE(listed.out.find("axes not stated: up +Z, inferred from the "
                            "skeleton (--source-up to override); unit not "
                            "stated"),
            std::string::npos)
      << listed.out;
  const run_kin::KinRun plain = Kin({"export", kDab, "-o", "free.kin"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_NE(plain.out.find("+Z up (inferred), right-handed, unit unknown"),
            std::string::npos)
      << plain.out;
  // The records are the file's own: the same as with --source-up z.
  ASSERT_EQ(
      Kin({"export", "-q", kDab, "--source-up", "z", "-o", "z.kin"}).exitCode,
      0);
  EXPECT_EQ(kin_parse::ReadBytes(dir / "free.kin"),
            kin_parse::ReadBytes(dir / "z.kin"));
  // A conversion starts from +Z too: --axes unreal is what it is from a
  // --source-up z.
  ASSERT_EQ(
      Kin({"export", "-q", kDab, "--axes", "unreal", "-o", "u.kin"}).exitCode,
      0);
  ASSERT_EQ(Kin({"export", "-q", kDab, "--source-up", "z", "--axes", "unreal",
                 "-o", "uz.kin"})
                .exitCode,
            0);
  EXPECT_EQ(kin_parse::ReadBytes(dir / "u.kin"),
            kin_parse::ReadBytes(dir / "uz.kin"));
}

// --in-place removes the travel in the ground plane (x, y) alone: the
// Hips keep rising and falling along z as they do without it.
TEST_F(SourceUpCli, InPlaceKeepsTheHeightOfAZUpFigure) {
  ASSERT_EQ(Kin({"export", "-q", kDab, "-o", "free.kin"}).exitCode, 0);
  const run_kin::KinRun held =
      Kin({"export", kDab, "--in-place", "-o", "held.kin"});
  ASSERT_EQ(held.exitCode, 0) << held.err;
  EXPECT_NE(held.out.find("+Z up (inferred)"), std::string::npos) << held.out;
  const kin_parse::KinFile free = Read("free.kin");
  const kin_parse::KinFile file = Read("held.kin");
  ASSERT_EQ(free.frames.size(), file.frames.size());
  ASSERT_GT(file.frames.size(), 1u);
  float low = free.frames[0].records[0][2], high = low;
  float travel = 0;
  for (size_t f = 0; f < file.frames.size(); ++f) {
    const auto& hips = file.frames[f].records[0];
    const auto& was = free.frames[f].records[0];
    EXPECT_EQ(hips[0], free.frames[0].records[0][0]) << "frame " << f;
    EXPECT_EQ(hips[1], free.frames[0].records[0][1]) << "frame " << f;
    EXPECT_EQ(hips[2], was[2]) << "frame " << f;
    low = std::min(low, was[2]);
    high = std::max(high, was[2]);
    travel = std::max(travel, std::fabs(was[0] - free.frames[0].records[0][0]));
  }
  EXPECT_GT(high - low, 5) << "the Hips' height varies in the file";
  EXPECT_GT(travel, 1) << "the Hips travel in the file";
}

// test_simple.bvh is two bones in a line: no up to be seen. Records in
// the file's axes are written, saying the +Y is assumed; --in-place and
// changes of axes are refused, naming --source-up, and go with it.
TEST_F(SourceUpCli, AnUnsureSkeletonRefusesWhatNeedsUp) {
  const run_kin::KinRun listed = Kin({"export", "--list", kSimple});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_NE(listed.out.find("axes not stated, and the skeleton does not show "
                            "its up (the skeleton is one chain, with no "
                            "torso and limbs): --source-up to say it"),
            std::string::npos)
      << listed.out;
  const run_kin::KinRun plain = Kin({"export", kSimple, "-o", "plain.kin"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_NE(plain.out.find("+Y up (assumed)"), std::string::npos) << plain.out;

  for (const std::vector<std::string>& asks :
       {std::vector<std::string>{"--in-place"},
        {"--axes", "unreal"},
        {"--up", "z"},
        {"--handedness", "left"}}) {
    std::vector<std::string> args = {"export", kSimple, "-o", "asks.kin"};
    args.insert(args.end(), asks.begin(), asks.end());
    const run_kin::KinRun refused = Kin(args);
    EXPECT_EQ(refused.exitCode, 1) << asks[0];
    EXPECT_NE(refused.err.find("needs the source's up"), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("say it with --source-up y|z"),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(dir / "asks.kin")) << asks[0];
    args.insert(args.end(), {"--source-up", "z"});
    EXPECT_EQ(Kin(args).exitCode, 0) << asks[0];
    fs::remove(dir / "asks.kin");
  }
}

// --source-up wins over the skeleton, with a warning when they differ.
TEST_F(SourceUpCli, SourceUpWinsAndSaysWhenItDiffers) {
  const run_kin::KinRun given =
      Kin({"export", kDab, "--source-up", "y", "--in-place", "-o", "y.kin"});
  ASSERT_EQ(given.exitCode, 0) << given.err;
  EXPECT_NE(given.out.find("; +Y up, right-handed"), std::string::npos)
      << given.out;
  EXPECT_NE(given.err.find("warning: --source-up y is taken, though the "
                           "skeleton stands along +Z"),
            std::string::npos)
      << given.err;
  // Held along x and z, the height being y as said.
  const kin_parse::KinFile file = Read("y.kin");
  for (const auto& frame : file.frames) {
    EXPECT_EQ(frame.records[0][2], file.frames[0].records[0][2]);
  }
}

}  // namespace
}  // namespace kin::host
