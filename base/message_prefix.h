// What every line kin writes to stderr starts with: its errors, warnings,
// notes and progress lines alike ("kin: walk.bvh: warning: ...").
#ifndef KIN_BASE_MESSAGE_PREFIX_H_
#define KIN_BASE_MESSAGE_PREFIX_H_

#include <cstddef>

namespace kin {

inline constexpr const char* kMessagePrefix = "kin: ";

// The columns `kMessagePrefix` takes on a terminal.
inline constexpr size_t kMessagePrefixColumns = 5;

}  // namespace kin

#endif  // KIN_BASE_MESSAGE_PREFIX_H_
