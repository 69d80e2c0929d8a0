// Which animation of an imported file is exported and over which frames,
// and the listing of a file's animations (`kin export --list`).
#ifndef KIN_HOST_JOB_ANIMATION_CHOICE_H_
#define KIN_HOST_JOB_ANIMATION_CHOICE_H_

#include <string>
#include <vector>

#include "base/result.h"
#include "host/job/export_options.h"
#include "host/source/importer.h"
#include "host/source/source_scene.h"

namespace kin::host {

// Frames per second where neither the settings nor the file give a rate.
inline constexpr double kDefaultFrameRate = 30;

// The rate a clip is exported at without --fps, and where it comes from:
// the clip's own rate, else the scene's, else (glTF, COLLADA) the rate its
// keys are spaced at, else the default.
struct FileRate {
  enum Origin { kDefault, kStated, kKeySpacing, kGiven /* --fps */ };
  double fps = kDefaultFrameRate;
  Origin origin = kDefault;
  // kDefault: why ("the file states no rate", "the keys are not evenly
  // spaced").
  std::string why = "the file states no rate";
};
FileRate FileRateOf(const SourceScene& scene, const SourceAnimation& animation);

// What follows "24 fps" to say where `rate` comes from: nothing for a rate
// the file states or --fps gives, ", from the key spacing", or " (WHY: the
// default)".
std::string RateOrigin(const FileRate& rate);

// The index of the animation named or numbered by `selector` (empty: the
// first). A name wins over an index; failing both, the one animation whose
// name differs from `selector` in case alone is taken, with a warning added
// to `warnings` (when given). Fails (invalid input, naming the nearest name
// when one is near, saying how many animations the file has and naming the
// first ten) when there is no such animation.
Result<int> SelectAnimation(const SourceScene& scene,
                            const std::string& selector,
                            std::vector<std::string>* warnings = nullptr);

// The indices of the animations `selector` names, in the file's order: the
// one `SelectAnimation` finds, or, when the selector is a glob (see
// `IsAnimationPattern`), the one of exactly that name or else every one
// whose name the glob matches (`*` matches an empty name too), or failing
// that every one it matches without regard to case (with a warning). Fails
// (invalid input, naming the file's animations) when there is none.
Result<std::vector<int>> SelectAnimations(
    const SourceScene& scene, const std::string& selector,
    std::vector<std::string>* warnings = nullptr);

// The clip's length in seconds: from its start to its stated end, or else
// to the last time any channel keys, a curve or a layer's weight curve
// included (or the stated duration, if later).
double AnimationSeconds(const SourceAnimation& animation);

// Frames 0 to the last at or before the clip's end, an end within
// `FrameTolerance` of a frame (at the scene's `keyTimePrecision`) taken as
// on it: no frame lies past the end, where the pose would only hold the
// last key's and a looping clip would stutter. Fails (invalid input) when
// that many frames cannot be numbered.
Result<FrameRange> WholeAnimation(const SourceScene& scene,
                                  const SourceAnimation& animation, double fps);

// The seconds of the clip after frame `last` at `fps` that no frame
// samples: its end less that frame's time, 0 when the end lies on the frame
// (within `FrameTolerance`) or before it.
double UnsampledSeconds(const SourceScene& scene,
                        const SourceAnimation& animation, double fps,
                        int32_t last);

// Reads `input` with `importer` and describes its animations, one line each
// (index, name, duration, frames at the rate they are exported at without
// --fps, and whether the file states it, channels) under a line naming the
// file.
// Fails with I/O when the file cannot be read, invalid input when it cannot
// be imported; the message starts with `input`.
Result<std::string> ListAnimations(const Importer& importer,
                                   const std::string& input);

}  // namespace kin::host

#endif  // KIN_HOST_JOB_ANIMATION_CHOICE_H_
