// The up axis of a skeleton whose file does not state one, read from the
// figure itself: where its torso is and where its legs go.
//
// The rule, on world-space joint positions (the first frame): from the
// root, follow single children down to the first joint with several (the
// pelvis of a figure). Its largest child subtree is the torso; the others
// are the limbs hanging from it (legs, a tail). The candidate up is the
// signed world axis nearest to the torso's centroid minus the limbs'. It is
// sure only when every sign of a standing figure is there:
//   - a branch with a torso strictly larger than every limb subtree;
//   - the candidate vector close to its axis (`kSureShare` of its length);
//   - the limbs themselves going down that axis: the mean of each limb
//     subtree's joints minus its first joint points along minus the
//     candidate, with `kSureShare` of its length.
// A chain without a branch, a torso no larger than a leg, a quadruped
// whose spine runs level, or a fish gives a guess that is not sure.
#ifndef KIN_HOST_BASE_UP_INFERENCE_H_
#define KIN_HOST_BASE_UP_INFERENCE_H_

#include <string>
#include <vector>

#include "host/base/axes.h"
#include "host/base/transform_math.h"

namespace kin::host {

// The share of a vector's length along its axis from which the rule is
// sure of that axis (about 37 degrees off the axis at most).
inline constexpr double kSureShare = 0.8;

struct UpGuess {
  SignedAxis up{1, 1};  // the candidate; +Y when there is none
  bool found = false;   // a candidate exists (a branch and a non-zero lean)
  bool sure = false;    // every sign of a standing figure holds
  // The torso-to-limbs vector's share along `up` (0 to 1), and the limbs'
  // own downward share along it; both 0 without a candidate.
  double share = 0;
  double limbShare = 0;
  // Why it is not sure ("the skeleton has no branch", ...); empty when
  // sure.
  std::string doubt;
};

// The guess for the joints `positions` (world space) whose parents are
// `parents` (-1 for a root). A parent that does not come before its joint
// makes the joint a root; joints past the shorter of the two lists are
// left out. Never fails: a skeleton that shows nothing gives a guess that
// is not found, and so does one with a position that is not finite.
UpGuess InferUp(const std::vector<int>& parents,
                const std::vector<Vec3>& positions);

// The guess for one frame of records relative to their parents (the
// root's relative to the model), chained into world space as `kin view`'s
// page chains them: P = P_parent + R_parent(p), R = R_parent * q, a
// rotation taken as its quaternion divided by its length (the identity
// when that is zero or not finite), a parent that does not come before its
// bone as none. The lists are cut to the shortest of the three.
UpGuess InferUpFromParentRecords(const std::vector<int>& parents,
                                 const std::vector<Vec3>& positions,
                                 const std::vector<Quat>& rotations);

}  // namespace kin::host

#endif  // KIN_HOST_BASE_UP_INFERENCE_H_
