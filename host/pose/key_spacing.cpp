#include "host/pose/key_spacing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/base/frame_tolerance.h"

namespace kin::host {
namespace {

// The finite times of every list, and the closest two keys of any one
// list (0 when no list has two keys at different times).
struct Keys {
  std::vector<double> times;
  double closest = 0;
  double latest = 0;  // the time furthest from the start
};

Keys Gather(const std::vector<std::vector<double>>& lists, double start) {
  Keys keys;
  keys.latest = start;
  for (const std::vector<double>& list : lists) {
    bool previous = false;
    double last = 0;
    for (double time : list) {
      if (!std::isfinite(time)) continue;
      keys.times.push_back(time);
      if (std::fabs(time - start) > std::fabs(keys.latest - start)) {
        keys.latest = time;
      }
      const double gap = time - last;
      if (previous && gap > 0 && (keys.closest == 0 || gap < keys.closest)) {
        keys.closest = gap;
      }
      previous = true;
      last = time;
    }
  }
  return keys;
}

// Whether every time of `keys` lies on a frame of `fps` counted from
// `start`, within `FrameTolerance` of times as large as the key's and the
// start's together.
bool EveryKeyOnFrame(const Keys& keys, double start, double fps,
                     double precision) {
  for (double time : keys.times) {
    const double frames = (time - start) * fps;
    const double tolerance =
        FrameTolerance(std::fabs(time) + std::fabs(start), fps, precision);
    if (!(std::fabs(frames - std::round(frames)) <= tolerance)) return false;
  }
  return true;
}

// The lowest of the multiples of 1 / `keys.closest` on whose frames every
// key falls, each tried as a whole rate first and then as the rate that
// puts the key furthest from the start exactly on its frame; 0 when none
// does.
double LowestRate(const Keys& keys, double start, double precision) {
  const double fastest = 1 / keys.closest;
  const double reach = keys.latest - start;
  for (int k = 1; k <= kMaxRateMultiple; ++k) {
    const double rate = k * fastest;
    const double whole = std::round(rate);
    const double frames = std::round(reach * rate);
    const double fitted = frames != 0 ? frames / reach : rate;
    for (double tried : {whole, fitted}) {
      if (tried > 0 && EveryKeyOnFrame(keys, start, tried, precision)) {
        return tried;
      }
    }
  }
  return 0;
}

}  // namespace

KeySpacing KeySpacingRate(const std::vector<std::vector<double>>& lists,
                          double startSeconds, double relativePrecision) {
  const double start = std::isfinite(startSeconds) ? startSeconds : 0;
  const Keys keys = Gather(lists, start);
  if (!(keys.closest > 0)) return {KeySpacing::kNoSpacing, 0};
  const double fastest = 1 / keys.closest;
  if (!(fastest <= kMaxSpacingRate * (1 + 1e-6))) {
    return {KeySpacing::kOutOfRange, fastest};
  }
  const double rate = LowestRate(keys, start, relativePrecision);
  if (rate == 0 || rate > kMaxSpacingRate * (1 + 1e-6)) {
    return {KeySpacing::kUneven, 0};
  }
  if (rate < kMinSpacingRate) return {KeySpacing::kOutOfRange, rate};
  return {KeySpacing::kEven, rate};
}

std::vector<std::vector<double>> KeyTimeLists(
    const SourceAnimation& animation) {
  std::vector<std::vector<double>> lists;
  auto add = [&lists](const auto& keys) {
    std::vector<double> times;
    times.reserve(keys.size());
    for (const auto& key : keys) times.push_back(key.time);
    lists.push_back(std::move(times));
  };
  for (const SourceChannel& channel : animation.channels) {
    add(channel.positions);
    add(channel.rotations);
    add(channel.scales);
    for (const PropertyCurves& set : channel.curves) {
      for (const SharedCurve& curve : set.curves) {
        if (curve) add(curve->keys);
      }
    }
  }
  for (const SourceLayer& layer : animation.layers) {
    if (layer.weightCurve) add(layer.weightCurve->keys);
  }
  return lists;
}

std::string DescribeNoRate(const KeySpacing& spacing) {
  char rate[32];
  std::snprintf(rate, sizeof rate, "%g", spacing.fps);
  switch (spacing.outcome) {
    case KeySpacing::kEven:
      return "";
    case KeySpacing::kNoSpacing:
      return "no channel has two keys";
    case KeySpacing::kUneven:
      return "the keys are not evenly spaced";
    case KeySpacing::kOutOfRange:
      return std::string("the keys are spaced at ") + rate + " fps, " +
             (spacing.fps < kMinSpacingRate ? "too sparse for frames"
                                            : "too dense for frames");
  }
  return "";
}

}  // namespace kin::host
