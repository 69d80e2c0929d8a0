#include "base/errno_text.h"

#include <cstring>

namespace kin {

std::string ErrnoText(int error) {
  char buffer[256];
  // The GNU strerror_r, which is thread-safe and may return a static text.
  return strerror_r(error, buffer, sizeof buffer);
}

}  // namespace kin
