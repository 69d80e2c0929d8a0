#include "host/import/bvh/bvh_timing.h"

#include <cmath>
#include <sstream>
#include <string>

namespace kin::host {

namespace {

// The file's Frame Time, for a message.
std::string FrameTimeText(double ticksPerSecond) {
  std::ostringstream frameTime;
  frameTime.precision(9);
  frameTime << 1 / ticksPerSecond;
  return frameTime.str();
}

}  // namespace

BvhTiming BvhTimingFor(double ticksPerSecond) {
  BvhTiming timing;
  // A little room above the limit: the Frame Time is stored rounded, so a
  // file written at exactly 10,000 frames per second may land a hair above.
  if (std::isfinite(ticksPerSecond) && ticksPerSecond > 0 &&
      ticksPerSecond <= kMaxBvhFrameRate * (1 + 1e-6)) {
    timing.frameRate = ticksPerSecond;
    return timing;
  }
  if (std::isfinite(ticksPerSecond) && ticksPerSecond > 0) {
    timing.frameRate = ticksPerSecond;
    timing.resampleRefusal = "the file's Frame Time (" +
                             FrameTimeText(ticksPerSecond) +
                             " s) is above 10,000 frames per second";
  } else {
    timing.resampleRefusal = "the file's Frame Time (" +
                             FrameTimeText(ticksPerSecond) +
                             ") is not a positive number of seconds";
  }
  timing.warning = timing.resampleRefusal +
                   ": each row of the file is one frame, and --fps cannot "
                   "resample it";
  return timing;
}

}  // namespace kin::host
