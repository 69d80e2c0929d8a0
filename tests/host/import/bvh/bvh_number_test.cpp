// BVH numbers: every word kin's reader takes for a number must give the
// float, bit for bit, that the reading before it (Assimp 5.2's
// fast_atoreal_move<float>, from Assimp's own header) gave, and every word
// that reading refused must be refused. Checked on a table of the forms
// BVH writers use and of edge cases, and on words drawn at random from
// the grammar.
#include "host/import/bvh/bvh_number.h"

#include <assimp/fast_atof.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>

namespace kin::host::bvh {
namespace {

// What Assimp's number reading throws here: its own exception type is not
// exported from its library.
struct NotANumber {
  template <typename... Parts>
  explicit NotANumber(const Parts&...) {}
};

// Assimp's value of `word`, or nullopt where its BVH reading refuses it (an
// exception, or a word it does not read to its end).
std::optional<float> AssimpValue(const std::string& word) {
  if (word.empty()) return std::nullopt;
  try {
    float value = 0;
    const char* end =
        Assimp::fast_atoreal_move<float, NotANumber>(word.c_str(), value);
    if (end != word.c_str() + word.size()) return std::nullopt;
    return value;
  } catch (...) {
    return std::nullopt;
  }
}

uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Whether kin's reading of `word` is Assimp's: the same refusal, or the
// same bits (any NaN for a NaN).
::testing::AssertionResult SameAsAssimp(const std::string& word) {
  const std::optional<float> expected = AssimpValue(word);
  const std::optional<float> got = ParseNumber(word);
  if (expected.has_value() != got.has_value()) {
    return ::testing::AssertionFailure()
           << "'" << word << "': Assimp " << (expected ? "reads" : "refuses")
           << " it, kin " << (got ? "reads" : "refuses") << " it";
  }
  if (!expected) return ::testing::AssertionSuccess();
  if (std::isnan(*expected) && std::isnan(*got)) {
    return ::testing::AssertionSuccess();
  }
  if (Bits(*expected) != Bits(*got)) {
    return ::testing::AssertionFailure()
           << "'" << word << "': Assimp " << std::hexfloat << *expected
           << ", kin " << *got;
  }
  return ::testing::AssertionSuccess();
}

// Whether the digits of `word` before any point (after any sign) pass
// 2^64 - 1.
bool WholePartOverflows(const std::string& word) {
  size_t at = word.find_first_not_of("+-");
  if (at == std::string::npos) return false;
  at = word.find_first_not_of('0', at);
  if (at == std::string::npos) return false;
  const size_t end = word.find_first_not_of("0123456789", at);
  const std::string digits =
      word.substr(at, end == std::string::npos ? std::string::npos : end - at);
  const std::string most = "18446744073709551615";
  return digits.size() > most.size() ||
         (digits.size() == most.size() && digits > most);
}

TEST(BvhNumber, TheFormsWritersUseReadAsBefore) {
  for (const char* word : {"0",
                           "-0",
                           "+0",
                           "12",
                           "-12.5",
                           "0.0333333",
                           "0.033333333",
                           ".03333",
                           "0.008333",
                           "-.5",
                           "5.",
                           "-5.",
                           "1,25",
                           ",5",
                           "90.000000",
                           "-179.999999",
                           "1e3",
                           "1E3",
                           "1.5e-3",
                           "-2.5E+02",
                           "7e0",
                           "5.e2",
                           "0.000000000000000000123456",
                           "3.14159265358979323846264338",
                           "123456789",
                           "16777217",
                           "123456789012345678",
                           "18446744073709551615",
                           "1e38",
                           "1e-45",
                           "1e-50",
                           "nan",
                           "NaN",
                           "-nan",
                           "inf",
                           "-INF",
                           "Infinity",
                           "+infinity",
                           "0e60"}) {
    EXPECT_TRUE(SameAsAssimp(word));
  }
  // The values themselves, for a few: not correctly rounded decimal
  // reading, but the arithmetic above.
  EXPECT_EQ(-0.0f, *ParseNumber("-0"));
  EXPECT_TRUE(std::signbit(*ParseNumber("-0")));
  EXPECT_EQ(1.25f, *ParseNumber("1,25"));
  EXPECT_EQ(5.0f, *ParseNumber("5."));
}

TEST(BvhNumber, WordsThatAreNoNumberAreRefusedAsBefore) {
  for (const char* word :
       {"",     "-",   "+",     ".",       ",",    "-.", "e5",   ".e5",
        "1e",   "1e+", "1e-x",  "1.2.3",   "abc",  "1x", "--1",  "+-1",
        "nanx", "na",  "infin", "infinit", "0x10", "1,", "1.,5", "1..",
        "1 ",   " 1",  "{",     "}",       "1e5.5"}) {
    EXPECT_TRUE(SameAsAssimp(word));
    EXPECT_FALSE(ParseNumber(word).has_value()) << "'" << word << "'";
  }
  // Digits past 2^64 - 1 before the point or in the exponent, which the
  // reading before turned into other numbers without a word, are refused.
  EXPECT_FALSE(ParseNumber("18446744073709551616").has_value());
  EXPECT_FALSE(ParseNumber("30000000000000000000").has_value());
  EXPECT_FALSE(ParseNumber("1e30000000000000000000").has_value());
}

TEST(BvhNumber, RandomWordsReadAsBefore) {
  std::mt19937 random(20260101);
  const auto pick = [&random](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(random);
  };
  const auto digits = [&](int most) {
    std::string text;
    const int count = pick(most + 1);
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + pick(10));
    return text;
  };
  for (int i = 0; i < 200000; ++i) {
    std::string word;
    const int sign = pick(5);
    if (sign == 0) word += '-';
    if (sign == 1) word += '+';
    word += digits(pick(4) == 0 ? 19 : 4);
    const int point = pick(6);
    if (point < 3) word += '.';
    if (point == 3) word += ',';
    word += digits(pick(4) == 0 ? 24 : 7);
    if (pick(5) == 0) {
      word += pick(2) == 0 ? 'e' : 'E';
      const int exponentSign = pick(3);
      if (exponentSign == 0) word += '-';
      if (exponentSign == 1) word += '+';
      word += digits(2);
    }
    if (pick(50) == 0) word += static_cast<char>(" x.,e-"[pick(6)]);
    if (WholePartOverflows(word)) {
      // Where the reading before wrapped around without a word.
      ASSERT_FALSE(ParseNumber(word).has_value()) << "'" << word << "'";
    } else {
      ASSERT_TRUE(SameAsAssimp(word));
    }
  }
}

// What `ParsePlainNumber` makes of `word` followed by `after` (nothing, a
// blank, another character): the float and where it stopped, or nullopt.
struct PlainRead {
  std::optional<float> value;
  size_t length = 0;  // of the number read
};
PlainRead ReadPlain(const std::string& word, const std::string& after) {
  const std::string text = word + after;
  float value = 12345.0f;  // left alone on a refusal
  const char* end =
      ParsePlainNumber(text.data(), text.data() + text.size(), &value);
  if (end == nullptr) {
    EXPECT_EQ(12345.0f, value) << "'" << text << "'";
    return {};
  }
  return {value, static_cast<size_t>(end - text.data())};
}

// Whether the in-place reading of `word` (alone, before a blank, and
// before a character that ends no word) agrees with `ParseNumber` and with
// the reading before it: the same bits wherever it takes the word, and a
// refusal of anything it is not meant to take, so that the general
// reading decides.
::testing::AssertionResult PlainAgrees(const std::string& word) {
  const std::optional<float> general = ParseNumber(word);
  // Long ones too, and bytes just outside the digits and past ASCII.
  for (const std::string after :
       {"", " ", "\t", "\v", "\f", "x", ",", "         9 8 7",
        "\t12345678901234", "/0000000000", ":9999999999",
        "\xB0\x80\xFF\xC0"
        "123456789"}) {
    const PlainRead plain = ReadPlain(word, after);
    if (!plain.value) continue;
    const bool ends = after.empty() || IsBlank(after[0]);
    if (!ends) {
      return ::testing::AssertionFailure()
             << "'" << word << "' read before '" << after << "'";
    }
    if (plain.length != word.size()) {
      return ::testing::AssertionFailure()
             << "'" << word << "' read as " << plain.length << " characters";
    }
    if (!general || Bits(*general) != Bits(*plain.value)) {
      return ::testing::AssertionFailure()
             << "'" << word << "': in place " << std::hexfloat << *plain.value
             << ", ParseNumber "
             << (general ? std::to_string(*general) : std::string("refuses"));
    }
    const std::optional<float> before = AssimpValue(word);
    if (!before || Bits(*before) != Bits(*plain.value)) {
      return ::testing::AssertionFailure()
             << "'" << word << "': in place " << std::hexfloat << *plain.value
             << ", not as read before";
    }
  }
  return ::testing::AssertionSuccess();
}

// Whether the in-place reading takes `word` (at the end of a row).
bool PlainTakes(const std::string& word) {
  return ReadPlain(word, "").value.has_value();
}

TEST(BvhPlainNumber, TakesPlainDecimalsWithTheSameBits) {
  for (const char* word : {"0",
                           "-0",
                           "0.000",
                           "-0.000",
                           "12",
                           "-12.5",
                           "0.0333333",
                           ".03333",
                           "-.5",
                           "5.",
                           "-5.",
                           "90.000000",
                           "-179.999999",
                           "0.008333",
                           "123456789",
                           "16777217",
                           "16777216.5",
                           "-33554431.999",
                           "999999999999999999",  // 18 digits
                           "0.123456789012345",
                           "-9.999999999999999",  // 15 after the point
                           "340282346638528859.9",
                           "0.000000000000001",
                           "1.000000000000001",
                           "000000000000000001.5"}) {
    EXPECT_TRUE(PlainTakes(word)) << "'" << word << "'";
    EXPECT_TRUE(PlainAgrees(word));
  }
  EXPECT_TRUE(std::signbit(*ReadPlain("-0", " ").value));
  EXPECT_TRUE(std::signbit(*ReadPlain("-0.000", "").value));
}

TEST(BvhPlainNumber, LeavesEveryOtherFormToTheGeneralReading) {
  for (const char* word :
       {"",
        "-",
        ".",
        "-.",
        "+1",
        "1,25",
        ",5",
        "1e3",
        "1.5e-3",
        "2E+04",
        "nan",
        "inf",
        "-Infinity",
        "1x",
        "1.2.3",
        "--1",
        "{",
        "0x10",
        "1..",
        "1.,5",
        "1000000000000000000",    // 19 digits before the point
        "18446744073709551616",   // past 2^64 - 1
        "0.1234567890123456",     // 16 after the point
        "1.0000000000000000001",  // where ParseNumber skips digits
        "12/4",
        "1.5:",
        "7\xB0",
        "1.2\xC0",
        "\xFF",
        "123456789012.5a",
        "0.12345678\x80"}) {
    EXPECT_FALSE(PlainTakes(word)) << "'" << word << "'";
    EXPECT_TRUE(PlainAgrees(word));
  }
}

TEST(BvhPlainNumber, RandomWordsAgreeWithTheGeneralReading) {
  std::mt19937 random(20261213);
  const auto pick = [&random](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(random);
  };
  const auto digits = [&](int most) {
    std::string text;
    const int count = pick(most + 1);
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + pick(10));
    return text;
  };
  int taken = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string word;
    if (pick(3) == 0) word += '-';
    word += digits(pick(4) == 0 ? 20 : 5);
    if (pick(4) != 0) word += '.';
    word += digits(pick(4) == 0 ? 17 : 6);
    if (pick(40) == 0) word += static_cast<char>("e,.x+-"[pick(6)]);
    ASSERT_TRUE(PlainAgrees(word));
    taken += PlainTakes(word);
  }
  // Most of them are plain decimals, which it must take.
  EXPECT_GT(taken, 100000);
}

TEST(BvhCount, OnlyDigitsUpToTheLimit) {
  int64_t value = -1;
  EXPECT_TRUE(ParseCount("0", 10, &value));
  EXPECT_EQ(0, value);
  EXPECT_TRUE(ParseCount("2147483647", 2147483647, &value));
  EXPECT_EQ(2147483647, value);
  for (const char* word : {"", "-1", "+1", "1.0", "1e3", "2147483648", "3 ",
                           "99999999999999999999999"}) {
    EXPECT_FALSE(ParseCount(word, 2147483647, &value)) << "'" << word << "'";
  }
}

}  // namespace
}  // namespace kin::host::bvh
