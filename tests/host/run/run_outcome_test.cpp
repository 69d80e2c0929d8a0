// The one rule by which a run's failures decide its outcome: the kind first
// in the order internal, usage, plug-in, I/O, invalid input, whatever the
// order the failures came in; a stopping signal over any of them.
#include "host/run/run_outcome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kin {
namespace {

// The kinds from the one that decides most to the one that decides least,
// as the README's exit codes say: 5, 1, 4, 2, 3.
const std::vector<ErrorKind> kByPrecedence = {
    ErrorKind::kInternal, ErrorKind::kUsage, ErrorKind::kPlugin, ErrorKind::kIo,
    ErrorKind::kInvalidInput};

TEST(RunOutcome, TheFirstKindInOrderDecidesWhateverCameFirst) {
  ASSERT_EQ(static_cast<size_t>(kErrorKindCount), kByPrecedence.size());
  for (size_t a = 0; a < kByPrecedence.size(); ++a) {
    for (size_t b = 0; b < kByPrecedence.size(); ++b) {
      SCOPED_TRACE(testing::Message() << a << " then " << b);
      RunOutcome outcome;
      EXPECT_TRUE(outcome.ok());
      outcome.Add(kByPrecedence[a]);
      outcome.Add(kByPrecedence[b]);
      EXPECT_FALSE(outcome.ok());
      EXPECT_TRUE(outcome.failed());
      EXPECT_EQ(kByPrecedence[std::min(a, b)], outcome.worst());
      EXPECT_EQ(a == 0 || b == 0, outcome.metInternalError());
      // Merged into another run's outcome, the same.
      RunOutcome whole;
      whole.Add(ErrorKind::kInvalidInput);
      whole.Add(outcome);
      EXPECT_EQ(kByPrecedence[std::min(a, b)], whole.worst());
    }
  }
}

TEST(RunOutcome, ASignalStopsTheRunWhateverElseItMet) {
  RunOutcome outcome;
  outcome.Stop(15);
  EXPECT_FALSE(outcome.ok());
  EXPECT_FALSE(outcome.failed());
  EXPECT_FALSE(outcome.metInternalError());
  outcome.Add(ErrorKind::kInternal);
  outcome.Stop(2);  // the first signal is kept
  EXPECT_EQ(15, outcome.stoppedBy());
  EXPECT_TRUE(outcome.metInternalError());
  RunOutcome whole;
  whole.Add(outcome);
  EXPECT_EQ(15, whole.stoppedBy());
  EXPECT_EQ(ErrorKind::kInternal, whole.worst());
}

}  // namespace
}  // namespace kin
