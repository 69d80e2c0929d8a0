// Frame rates given on a command line or in a manifest: `kin export --fps`,
// and the rate `kin convert` and `kin view` time a KIN file's frames at.
#ifndef KIN_BASE_FRAME_RATE_H_
#define KIN_BASE_FRAME_RATE_H_

#include <string>

#include "base/result.h"

namespace kin {

// The highest frame rate accepted: far beyond any animation's, low enough
// that every frame number stays exact as seconds.
inline constexpr double kMaxFrameRate = 1e6;

// A decimal number above 0 and at most `kMaxFrameRate` ("30", "29.97").
// Fails with a usage error that quotes the text and says what was expected.
Result<double> ParseFrameRate(const std::string& text);

}  // namespace kin

#endif  // KIN_BASE_FRAME_RATE_H_
