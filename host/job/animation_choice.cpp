/*
 * Resolves an `--animation` selector to clips of an imported scene, and measures each clip's
 * length, rate and frame range for export and listing. `SelectAnimation` tries an exact name, then
 * a decimal index, then a case-insensitive name, then a nearest-word suggestion, and each failure
 * lists what the file holds. `SelectAnimations` adds fnmatch patterns on top of it. `FileRateOf`
 * prefers a stated rate and may otherwise infer one from key spacing. `WholeAnimation` and
 * `UnsampledSeconds` measure `AnimationSeconds` against that rate within a `FrameTolerance`, so
 * that rounding in key times neither adds nor drops a frame. `ListAnimations` joins these into a
 * text report.
 */
#include "host/job/animation_choice.h"

#include <fnmatch.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>

#include "base/nearest_word.h"
#include "base/regular_file.h"
#include "host/base/frame_tolerance.h"
#include "host/job/output_axes.h"
#include "host/pose/key_spacing.h"

namespace kin::host {
namespace {

// Named animations are quoted; unnamed ones print as (unnamed), without quotes.
std::string NameOf(const SourceAnimation& animation) {
  return animation.name.empty() ? std::string("(unnamed)")
                                : "'" + animation.name + "'";
}

// "the file has 2 animations: 0 'walk', 1 'run'", naming the first ten.
std::string Known(const SourceScene& scene) {
  const int count = static_cast<int>(scene.animations.size());
  std::string known;
  // Lists only the first ten, so a file with many clips still gives a short message; ", ..."
  // stands for the rest.
  for (int i = 0; i < count && i < 10; ++i) {
    known += (i > 0 ? ", " : "") + std::to_string(i) + " " +
             NameOf(scene.animations[i]);
  }
  if (count > 10) known += ", ...";
  return "the file has " + std::to_string(count) +
         (count == 1 ? " animation: " : " animations: ") + known;
}

// `Known` after a question: "The file has ...".
std::string KnownAfterQuestion(const SourceScene& scene) {
  std::string known = Known(scene);
  // `Known` always starts with a lowercase "the", so changing its first letter opens a new
  // sentence.
  known.front() = 'T';
  return known;
}

}  // namespace

Result<int> SelectAnimation(const SourceScene& scene,
                            const std::string& selector,
                            std::vector<std::string>* warnings) {
  const int count = static_cast<int>(scene.animations.size());
  if (count == 0) return InvalidInput("the file has no animation");
  // An empty selector picks the first animation.
  if (selector.empty()) return 0;
  // Names are tried before indexes, so an animation named "2" wins over index 2.
  for (int i = 0; i < count; ++i) {
    if (scene.animations[i].name == selector) return i;
  }
  // Nine digits at most keep `std::stoi` inside int range (999999999 is below 2^31 - 1). Digits
  // only means no sign or space, so the index is never negative. Longer digit strings fall through
  // to name matching.
  if (selector.size() <= 9 &&
      selector.find_first_not_of("0123456789") == std::string::npos) {
    const int index = std::stoi(selector);
    if (index < count) return index;
  }
  std::vector<int> alike;
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    const std::string& name = scene.animations[i].name;
    if (EqualIgnoringCase(name, selector)) alike.push_back(i);
    names.push_back(name);
  }
  // A single case-insensitive match is taken with a warning; two or more are ambiguous and fail,
  // naming just those.
  if (alike.size() == 1) {
    if (warnings != nullptr) {
      warnings->push_back("--animation '" + selector + "' taken as " +
                          NameOf(scene.animations[alike.front()]) +
                          ", which differs in case alone");
    }
    return alike.front();
  }
  if (alike.size() > 1) {
    std::vector<std::string> which;
    for (int i : alike) which.push_back(names[i]);
    return InvalidInput("no animation '" + selector + "'; did you mean " +
                        QuotedChoices(which) + "? " +
                        KnownAfterQuestion(scene));
  }
  // An empty result means no suggestion, and the error then only lists the file's animations.
  const std::string nearest = NearestWord(selector, names);
  if (!nearest.empty()) {
    return InvalidInput("no animation '" + selector + "'; did you mean '" +
                        nearest + "'? " + KnownAfterQuestion(scene));
  }
  return InvalidInput("no animation '" + selector + "': " + Known(scene));
}

Result<std::vector<int>> SelectAnimations(const SourceScene& scene,
                                          const std::string& selector,
                                          std::vector<std::string>* warnings) {
  // Selectors that are not patterns follow `SelectAnimation`'s rules, index and case included.
  if (!IsAnimationPattern(selector)) {
    const Result<int> index = SelectAnimation(scene, selector, warnings);
    if (!index) return index.error();
    return std::vector<int>{index.value()};
  }
  const int count = static_cast<int>(scene.animations.size());
  if (count == 0) return InvalidInput("the file has no animation");
  // An exact name wins even when it holds pattern characters, so an animation named 'run*' can
  // still be picked.
  for (int i = 0; i < count; ++i) {
    if (scene.animations[i].name == selector) return std::vector<int>{i};
  }
  std::vector<int> matched;
  for (int i = 0; i < count; ++i) {
    if (fnmatch(selector.c_str(), scene.animations[i].name.c_str(), 0) == 0) {
      matched.push_back(i);
    }
  }
  // The case-folded match is tried only when the pattern as written matches nothing, and a warning
  // says so.
  if (matched.empty()) {
    for (int i = 0; i < count; ++i) {
      if (fnmatch(selector.c_str(), scene.animations[i].name.c_str(),
                  FNM_CASEFOLD) == 0) {
        matched.push_back(i);
      }
    }
    if (!matched.empty() && warnings != nullptr) {
      warnings->push_back("--animation '" + selector +
                          "' matches no name as written; taken without "
                          "regard to case, it matches " +
                          std::to_string(matched.size()) +
                          (matched.size() == 1 ? " animation" : " animations"));
    }
  }
  if (matched.empty()) {
    return InvalidInput("no animation matches '" + selector +
                        "': " + Known(scene));
  }
  return matched;
}

FileRate FileRateOf(const SourceScene& scene,
                    const SourceAnimation& animation) {
  FileRate rate;
  // The animation's own rate beats the scene's; either counts as stated and clears any reason kept
  // in `why`.
  if (animation.frameRate || scene.frameRate) {
    rate.fps = animation.frameRate ? *animation.frameRate : *scene.frameRate;
    rate.origin = FileRate::kStated;
    rate.why.clear();
    return rate;
  }
  // Without `rateFromKeySpacing`, the rate is returned as it was built.
  if (!scene.rateFromKeySpacing) return rate;
  const KeySpacing spacing = KeySpacingRate(
      KeyTimeLists(animation), animation.startSeconds, scene.keyTimePrecision);
  // Only evenly spaced keys give a rate. Otherwise `why` takes `DescribeNoRate`'s account and fps
  // stays as built, which `RateOrigin` then reports as the default.
  if (spacing.outcome == KeySpacing::kEven) {
    rate.fps = spacing.fps;
    rate.origin = FileRate::kKeySpacing;
    rate.why.clear();
  } else {
    rate.why = DescribeNoRate(spacing);
  }
  return rate;
}

std::string RateOrigin(const FileRate& rate) {
  switch (rate.origin) {
    case FileRate::kStated:
    case FileRate::kGiven:
      return "";
    case FileRate::kKeySpacing:
      return ", from the key spacing";
    case FileRate::kDefault:
      break;
  }
  return " (" + rate.why + ": the default)";
}

double AnimationSeconds(const SourceAnimation& animation) {
  // A non-finite start is taken as 0.
  const double start =
      std::isfinite(animation.startSeconds) ? animation.startSeconds : 0;
  // A finite stated end wins over everything else; an end before the start gives 0 rather than a
  // negative length.
  if (animation.endSeconds && std::isfinite(*animation.endSeconds)) {
    return std::max(0.0, *animation.endSeconds - start);
  }
  // Without an end, the clip runs to the later of start + duration and the last finite time in any
  // key, row set, curve or layer weight. For example, start 1, duration 2 and a last key at 4.5
  // give 3.5 s.
  double end =
      std::isfinite(animation.durationSeconds) && animation.durationSeconds > 0
          ? start + animation.durationSeconds
          : start;
  auto later = [&end](double time) {
    if (std::isfinite(time) && time > end) end = time;
  };
  for (const SourceChannel& channel : animation.channels) {
    for (const VectorKey& key : channel.positions) later(key.time);
    for (const RotationKey& key : channel.rotations) later(key.time);
    for (const VectorKey& key : channel.scales) later(key.time);
    if (channel.rows != nullptr && channel.rows->Count() > 0) {
      later(channel.rows->Time(channel.rows->Count() - 1));
    }
    for (const PropertyCurves& set : channel.curves) {
      for (const SharedCurve& curve : set.curves) {
        if (!curve) continue;
        for (const CurveKey& key : curve->keys) later(key.time);
      }
    }
  }
  for (const SourceLayer& layer : animation.layers) {
    if (!layer.weightCurve) continue;
    for (const CurveKey& key : layer.weightCurve->keys) later(key.time);
  }
  return end - start;
}

namespace {

// How far from a frame the clip's end may lie and still be on it, in
// frames: the end's time on the keys' time line is where its rounding lies.
double EndTolerance(const SourceScene& scene, const SourceAnimation& animation,
                    double seconds, double fps) {
  const double start =
      std::isfinite(animation.startSeconds) ? animation.startSeconds : 0;
  // The end lies at |start| + seconds on the keys' time line, and the tolerance is worked out at
  // that time, as `FrameTolerance` sees it.
  return FrameTolerance(std::fabs(start) + seconds, fps,
                        scene.keyTimePrecision);
}

}  // namespace

Result<FrameRange> WholeAnimation(const SourceScene& scene,
                                  const SourceAnimation& animation,
                                  double fps) {
  const double seconds = AnimationSeconds(animation);
  // Frames run from 0 to the floor of the length in frames plus the tolerance. For example, 1 s at
  // 30 fps gives last 30, which is 31 frames; 0.99999 s still reaches 30 when the tolerance covers
  // the 0.0003 frames it lacks.
  const double last =
      std::floor(seconds * fps + EndTolerance(scene, animation, seconds, fps));
  // Written negated so that NaN fails too; a last frame at or past `INT32_MAX` cannot be stored.
  if (!(last < std::numeric_limits<int32_t>::max())) {
    return InvalidInput("animation " + NameOf(animation) +
                        " is too long to export");
  }
  // A negative last frame is clamped to 0, so a clip always spans at least frame 0.
  return FrameRange{0, static_cast<int32_t>(std::max(0.0, last))};
}

double UnsampledSeconds(const SourceScene& scene,
                        const SourceAnimation& animation, double fps,
                        int32_t last) {
  const double seconds = AnimationSeconds(animation);
  // Time past frame `last`. For example, 1.05 s at 30 fps with last 30 leaves 1.5 frames, which is
  // 0.05 s; a leftover within the tolerance counts as none.
  const double frames = seconds * fps - last;
  if (frames <= EndTolerance(scene, animation, seconds, fps)) return 0;
  return frames / fps;
}

Result<std::string> ListAnimations(const Importer& importer,
                                   const std::string& input) {
  // The file is checked before import, so a missing or irregular file fails with
  // `CheckRegularFile`'s error rather than the importer's.
  const Status readable = CheckRegularFile(input);
  if (!readable) return readable.error();
  Result<SourceScene> imported = importer.Import(input);
  if (!imported) {
    return WithContext(input + ": cannot import", std::move(imported).error());
  }
  std::ostringstream out;
  const auto& animations = imported.value().animations;
  out << input << ": " << animations.size()
      << (animations.size() == 1 ? " animation" : " animations") << "; "
      << DescribeStatedAxes(imported.value(), GuessSourceUp(imported.value()))
      << "\n";
  for (size_t i = 0; i < animations.size(); ++i) {
    const SourceAnimation& a = animations[i];
    // Each clip's rate is found on its own, so the clips listed may show different rates and
    // origins.
    const FileRate rate = FileRateOf(imported.value(), a);
    out << "  " << i << "  " << NameOf(a) << "  " << AnimationSeconds(a)
        << " s, ";
    const Result<FrameRange> frames =
        WholeAnimation(imported.value(), a, rate.fps);
    // When `WholeAnimation` fails, only the frame count is left out; the rest of the line still
    // prints.
    if (frames) out << frames.value().last + 1 << " frames at ";
    out << rate.fps << " fps" << RateOrigin(rate) << ", " << a.channels.size()
        << (a.channels.size() == 1 ? " channel\n" : " channels\n");
  }
  return out.str();
}

}  // namespace kin::host
