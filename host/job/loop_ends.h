// `--loop`: a clip written to play seamlessly in a loop. The clip's first
// pose is compared with its pose at its end; when they are one (within
// `kLoopDegrees` and `kLoopRelativeDistance`), the last frame, which lies on
// the end and so repeats frame 0, is dropped: a player that wraps from the
// new last frame to frame 0 shows every pose once. A clip whose ends differ
// is refused, naming the bone that differs most, unless `--loop=force`,
// which treats it as a loop anyway: it drops the end frame all the same and
// warns of the jump.
#ifndef KIN_HOST_JOB_LOOP_ENDS_H_
#define KIN_HOST_JOB_LOOP_ENDS_H_

#include <string>
#include <vector>

#include "base/result.h"
#include "host/job/export_options.h"
#include "host/pose/pose_sampler.h"
#include "host/pose/skeleton_layout.h"

namespace kin::host {

// How far a bone's record may differ between the two ends of a loop: its
// rotation by this angle, far above the rounding of any stored key (a
// float32 quaternion's is about 1e-5 degrees) and far below a visible jump;
// its position by this share of the longest record position of a bone
// other than the root in the first pose (the skeleton's size, so in any
// unit), above the rounding of positions stored to a few decimals.
inline constexpr double kLoopDegrees = 0.01;
inline constexpr double kLoopRelativeDistance = 1e-3;

// How two poses of one layout differ: the bone that differs most (by the
// larger of its angle and distance as shares of their tolerances), and by
// how much.
struct PoseDifference {
  bool within = true;  // every bone within the tolerances
  int bone = -1;       // the bone that differs most; -1 for no bones
  double degrees = 0;
  double distance = 0;  // in the records' unit
};
PoseDifference ComparePoses(const std::vector<BonePose>& first,
                            const std::vector<BonePose>& last);

// What --loop makes of a cut.
struct LoopedCut {
  FrameRange range;     // the frames written
  std::string details;  // for the result line: "; --loop: frame 17 ..."
  std::string warning;  // --loop=force of a clip whose ends differ
};

// Applies `mode` to the frames `range` at `fps` of a clip posed by
// `sampler` (its axes and in-place hold set), whose end lies at
// `endSeconds` from its start, on frame `range.last` when `lastOnEnd`.
// `what` names the cut in messages ("animation 'Walk'"). Fails (usage)
// when `mode` is kSeamless and the two ends differ, naming the bone, the
// difference and --loop=force.
Result<LoopedCut> LoopCut(LoopMode mode, const PoseSampler& sampler,
                          const SkeletonLayout& layout, FrameRange range,
                          double fps, double endSeconds, bool lastOnEnd,
                          const std::string& what);

}  // namespace kin::host

#endif  // KIN_HOST_JOB_LOOP_ENDS_H_
