// The system's text for an errno value, for messages: "No such file or
// directory". POSIX (the GNU strerror_r).
#ifndef KIN_BASE_ERRNO_TEXT_H_
#define KIN_BASE_ERRNO_TEXT_H_

#include <string>

namespace kin {

// The text for `errno` value `error`; safe from any thread.
std::string ErrnoText(int error);

}  // namespace kin

#endif  // KIN_BASE_ERRNO_TEXT_H_
