// The time left, on a clock of the test's own: none too early, the pace of
// the recent past after a slow start, the pace since the start after a
// stall, zero at the end.
#include "progress/time_estimate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace kin::progress {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Seconds, to compare with a tolerance of rounding in the clock's ticks.
double InSeconds(std::optional<Clock::duration> left) {
  return left ? std::chrono::duration<double>(*left).count() : -1;
}

class TimeEstimateTest : public ::testing::Test {
 protected:
  Clock::time_point At(double secondsAfterStart) const {
    return start_ + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(secondsAfterStart));
  }
  Clock::time_point start_ = Clock::time_point() + seconds(1000);
  TimeEstimate estimate_{start_};
};

TEST_F(TimeEstimateTest, NoneBeforeASecondAndTwoPercent) {
  EXPECT_EQ(std::nullopt, estimate_.Left(0.5, At(0.5)));
  EXPECT_EQ(std::nullopt, estimate_.Left(0.01, At(3)));
  // 3% in 3 s: 97 s left.
  EXPECT_NEAR(97, InSeconds(estimate_.Left(0.03, At(3))), 1e-6);
  EXPECT_EQ(seconds(3), estimate_.Elapsed(At(3)));
  EXPECT_EQ(Clock::duration::zero(), estimate_.Elapsed(At(-1)));
}

TEST_F(TimeEstimateTest, SteadyPace) {
  // A tenth a second: at 2 s, 8 s left; at 4 s, 6 s; past the window too.
  EXPECT_NEAR(8, InSeconds(estimate_.Left(0.2, At(2))), 1e-6);
  EXPECT_NEAR(6, InSeconds(estimate_.Left(0.4, At(4))), 1e-6);
  EXPECT_NEAR(3, InSeconds(estimate_.Left(0.7, At(7))), 1e-6);
  EXPECT_EQ(Clock::duration::zero(), estimate_.Left(1.0, At(9.5)));
}

TEST_F(TimeEstimateTest, ASlowStartIsForgottenAfterTheWindow) {
  // Three seconds reading with nothing done, then a tenth a second.
  for (double t = 0.5; t <= 3; t += 0.5) estimate_.Left(0, At(t));
  // Within the first window, the pace since the start: 0.1 in 4 s.
  EXPECT_NEAR(0.9 * 4 / 0.1, InSeconds(estimate_.Left(0.1, At(4))), 1e-6);
  for (int t = 5; t <= 8; ++t) estimate_.Left(0.1 * (t - 3), At(t));
  // At 9 s, the reading of 4 s is the newest one a window old: 0.5 in
  // 5 s, the new pace exactly, where the average since the start would
  // say 6 s.
  EXPECT_NEAR(4, InSeconds(estimate_.Left(0.6, At(9))), 1e-6);
}

TEST_F(TimeEstimateTest, AStallFallsBackToThePaceSinceTheStart) {
  estimate_.Left(0.5, At(2));
  // Nothing more done for a whole window: half done in 8 s, 8 s left.
  for (int t = 3; t <= 7; ++t) estimate_.Left(0.5, At(t));
  EXPECT_NEAR(8, InSeconds(estimate_.Left(0.5, At(8))), 1e-6);
}

TEST_F(TimeEstimateTest, WindowGrowsWithTheRun) {
  // A long run at a tenth of a percent a second, then twice as fast for
  // its last 11 s.
  for (int t = 1; t <= 390; ++t) estimate_.Left(0.001 * t, At(t));
  double share = 0.390;
  for (int t = 391; t <= 401; ++t) {
    share += 0.002;
    estimate_.Left(share, At(t));
  }
  // At 401 s the window is a quarter of the run (100.25 s): the pace from
  // the reading of 300 s, where the last 5 s alone would say twice that.
  const double left = InSeconds(estimate_.Left(share, At(401)));
  EXPECT_NEAR((1 - share) / ((share - 0.300) / 101), left, 0.01);
}

TEST_F(TimeEstimateTest, NeverNegativeNorEndless) {
  estimate_.Left(0.02, At(1));
  // A pace of almost nothing over the window: bounded to a year.
  for (int t = 2; t <= 7; ++t) estimate_.Left(0.02 + 1e-15 * t, At(t));
  const std::optional<Clock::duration> left =
      estimate_.Left(0.02 + 1e-14, At(8));
  ASSERT_TRUE(left.has_value());
  EXPECT_LE(*left, std::chrono::hours(24 * 366));
  EXPECT_GE(*left, Clock::duration::zero());
}

}  // namespace
}  // namespace kin::progress
