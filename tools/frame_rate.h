// The frame rate at which a KIN file's frames are timed, for `kin convert`
// and `kin view`: KIN files store frame offsets, not times, so the rate
// comes from the command line (--fps, read by base/frame_rate.h's
// `ParseFrameRate`), or is the default.
#ifndef KIN_TOOLS_FRAME_RATE_H_
#define KIN_TOOLS_FRAME_RATE_H_

#include <string>

namespace kin::tools {

// Frames per second when none is given.
inline constexpr double kDefaultPlayRate = 30;

// Why a KIN file is timed at `kDefaultPlayRate` when no --fps is given:
// "a KIN file stores no frame rate: 30 fps assumed (choose one with
// --fps)".
std::string AssumedPlayRateNote();

}  // namespace kin::tools

#endif  // KIN_TOOLS_FRAME_RATE_H_
