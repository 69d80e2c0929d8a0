// The frame rate a clip's keys are spaced at, for formats that key by time
// (glTF, COLLADA) and state no rate: the rate at which every key of the
// clip falls on a frame, counted from the clip's start.
//
// The closest two keys of any one list (a channel's positions, rotations
// or scales, or a curve) give the spacing; the clip's rate is the lowest
// whole multiple of 1 over it, up to `kMaxRateMultiple` times, on whose
// frames every key falls, a whole rate before its fraction (24, not
// 23.99998). Keys left out where a value holds still fall on frames, so
// a list need not have a key on every frame; a clip whose lists are keyed
// at 24 and 60 fps gets 120, one at 24 and 25 fps none. The rate must lie
// between `kMinSpacingRate` and `kMaxSpacingRate`: keys further apart are
// sparse key poses rather than frames, and a rate above it would write many
// frames no key lies on.
//
// The tolerance is `FrameTolerance` in frames of the rate tried: a
// thousandth of a frame, plus the rounding of the stored times (float32 for
// glTF: half a unit in the last place of the key's time and of the
// clip's start). It is the tolerance the pose sampler uses to let a frame
// take a key exactly, so a rate from the key spacing is one at which every
// frame that lies on a key reproduces that key; a looser one would call a
// rate even whose frames the sampler then finds between keys, and a
// tighter one would refuse float32 times written from an exact rate.
#ifndef KIN_HOST_POSE_KEY_SPACING_H_
#define KIN_HOST_POSE_KEY_SPACING_H_

#include <string>
#include <vector>

#include "host/source/source_scene.h"

namespace kin::host {

// The lowest and highest rates key spacing may give (frames per second).
inline constexpr double kMinSpacingRate = 10;
inline constexpr double kMaxSpacingRate = 240;
// The most frames of the clip's rate between its two closest keys.
inline constexpr int kMaxRateMultiple = 4;

// What a clip's key spacing gives.
struct KeySpacing {
  enum Outcome {
    kEven,        // every key falls on a frame of `fps`
    kNoSpacing,   // no key list has two keys
    kUneven,      // no rate within reason has every key on a frame
    kOutOfRange,  // evenly spaced, but sparser or denser than frames
  };
  Outcome outcome = kNoSpacing;
  double fps = 0;  // kEven: the rate; kOutOfRange: the spacing's rate
};

// The rate of key times `lists` (each in seconds, in time order) of a clip
// starting at `startSeconds`, times stored to `relativePrecision`
// (`SourceScene::keyTimePrecision`). Lists of one key give no spacing, and
// times that are not finite are left out.
KeySpacing KeySpacingRate(const std::vector<std::vector<double>>& lists,
                          double startSeconds, double relativePrecision);

// The key times of every list of `animation`: each channel's positions,
// rotations and scales, each curve, each layer's weight curve.
std::vector<std::vector<double>> KeyTimeLists(const SourceAnimation& animation);

// Why `spacing` gives no rate, for a message ("the keys are not evenly
// spaced"); empty for kEven.
std::string DescribeNoRate(const KeySpacing& spacing);

}  // namespace kin::host

#endif  // KIN_HOST_POSE_KEY_SPACING_H_
