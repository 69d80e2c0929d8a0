#include "base/frame_rate.h"

#include <cmath>
#include <cstdlib>

namespace kin {

Result<double> ParseFrameRate(const std::string& text) {
  char* end = nullptr;
  const double fps = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() ||
      !std::isfinite(fps) || !(fps > 0) || fps > kMaxFrameRate) {
    return UsageError("'" + text +
                      "' is not a frame rate: expected a number above 0 and "
                      "at most 1000000, such as 30 or 29.97");
  }
  return fps;
}

}  // namespace kin
