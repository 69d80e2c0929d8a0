// The frame rate at which a KIN file's frames are timed, for `kin convert`
// and `kin view`: KIN files store frame offsets, not times, so the rate
// comes from the command line.
#ifndef KIN_TOOLS_FRAME_RATE_H_
#define KIN_TOOLS_FRAME_RATE_H_

#include <string>

#include "reader/result.h"

namespace kin::tools {

// Frames per second when none is given.
inline constexpr double kDefaultPlayRate = 30;

// The highest rate accepted, as for `kin export --fps`.
inline constexpr double kMaxPlayRate = 1e6;

// A decimal number above 0 and at most `kMaxPlayRate` ("30", "29.97").
// Fails with a usage error that quotes the text and says what was expected.
Result<double> ParsePlayRate(const std::string& text);

// Why a KIN file is timed at `kDefaultPlayRate` when no --fps is given:
// "a KIN file stores no frame rate: 30 fps assumed (choose one with
// --fps)".
std::string AssumedPlayRateNote();

}  // namespace kin::tools

#endif  // KIN_TOOLS_FRAME_RATE_H_
