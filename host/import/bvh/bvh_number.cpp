/*
 * Reads numbers in their full form. `ParseNumber` takes an optional sign, then either a nan or
 * infinity word, or digits with an optional fraction and exponent, and refuses anything left over.
 * `ParseCount` reads an unsigned count no greater than a bound. Whole and exponent digits go
 * through `ReadDigits`, which refuses a run whose value would pass 2^64 - 1.
 */
#include "host/import/bvh/bvh_number.h"

#include <cmath>
#include <limits>

namespace kin::host::bvh {
namespace {

using number_internal::IsDigit;
using number_internal::kFractionDigits;
using number_internal::kFractionScale;

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Whether `text` starts with `word` (lower case) in any case.
bool StartsWithAnyCase(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (Lower(text[i]) != word[i]) return false;
  }
  return true;
}

// Reads decimal digits from `*at` (at least one) as an unsigned 64-bit
// integer, moving `*at` past them. False when there is no digit or the
// value passes 2^64 - 1.
bool ReadDigits(std::string_view text, size_t* at, uint64_t* value) {
  if (*at >= text.size() || !IsDigit(text[*at])) return false;
  uint64_t v = 0;
  for (; *at < text.size() && IsDigit(text[*at]); ++*at) {
    const uint64_t digit = static_cast<uint64_t>(text[*at] - '0');
    // Checked before multiplying so the value cannot wrap: with v = 1844674407370955161, a digit
    // of 5 gives exactly 2^64 - 1 and is taken, while a digit of 6 is refused.
    if (v > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *value = v;
  return true;
}

}  // namespace

std::optional<float> ParseNumber(std::string_view word) {
  size_t at = 0;
  const bool negative = !word.empty() && word[0] == '-';
  if (negative || (!word.empty() && word[0] == '+')) ++at;
  const std::string_view rest = word.substr(at);
  // The sign is read but not kept for a NaN; "nanx" or "nan1" is no number.
  if (StartsWithAnyCase(rest, "nan")) {
    if (rest.size() != 3) return std::nullopt;
    return std::numeric_limits<float>::quiet_NaN();
  }
  if (StartsWithAnyCase(rest, "inf")) {
    if (rest.size() != 3 &&
        !(rest.size() == 8 && StartsWithAnyCase(rest, "infinity"))) {
      return std::nullopt;
    }
    const float infinity = std::numeric_limits<float>::infinity();
    return negative ? -infinity : infinity;
  }
  const auto charAt = [&word](size_t i) {
    return i < word.size() ? word[i] : '\0';
  };
  const bool point = charAt(at) == '.' || charAt(at) == ',';
  // At least one digit is needed before the point or right after it, so ".", "-" and "e5" are
  // refused.
  if (!IsDigit(charAt(at)) && !(point && IsDigit(charAt(at + 1)))) {
    return std::nullopt;
  }
  float value = 0;
  if (!point) {
    uint64_t whole = 0;
    if (!ReadDigits(word, &at, &whole)) return std::nullopt;
    value = static_cast<float>(whole);
  }
  if ((charAt(at) == '.' || charAt(at) == ',') && IsDigit(charAt(at + 1))) {
    ++at;
    uint64_t digits = 0;
    int count = 0;
    for (; at < word.size() && IsDigit(word[at]); ++at) {
      // Digits past the fifteenth are passed over: they change nothing but still belong to the
      // word.
      if (count == kFractionDigits) continue;
      digits = digits * 10 + static_cast<uint64_t>(word[at] - '0');
      ++count;
    }
    double fraction = static_cast<double>(digits);
    // Example: "0.25" gives digits 25 and count 2, so 25 * 1e-2 in double, then made a float.
    fraction *= kFractionScale[count];
    value += static_cast<float>(fraction);
  } else if (charAt(at) == '.') {
    ++at;  // a point with no digits after it
  }
  if (charAt(at) == 'e' || charAt(at) == 'E') {
    ++at;
    const bool negativeExponent = charAt(at) == '-';
    if (negativeExponent || charAt(at) == '+') ++at;
    uint64_t digits = 0;
    // An exponent needs a digit, so "1e" and "1e+" are refused.
    if (!ReadDigits(word, &at, &digits)) return std::nullopt;
    float exponent = static_cast<float>(digits);
    if (negativeExponent) exponent = -exponent;
    // A large exponent overflows to infinity in float, as "1e39" does, and callers refuse that as
    // not finite.
    value *= std::pow(10.0f, exponent);
  }
  if (at != word.size()) return std::nullopt;
  // The sign is applied last, so "-0" gives -0.0f.
  return negative ? -value : value;
}

bool ParseCount(std::string_view word, int64_t max, int64_t* value) {
  if (word.empty()) return false;
  int64_t v = 0;
  for (const char c : word) {
    if (!IsDigit(c)) return false;
    const int64_t digit = c - '0';
    // Example with max 100: "100" passes because 10 is not above 100 / 10 = 10, while "101" is
    // refused because 10 is above 99 / 10 = 9.
    if (v > (max - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *value = v;
  return true;
}

}  // namespace kin::host::bvh
