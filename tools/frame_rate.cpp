#include "tools/frame_rate.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kin::tools {

Result<double> ParsePlayRate(const std::string& text) {
  char* end = nullptr;
  const double fps = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() ||
      !std::isfinite(fps) || !(fps > 0) || fps > kMaxPlayRate) {
    return UsageError("'" + text +
                      "' is not a frame rate: expected a number above 0 and "
                      "at most 1000000, such as 30 or 29.97");
  }
  return fps;
}

std::string AssumedPlayRateNote() {
  char rate[32];
  std::snprintf(rate, sizeof rate, "%g", kDefaultPlayRate);
  return std::string("a KIN file stores no frame rate: ") + rate +
         " fps assumed (choose one with --fps)";
}

}  // namespace kin::tools
