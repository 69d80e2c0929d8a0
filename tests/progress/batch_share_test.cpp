// The share of a run done: inputs weighed by size, running inputs by their
// frames, never backwards, 100% only at the end; the sizes as stat gives
// them.
#include "progress/batch_share.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kin::progress {
namespace {

TEST(BatchShare, EachInputWeighsItsSize) {
  // 1000, 3000 and 6000 bytes: a tenth, three tenths, six tenths.
  BatchShare share({1000, 3000, 6000});
  EXPECT_DOUBLE_EQ(0.0, share.Fraction());
  share.Finish(1);
  EXPECT_DOUBLE_EQ(0.3, share.Fraction());
  EXPECT_EQ(30, share.Percent());
  EXPECT_EQ(1u, share.finished());
  // The largest, a quarter through its frames: 0.3 + 0.6 / 4.
  share.Running(2, 250, 1000);
  EXPECT_DOUBLE_EQ(0.45, share.Fraction());
  // A running input whose frames are not known yet counts nothing.
  share.Running(0, 0, 0);
  EXPECT_DOUBLE_EQ(0.45, share.Fraction());
  share.Finish(2);
  EXPECT_DOUBLE_EQ(0.9, share.Fraction());
  share.Finish(0);
  EXPECT_DOUBLE_EQ(1.0, share.Fraction());
  EXPECT_EQ(100, share.Percent());
  EXPECT_EQ(3u, share.finished());
}

TEST(BatchShare, UnknownSizesWeighTheMeanOfTheKnown) {
  // The known mean is 2000: the unknown input weighs that much.
  BatchShare share({1000, 0, 3000});
  share.Finish(1);
  EXPECT_DOUBLE_EQ(2000.0 / 6000, share.Fraction());
  // None known: all weigh the same.
  BatchShare none({0, 0, 0, 0});
  none.Finish(3);
  EXPECT_DOUBLE_EQ(0.25, none.Fraction());
}

TEST(BatchShare, NeverGoesBackwardsNorPastTheEnd) {
  BatchShare share({100, 100});
  share.Running(0, 80, 100);
  EXPECT_DOUBLE_EQ(0.4, share.Fraction());
  // The job learns of more frames (a second clip): its own share drops,
  // the run's does not.
  share.Running(0, 80, 200);
  EXPECT_DOUBLE_EQ(0.4, share.Fraction());
  // More frames than announced count as all of them.
  share.Running(1, 500, 100);
  EXPECT_LT(share.Fraction(), 1.0);
  // Every frame of every input posed, none finished yet: not 100%.
  share.Running(0, 200, 200);
  EXPECT_EQ(99, share.Percent());
  share.Finish(0);
  EXPECT_EQ(99, share.Percent());
  // A finished input is not running again; unknown indexes change nothing.
  share.Running(0, 0, 100);
  share.Finish(7);
  share.Running(7, 1, 1);
  EXPECT_EQ(1u, share.finished());
  share.Finish(1);
  share.Finish(1);
  EXPECT_EQ(2u, share.finished());
  EXPECT_EQ(100, share.Percent());
}

TEST(BatchShare, ARunOfNoInputIsDone) {
  BatchShare share({});
  EXPECT_DOUBLE_EQ(1.0, share.Fraction());
  EXPECT_EQ(100, share.Percent());
}

TEST(InputSizes, RegularFilesOnly) {
  test_files::TempDir dir;
  const std::string small = dir.Write("small.bvh", std::string(17, 'x'));
  const std::string large = dir.Write("large.bvh", std::string(70000, 'y'));
  const std::string empty = dir.Write("empty.bvh", "");
  std::filesystem::create_directory(dir / "folder");
  EXPECT_EQ(
      (std::vector<uint64_t>{17, 70000, 0, 0, 0}),
      InputSizes({small, large, empty, dir / "folder", dir / "missing.bvh"}));
}

}  // namespace
}  // namespace kin::progress
