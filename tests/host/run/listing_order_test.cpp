// The listings of --list and --dry-run come out in the order of the inputs
// however the children end, and the inputs a stopped run never started are
// named in theirs.
#include "host/run/listing_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/run/input_queue.h"

namespace kin::host {
namespace {

// The texts of `due`, an error as "error: MESSAGE".
std::vector<std::string> Texts(const std::vector<Result<std::string>>& due) {
  std::vector<std::string> texts;
  for (const Result<std::string>& listing : due) {
    texts.push_back(listing ? listing.value()
                            : "error: " + listing.error().message);
  }
  return texts;
}

TEST(ListingOrder, EachListingWaitsForThoseOfTheInputsBeforeIt) {
  ListingOrder order(4);
  EXPECT_TRUE(order.Add(2, std::string("c")).empty());
  EXPECT_TRUE(order.Add(1, InvalidInput("b failed")).empty());
  EXPECT_EQ((std::vector<std::string>{"a", "error: b failed", "c"}),
            Texts(order.Add(0, std::string("a"))));
  EXPECT_EQ((std::vector<std::string>{"d"}),
            Texts(order.Add(3, std::string("d"))));
}

TEST(InputQueue, InputsToStartAgainComeFirstAndTheNotStartedInOrder) {
  InputQueue queue(6);
  ASSERT_EQ(0u, queue.Peek());
  queue.Take();
  queue.Take();
  queue.Take();  // 0, 1 and 2 went to a child; 2 ended it early
  const std::vector<size_t> after = {1};
  queue.StartAgain(after.begin(), after.end());
  EXPECT_EQ(4u, queue.WaitingCount());
  EXPECT_EQ(1u, queue.Peek());
  // Stopped now, with input 2's child cut short and its input 0 waiting.
  EXPECT_EQ((std::vector<size_t>{0, 1, 3, 4, 5}), queue.NotStarted({0}));
  queue.Take();
  EXPECT_EQ(3u, queue.Peek());
  queue.Take();
  queue.Take();
  queue.Take();
  EXPECT_FALSE(queue.Waiting());
  EXPECT_EQ((std::vector<size_t>{2}), queue.NotStarted({2}));
}

}  // namespace
}  // namespace kin::host
