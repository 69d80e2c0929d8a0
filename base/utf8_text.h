// UTF-8 checks for names read from files: whether bytes are well-formed
// UTF-8, and a readable form of those that are not. The `kin` command's
// reports, the page of `kin view` and the glTF writer of `kin convert` all
// show names this way. Standard library only; safe on any bytes.
#ifndef KIN_BASE_UTF8_TEXT_H_
#define KIN_BASE_UTF8_TEXT_H_

#include <cstddef>
#include <string>

namespace kin {

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF).
bool IsUtf8(const std::string& bytes);

// The length (1 to 4) of the well-formed UTF-8 sequence starting at
// `bytes[at]`, or 0 when none starts there. `at` must be inside `bytes`.
size_t Utf8SequenceLength(const std::string& bytes, size_t at);

// `bytes` with each byte that does not belong to a well-formed UTF-8
// sequence replaced by U+FFFD; `bytes` itself when it is UTF-8.
std::string ReadableUtf8(const std::string& bytes);

}  // namespace kin

#endif  // KIN_BASE_UTF8_TEXT_H_
