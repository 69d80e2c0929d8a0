/*
 * Checks how a JobGroup, made from the number of inputs waiting and the number of children,
 * decides which inputs offered in order share one child. A group accepts inputs only while they
 * are checked, of the same job, of known size no larger than kSharedInputBytes, and within its
 * limits: a share of what waits, at most kSharedChildInputs inputs and kSharedChildBytes bytes.
 * Once full it is closed and refuses more.
 */
#include "host/run/job_groups.h"

#include <gtest/gtest.h>

#include <vector>

namespace kin::host {
namespace {

// How many of `inputs`, offered in order, one group takes.
size_t Taken(size_t waiting, size_t children,
             const std::vector<GroupedInput>& inputs) {
  JobGroup group(waiting, children);
  for (const GroupedInput& input : inputs) {
    // Offering stops at the first refusal, so an input after it is never tried, and size() counts
    // only the accepted ones.
    if (!group.Add(input)) break;
  }
  return group.size();
}

TEST(JobGroup, SmallCheckedInputsOfOneJobShareAChildWithinTheirShare) {
  const int a = 0, b = 0;
  const GroupedInput small{true, 4000, &a};
  const GroupedInput unchecked{false, 4000, &a};
  const GroupedInput otherJob{true, 4000, &b};
  const GroupedInput large{true, kSharedInputBytes + 1, &a};
  const GroupedInput unknownSize{true, 0, &a};
  const GroupedInput largest{true, kSharedInputBytes, &a};
  const std::vector<GroupedInput> manySmall(200, small);
  // As many of the largest as fill a child's bytes, then one more byte.
  const size_t fill = kSharedChildBytes / kSharedInputBytes;
  std::vector<GroupedInput> full(fill, largest);
  // With this one-byte input the total would pass kSharedChildBytes, so it is refused and exactly
  // `fill` are taken.
  full.push_back({true, 1, &a});
  const struct {
    const char* what;
    size_t waiting, children;
    std::vector<GroupedInput> inputs;
    size_t taken;
  } cases[] = {
      {"one child takes its share of what waits", 10, 1, manySmall, 10},
      {"and no more than the most inputs", 200, 1, manySmall,
       kSharedChildInputs},
      {"two children share what waits", 9, 2, manySmall, 5},
      {"more children than inputs", 3, 8, manySmall, 1},
      {"an unchecked input runs alone", 10, 1, {unchecked, small}, 1},
      {"and ends a group", 10, 1, {small, unchecked, small}, 1},
      {"an input of another job ends it", 10, 1, {small, otherJob}, 1},
      {"a large input runs alone", 10, 1, {large, small}, 1},
      {"and ends a group", 10, 1, {small, large}, 1},
      {"an input of unknown size runs alone", 10, 1, {unknownSize, small}, 1},
      {"the bytes together stay within the most", 20, 1, full, fill},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.taken, Taken(c.waiting, c.children, c.inputs)) << c.what;
  }
}

TEST(JobGroup, AClosedGroupTakesNothingMore) {
  const int job = 0;
  // Two waiting and one child make a share of two, so the second Add fills and closes the group
  // and the third is refused.
  JobGroup group(2, 1);
  EXPECT_TRUE(group.Add({true, 10, &job}));
  EXPECT_FALSE(group.closed());
  EXPECT_TRUE(group.Add({true, 10, &job}));
  EXPECT_TRUE(group.closed());
  EXPECT_FALSE(group.Add({true, 10, &job}));
  EXPECT_EQ(2u, group.size());
}

}  // namespace
}  // namespace kin::host
