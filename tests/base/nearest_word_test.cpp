// The nearest-word function behind every "did you mean" of kin: distances
// worked out by hand, a plain full-table distance to check the banded one
// against, and the choice of the nearest word.
#include "base/nearest_word.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace kin {
namespace {

// The same distance over the whole table, with no band and no limit, as
// the textbook writes it.
size_t FullTableDistance(const std::string& a, const std::string& b) {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  std::vector<std::vector<size_t>> d(a.size() + 1,
                                     std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
      d[i][j] =
          std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
          lower(a[i - 2]) == lower(b[j - 1])) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

TEST(EditDistance, CountsTheFewestEditsAsWorkedOutByHand) {
  const struct {
    const char* a;
    const char* b;
    size_t distance;
  } cases[] = {
      {"", "", 0},
      {"", "abc", 3},           // three insertions
      {"abc", "", 3},           // three deletions
      {"export", "exprot", 1},  // one swap of neighbours
      {"fps", "fsp", 1},
      {"info", "inof", 1},
      {"kitten", "sitting", 3},        // k->s, e->i, insert g
      {"flaw", "lawn", 2},             // delete f, insert n
      {"WalkCycle", "walk_cycle", 1},  // case is free; insert _
      {"HIPS", "hips", 0},
      {"ca", "abc", 3},  // a swap may not be edited again: not 2
      {"abcdefghij", "bcdefghijk", 2},
      {"gltf", "unreal", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(c.distance, EditDistance(c.a, c.b));
    EXPECT_EQ(c.distance, EditDistance(c.b, c.a));
    EXPECT_EQ(c.distance, FullTableDistance(c.a, c.b));
  }
}

TEST(EditDistance, AboveTheLimitIsTheLimitPlusOne) {
  EXPECT_EQ(3u, EditDistance("kitten", "sitting", 3));
  EXPECT_EQ(3u, EditDistance("kitten", "sitting", 2));
  EXPECT_EQ(2u, EditDistance("kitten", "sitting", 1));
  EXPECT_EQ(3u, EditDistance("abc", "abcdefgh", 2));  // by length alone
  EXPECT_EQ(1u, EditDistance("a", "b", 0));
}

// The band gives what the whole table gives, up to the limit, on words of
// a few letters where every kind of edit meets every other.
TEST(EditDistance, TheBandAgreesWithTheWholeTable) {
  std::mt19937 random(12345);
  const std::string letters = "abA_";
  const auto word = [&] {
    std::string w(random() % 9, ' ');
    for (char& c : w) c = letters[random() % letters.size()];
    return w;
  };
  for (int n = 0; n < 5000; ++n) {
    const std::string a = word(), b = word();
    const size_t limit = random() % 5;
    SCOPED_TRACE(a + " / " + b + " limit " + std::to_string(limit));
    ASSERT_EQ(std::min(FullTableDistance(a, b), limit + 1),
              EditDistance(a, b, limit));
  }
}

TEST(NearestWord, ChoosesTheCandidateATypingSlipAway) {
  const std::vector<std::string> commands = {
      "info", "dump", "validate", "export", "convert", "view", "help"};
  const std::vector<std::string> settings = {"input", "output", "animation",
                                             "fps",   "range",  "name"};
  const struct {
    const char* word;
    const std::vector<std::string>* candidates;
    const char* nearest;
  } cases[] = {
      {"exprot", &commands, "export"},
      {"inof", &commands, "info"},
      {"valdiate", &commands, "validate"},
      {"EXPORT", &commands, "export"},
      {"hlep", &commands, "help"},
      {"frobnicate", &commands, ""},
      {"fsp", &settings, "fps"},
      {"anim", &settings, "animation"},  // 5 edits, but its start
      {"ouput", &settings, "output"},
      {"x", &settings, ""},       // one byte: only case may differ
      {"export", &commands, ""},  // already right
      {"", &commands, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(c.nearest, NearestWord(c.word, *c.candidates));
  }
}

TEST(NearestWord, TiesGoToTheFirstAndLimitsGrowWithTheWord) {
  EXPECT_EQ("ac", NearestWord("ab", {"ac", "ad"}));
  EXPECT_EQ("ad", NearestWord("ab", {"xyz", "ad", "ac"}));
  // The fewest edits win over the order.
  EXPECT_EQ("walks", NearestWord("walk", {"wake", "walks"}));
  EXPECT_EQ(0u, NearLimit("a"));
  EXPECT_EQ(1u, NearLimit("abc"));
  EXPECT_EQ(2u, NearLimit("abcdef"));
  EXPECT_EQ(3u, NearLimit("abcdefg"));
  EXPECT_EQ("", NearestWord("abcd", {"wxyz"}));      // 4 edits
  EXPECT_EQ("abyz", NearestWord("abcd", {"abyz"}));  // 2 edits
  const std::string huge(kMaxSuggestedWordBytes + 1, 'a');
  EXPECT_EQ("", NearestWord(huge, {huge + "b"}));
}

TEST(QuotedChoices, ListsWordsForAMessage) {
  EXPECT_EQ("", QuotedChoices({}));
  EXPECT_EQ("'a'", QuotedChoices({"a"}));
  EXPECT_EQ("'a' or 'b'", QuotedChoices({"a", "b"}));
  EXPECT_EQ("'a', 'b' and 'c'", QuotedChoices({"a", "b", "c"}, "and"));
}

}  // namespace
}  // namespace kin
