/*
 * Decides whether a clip loops and what `--loop` does to its frames. `ComparePoses` rates each
 * bone by the larger of its rotation difference over `kLoopDegrees` and its position difference
 * over a tolerance scaled to the skeleton, and keeps the worst bone. `LoopCut` samples the pose at
 * the first frame and at the end time and compares the two. It then either refuses a seamless loop
 * whose ends differ, or drops the last frame when that frame lies on the end, building the
 * result-line details and, for ends that differ, a warning.
 */
#include "host/job/loop_ends.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kin::host {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The angle in degrees between two rotations (either sign of each), from
// the vector part of the one relative to the other: exact for tiny angles,
// where the arc cosine of a dot product is not.
double AngleDegrees(const float a[4], const float b[4]) {
  // x, y, z, w; the relative rotation conj(a) * b.
  const double ax = -a[0], ay = -a[1], az = -a[2], aw = a[3];
  const double bx = b[0], by = b[1], bz = b[2], bw = b[3];
  const double w = aw * bw - ax * bx - ay * by - az * bz;
  const double x = aw * bx + ax * bw + ay * bz - az * by;
  const double y = aw * by - ax * bz + ay * bw + az * bx;
  const double z = aw * bz + ax * by - ay * bx + az * bw;
  const double v = std::sqrt(x * x + y * y + z * z);
  // `fabs(w)` makes a quaternion and its negation the same rotation; e.g. a relative turn of 90
  // degrees has w = cos 45, |v| = sin 45, atan2 = 45, doubled to 90.
  return 2 * std::atan2(v, std::fabs(w)) * 180 / kPi;
}

double Distance(const float a[3], const float b[3]) {
  // Each float is widened to double before subtracting, so the difference is taken in double
  // precision.
  const double dx = double{a[0]} - b[0];
  const double dy = double{a[1]} - b[1];
  const double dz = double{a[2]} - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double Length(const float p[3]) {
  return std::sqrt(double{p[0]} * p[0] + double{p[1]} * p[1] +
                   double{p[2]} * p[2]);
}

// The distance a position may move between the ends: a share of the
// skeleton's size, the longest record position below the root (the root's
// own when it is the only bone).
double DistanceTolerance(const std::vector<BonePose>& poses) {
  double size = 0;
  // Starts at 1 to leave out the root (bone 0), whose position is where the clip is in the scene,
  // not the skeleton's size.
  for (size_t i = 1; i < poses.size(); ++i) {
    size = std::max(size, Length(poses[i].position));
  }
  if (size == 0 && !poses.empty()) size = Length(poses[0].position);
  // The floor keeps the tolerance above zero, so the division in `ComparePoses` never divides by
  // zero; e.g. a longest position of 0.5 units gives 0.5 * 1e-3 = 0.0005 units.
  return std::max(size, 1e-6) * kLoopRelativeDistance;
}

std::string Number(const char* format, double value) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// "bone 'Hips', by 12.5 degrees and 0.031 units".
std::string DescribeDifference(const PoseDifference& difference,
                               const SkeletonLayout& layout) {
  // Called only for a difference that is not within, which always names a bone, so the index is
  // valid.
  return "bone '" + layout.bones[difference.bone].name + "', by " +
         Number("%.3g", difference.degrees) + " degrees and " +
         Number("%.3g", difference.distance) + " units";
}

}  // namespace

PoseDifference ComparePoses(const std::vector<BonePose>& first,
                            const std::vector<BonePose>& last) {
  PoseDifference worst;
  const double tolerance = DistanceTolerance(first);
  // Starts below any share, so the first bone compared is always taken.
  double worstShare = -1;
  // Bones are compared up to the shorter of the two poses.
  for (size_t i = 0; i < first.size() && i < last.size(); ++i) {
    const double degrees = AngleDegrees(first[i].rotation, last[i].rotation);
    const double distance = Distance(first[i].position, last[i].position);
    // E.g. 0.02 degrees gives 2 and 0.0001 units against a 0.0005 tolerance gives 0.2, so the
    // share is 2.
    const double share = std::max(degrees / kLoopDegrees, distance / tolerance);
    // Not a number counts as the most.
    if (!(share <= worstShare) || worst.bone < 0) {
      // A NaN is stored as HUGE_VAL, so no later bone takes its place and the poses count as not
      // within.
      worstShare = std::isnan(share) ? HUGE_VAL : share;
      worst.bone = static_cast<int>(i);
      worst.degrees = degrees;
      worst.distance = distance;
    }
  }
  // Within when the worst share is at most 1; with no bones the share stays -1, so two empty poses
  // are within.
  worst.within = !(worstShare > 1);
  return worst;
}

Result<LoopedCut> LoopCut(LoopMode mode, const PoseSampler& sampler,
                          const SkeletonLayout& layout, FrameRange range,
                          double fps, double endSeconds, bool lastOnEnd,
                          const std::string& what) {
  LoopedCut looped;
  looped.range = range;
  // Off: the range stays as given, with no details and no warning.
  if (mode == LoopMode::kOff) return looped;
  std::vector<BonePose> first;
  std::vector<BonePose> last;
  // The first frame's time, e.g. frame 0 at 30 fps is 0 s.
  sampler.Pose(range.first / fps, &first);
  sampler.Pose(endSeconds, &last);
  const PoseDifference difference = ComparePoses(first, last);
  const std::string option =
      mode == LoopMode::kForce ? "--loop=force" : "--loop";
  // Only the seamless mode refuses; force goes on to the same cut as a loop whose ends match.
  if (!difference.within && mode == LoopMode::kSeamless) {
    // The root differs while its rotation is within, so its position moved: the hint points at
    // `--in-place`.
    const bool rootMoves =
        difference.bone == 0 && difference.degrees <= kLoopDegrees;
    return UsageError(
        "--loop: " + what + " does not loop: its pose at its end (" +
        Number("%.4g", endSeconds) + " s) differs from frame " +
        std::to_string(range.first) + "'s most at " +
        DescribeDifference(difference, layout) +
        (rootMoves ? " (--in-place holds the root's horizontal position)"
                   : "") +
        "; give --loop=force to loop it anyway");
  }
  const std::string jump = difference.within
                               ? ""
                               : ": it jumps from its end to frame " +
                                     std::to_string(range.first) + " at " +
                                     DescribeDifference(difference, layout);
  // Nothing is dropped when the last frame is not on the end, or when there is one frame; e.g. an
  // end at 1.0 s and frame 29 at 30 fps give 1.0 - 29/30 = 0.0333 s.
  if (!lastOnEnd || range.last == range.first) {
    looped.details =
        "; " + option + ": no frame dropped (" +
        (range.last == range.first
             ? std::string("one frame")
             : "the end lies " + Number("%.3g", endSeconds - range.last / fps) +
                   " s after frame " + std::to_string(range.last)) +
        ")";
  } else {
    // The dropped frame lies on the end; when the ends match it repeats the first frame's pose,
    // which the details say.
    looped.details = "; " + option + ": frame " + std::to_string(range.last) +
                     " dropped" +
                     (difference.within
                          ? ", the pose of frame " + std::to_string(range.first)
                          : std::string(""));
    --looped.range.last;
  }
  // With differing ends this is reached only in a mode other than kSeamless.
  if (!difference.within) {
    looped.warning =
        what + ": " + option + " loops a clip whose ends differ" + jump;
  }
  return looped;
}

}  // namespace kin::host
