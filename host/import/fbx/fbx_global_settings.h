// An FBX file's global settings: its axes, unit, frame rate and time span.
//
// 7.x files keep them in the top-level `GlobalSettings` node, 6.x files in
// a `GlobalSettings` object; both as properties (5.x files have neither):
//  - UpAxis, FrontAxis, CoordAxis (0, 1, 2 for X, Y, Z), each with a sign
//    (+1, -1): the up, front (toward the viewer) and right axes;
//  - UnitScaleFactor: centimetres per unit;
//  - TimeMode: the frame rate, from FBX's table of time modes (14 is a
//    custom rate, CustomFrameRate); 6.x files without global settings
//    state it in Version5's Settings as FrameRate, 5.x files in their
//    top-level Settings as FrameRate (their Settings' own TimeMode, no
//    property, is not read: its numbers are not those of the table, the
//    5.0 sample stating TimeMode 3, the table's 60, beside FrameRate 30);
//  - TimeSpanStart, TimeSpanStop: the scene's time line, in ticks.
#ifndef KIN_HOST_IMPORT_FBX_FBX_GLOBAL_SETTINGS_H_
#define KIN_HOST_IMPORT_FBX_FBX_GLOBAL_SETTINGS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/base/axes.h"
#include "host/import/fbx/fbx_document.h"

namespace kin::host::fbx {

// FBX time: ticks per second.
inline constexpr int64_t kTicksPerSecond = 46186158000;

// `ticks` in seconds, as the nearest double.
inline double TicksToSeconds(int64_t ticks) {
  return static_cast<double>(ticks) / static_cast<double>(kTicksPerSecond);
}

struct GlobalSettings {
  std::optional<Axes> axes;
  std::optional<double> unitMetres;
  std::optional<double> frameRate;  // frames per second
  // The time span, in ticks, when the file states one with stop > start.
  std::optional<int64_t> spanStart;
  std::optional<int64_t> spanStop;
};

// The frame rate of FBX time mode `mode` (1 is 120 fps, 6 is 30, 11 is 24,
// ...), or nothing for the default mode (0), the custom mode (14) and
// modes FBX does not define.
std::optional<double> FrameRateOfTimeMode(int64_t mode);

// The settings `document` states; what it does not state, or states out of
// range, is unset. A warning for axes that make no frame and for a frame
// rate that cannot be used.
GlobalSettings ReadGlobalSettings(const Document& document,
                                  std::vector<std::string>* warnings);

}  // namespace kin::host::fbx

#endif  // KIN_HOST_IMPORT_FBX_FBX_GLOBAL_SETTINGS_H_
