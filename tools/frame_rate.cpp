/*
 * Builds the default-rate note; %g prints kDefaultPlayRate without trailing zeros, so 30 prints as
 * "30".
 */
#include "tools/frame_rate.h"

#include <cstdio>

namespace kin::tools {

std::string AssumedPlayRateNote() {
  char rate[32];
  std::snprintf(rate, sizeof rate, "%g", kDefaultPlayRate);
  return std::string("a KIN file stores no frame rate: ") + rate +
         " fps assumed (choose one with --fps)";
}

}  // namespace kin::tools
