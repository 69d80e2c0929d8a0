// A number written in a BVH file, read as kin has always read BVH numbers.
//
// A number is an optional sign, then digits with an optional fraction after
// a point or a comma ("12", "-0.5", ".5", "5.", "1,25"), then an optional
// exponent ("1e-3", "2E+04"); or "nan", "inf" or "infinity" in any case,
// which callers refuse wherever a value must be finite.
//
// The value is a float found with the single-precision arithmetic of the
// BVH reading kin used before (Assimp 5.2's), which does not round
// correctly: the digits before the point as a 64-bit integer made a float;
// plus the first 15 digits after it as an integer times 10^-n in double
// precision, made a float; times 10 to the exponent in float; the sign
// last. Reading the same way keeps every pose bit for bit what it was.
#ifndef KIN_HOST_IMPORT_BVH_BVH_NUMBER_H_
#define KIN_HOST_IMPORT_BVH_BVH_NUMBER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "host/import/bvh/bvh_words.h"

namespace kin::host::bvh {
namespace number_internal {

// How many digits after the point count; the rest are skipped.
inline constexpr int kFractionDigits = 15;

// 10^-n for n digits after the point, as double constants.
inline constexpr double kFractionScale[kFractionDigits + 1] = {
    0.0,  1e-1, 1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
    1e-8, 1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15};

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace number_internal

// The value of `word`, which must be a number as above from its first
// character to its last. Nullopt when it is not, and when its digits
// before the point or of its exponent pass 2^64 - 1.
std::optional<float> ParseNumber(std::string_view word);

// The same float as `ParseNumber` for the commonest form of a number, read
// in place from `at` (before `end`): an optional "-", at most 18 digits, an
// optional "." and at most 15 digits after it (at least one digit in all),
// followed by `end` or a blank (`IsBlank`). Returns where the number ends,
// with its value in `*value`; nullptr (leaving `*value` alone) for anything
// else, which `ParseNumber` then reads or refuses. Such a number is always
// finite, below 10^18 in size. Inline, as a long file holds millions.
inline const char* ParsePlainNumber(const char* at, const char* end,
                                    float* value) {
  // ParseNumber's arithmetic, step for step; at most 18 digits before the
  // point and 15 after it fit a signed 64-bit integer, whose conversions
  // round as the unsigned ones do.
  const auto digit = [](char c) {
    return static_cast<unsigned>(static_cast<unsigned char>(c) - '0');
  };
  const bool negative = at != end && *at == '-';
  if (negative) ++at;
  // The digits of a run too long to take wrap around harmlessly (unsigned)
  // before the run is refused for its length.
  const char* first = at;
  uint64_t whole = 0;
  for (unsigned d; at != end && (d = digit(*at)) < 10; ++at) {
    whole = whole * 10 + d;
  }
  const ptrdiff_t wholeDigits = at - first;
  if (wholeDigits > 18) return nullptr;
  float v = 0;
  if (wholeDigits > 0) v = static_cast<float>(static_cast<int64_t>(whole));
  if (at != end && *at == '.') {
    ++at;
    first = at;
    uint64_t digits = 0;
    for (unsigned d; at != end && (d = digit(*at)) < 10; ++at) {
      digits = digits * 10 + d;
    }
    const ptrdiff_t count = at - first;
    if (count > number_internal::kFractionDigits) return nullptr;
    if (count > 0) {
      double fraction = static_cast<double>(static_cast<int64_t>(digits));
      fraction *= number_internal::kFractionScale[count];
      v += static_cast<float>(fraction);
    } else if (wholeDigits == 0) {
      return nullptr;
    }
  } else if (wholeDigits == 0) {
    return nullptr;
  }
  if (at != end && !IsBlank(*at)) return nullptr;
  *value = negative ? -v : v;
  return at;
}

// Whether `word` is written as a whole number in decimal digits alone
// (no sign, point or exponent) no greater than `max`; its value in `*value`.
bool ParseCount(std::string_view word, int64_t max, int64_t* value);

}  // namespace kin::host::bvh

#endif  // KIN_HOST_IMPORT_BVH_BVH_NUMBER_H_
