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

#include <cstdint>
#include <optional>
#include <string_view>

namespace kin::host::bvh {

// The value of `word`, which must be a number as above from its first
// character to its last. Nullopt when it is not, and when its digits
// before the point or of its exponent pass 2^64 - 1.
std::optional<float> ParseNumber(std::string_view word);

// The same float as `ParseNumber` for the commonest form of a number, read
// in place from `at` (before `end`): an optional "-", at most 19 digits, an
// optional "." and at most 15 digits after it (at least one digit in all),
// followed by `end` or a blank (`IsBlank`). Returns where the number ends,
// with its value in `*value`; nullptr (leaving `*value` alone) for anything
// else, which `ParseNumber` then reads or refuses. Such a number is always
// finite, below 10^19 in size.
const char* ParsePlainNumber(const char* at, const char* end, float* value);

// Whether `word` is written as a whole number in decimal digits alone
// (no sign, point or exponent) no greater than `max`; its value in `*value`.
bool ParseCount(std::string_view word, int64_t max, int64_t* value);

}  // namespace kin::host::bvh

#endif  // KIN_HOST_IMPORT_BVH_BVH_NUMBER_H_
