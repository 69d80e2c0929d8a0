/*
 * Finds a skeleton's likely up axis from the figure's world joint positions. `InferUp` builds
 * subtree sizes and child counts over a forest whose parents come before their joints. It walks
 * from the largest tree's root through single-child joints to the first branch, then tags each
 * joint below it with the branch child it descends from. The largest of those subtrees, less the
 * rest, gives the candidate axis. Each limb's mean offset from its first joint checks that the
 * limbs point the other way. `InferUpFromParentRecords` chains parent-relative records into world
 * positions, then calls `InferUp` with the same parents.
 */
#include "host/base/up_inference.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kin::host {
namespace {

// Axis 0 picks x and 1 picks y; any other value falls through to z.
double Component(const Vec3& v, int axis) {
  return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

double Length(const Vec3& v) {
  return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

Vec3 Minus(const Vec3& a, const Vec3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The signed world axis nearest to `v`, which is not zero.
SignedAxis NearestAxis(const Vec3& v) {
  // The strict comparison keeps the lower axis on a tie, and a zero component counts as +1: (0.5,
  // -0.5, 0.2) gives x with sign +1.
  int best = 0;
  for (int k = 1; k < 3; ++k) {
    if (std::fabs(Component(v, k)) > std::fabs(Component(v, best))) best = k;
  }
  return {best, Component(v, best) < 0 ? -1 : 1};
}

// Running sums of positions, for a centroid.
struct Centroid {
  Vec3 sum;
  int count = 0;
  void Add(const Vec3& p) {
    sum = {sum.x + p.x, sum.y + p.y, sum.z + p.z};
    ++count;
  }
  Vec3 Mean() const {
    // With no positions the sum is divided by 1, so the mean is the origin rather than NaN.
    const double n = count > 0 ? count : 1;
    return {sum.x / n, sum.y / n, sum.z / n};
  }
};

// A share lies between 0 and 1, so text such as "0.57" fits the buffer.
std::string Share(double share) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", share);
  return text;
}

}  // namespace

UpGuess InferUp(const std::vector<int>& parents,
                const std::vector<Vec3>& positions) {
  UpGuess guess;
  // Entries past the shorter list are ignored.
  const int n = static_cast<int>(std::min(parents.size(), positions.size()));
  for (int i = 0; i < n; ++i) {
    const Vec3& p = positions[i];
    // One position that is not finite ends the guess before any tree work, leaving it not found.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
      guess.doubt = "a joint's position is not a finite number";
      return guess;
    }
  }
  // A parent before its joint, or none: the joints form a forest.
  std::vector<int> parent(n, -1), size(n, 1), children(n, 0);
  for (int i = 0; i < n; ++i) {
    // Only a parent with a lower index is kept, so the links cannot loop, and every descendant of
    // a joint has a higher index than it.
    if (parents[i] >= 0 && parents[i] < i) parent[i] = parents[i];
  }
  // Sweeping from the last joint back, a joint's size is complete before it is added to its
  // parent. For parents {-1, 0, 1, 1}, sizes become 4, 3, 1, 1 and child counts 1, 2, 0, 0.
  for (int i = n - 1; i >= 0; --i) {
    if (parent[i] >= 0) {
      size[parent[i]] += size[i];
      ++children[parent[i]];
    }
  }
  // The largest tree's root, then down single children to the branch.
  int branch = -1;
  for (int i = 0; i < n; ++i) {
    // The strict comparison keeps the earliest root among trees of equal size.
    if (parent[i] < 0 && (branch < 0 || size[i] > size[branch])) branch = i;
  }
  // A child always follows its parent, so the search starts after `at`. In the example above the
  // walk goes from 0 to 1, which has two children, and stops there.
  while (branch >= 0 && children[branch] == 1) {
    const int at = branch;
    for (int i = at + 1; i < n; ++i) {
      if (parent[i] == at) {
        branch = i;
        break;
      }
    }
  }
  // `branch` stays -1 only when there are no joints.
  if (branch < 0 || children[branch] < 2) {
    guess.doubt = "the skeleton is one chain, with no torso and limbs";
    return guess;
  }
  // Each joint below the branch, by the branch's child it hangs from.
  std::vector<int> top(n, -1);
  int torso = -1, second = 0;
  // Joints below the branch all come after it, and `top[parent]` is filled before its child is
  // reached. Joints outside the branch's subtree keep -1.
  for (int i = branch + 1; i < n; ++i) {
    if (parent[i] == branch) {
      top[i] = i;
      // `second` tracks the largest subtree among the branch's other children. A displaced torso
      // becomes a candidate for it, and an equal size goes to `second`, so a tie fails the next
      // check. For example, two children of size 3 give 3 <= 3.
      if (torso < 0 || size[i] > size[torso]) {
        if (torso >= 0) second = std::max(second, size[torso]);
        torso = i;
      } else {
        second = std::max(second, size[i]);
      }
    } else if (parent[i] >= 0) {
      top[i] = top[parent[i]];
    }
  }
  if (size[torso] <= second) {
    guess.doubt =
        "no part of the skeleton is larger than the others (a "
        "torso above the limbs)";
    return guess;
  }
  Centroid torsoJoints, limbJoints;
  std::vector<Centroid> limbs(n);
  for (int i = 0; i < n; ++i) {
    if (top[i] < 0) continue;
    if (top[i] == torso) {
      torsoJoints.Add(positions[i]);
    } else {
      limbJoints.Add(positions[i]);
      limbs[top[i]].Add(positions[i]);
    }
  }
  // The lean points from the limbs' centroid to the torso's.
  const Vec3 lean = Minus(torsoJoints.Mean(), limbJoints.Mean());
  const double leanLength = Length(lean);
  // Finite coordinates can still make the squared sum overflow to infinity.
  if (!std::isfinite(leanLength)) {
    guess.doubt = "the joints are too far out to measure";
    return guess;
  }
  // The negated test also catches NaN.
  if (!(leanLength > 0)) {
    guess.doubt = "the torso and the limbs are at one place";
    return guess;
  }
  guess.found = true;
  guess.up = NearestAxis(lean);
  // For a lean of (0.1, 2, 0): +Y, with share 2 / 2.0025, about 0.999.
  guess.share = std::fabs(Component(lean, guess.up.axis)) / leanLength;
  // Which way the limbs hang: each limb's joints from its first one.
  Vec3 hang;
  for (int i = 0; i < n; ++i) {
    // Only each limb's first joint, a direct child of the branch other than the torso,
    // contributes.
    if (top[i] != i || i == torso) continue;
    const Vec3 d = Minus(limbs[i].Mean(), positions[i]);
    hang = {hang.x + d.x, hang.y + d.y, hang.z + d.z};
  }
  const double hangLength = Length(hang);
  // Limbs going against up give a positive share; a share going along up is clipped to 0. With up
  // +Y and hang (0, -3, 0.4): 3 / 3.027, about 0.991.
  guess.limbShare =
      hangLength > 0 && std::isfinite(hangLength)
          ? std::max(0.0, -guess.up.sign * Component(hang, guess.up.axis) /
                              hangLength)
          : 0;
  // The negated tests treat NaN as not sure. Only the first failing check sets the doubt.
  if (!(guess.share >= kSureShare)) {
    guess.doubt = "the torso leans off every axis (" + Share(guess.share) +
                  " of it along " + AxisText(guess.up) + ")";
  } else if (!(guess.limbShare >= kSureShare)) {
    guess.doubt = "the limbs do not hang down from the torso (" +
                  Share(guess.limbShare) + " of them along " +
                  AxisText({guess.up.axis, -guess.up.sign}) + ")";
  } else {
    guess.sure = true;
  }
  return guess;
}

UpGuess InferUpFromParentRecords(const std::vector<int>& parents,
                                 const std::vector<Vec3>& positions,
                                 const std::vector<Quat>& rotations) {
  const size_t n =
      std::min({parents.size(), positions.size(), rotations.size()});
  std::vector<Vec3> world(n);
  std::vector<Quat> turn(n);
  // The parents pass through unchanged; `InferUp` applies the same earlier-parent rule, so the
  // roots here match its roots.
  std::vector<int> kept(parents.begin(), parents.begin() + n);
  for (size_t i = 0; i < n; ++i) {
    const int parent = parents[i];
    const Quat q = Normalized(rotations[i]);
    // A bone without an earlier parent takes its record as world space.
    if (parent < 0 || static_cast<size_t>(parent) >= i) {
      world[i] = positions[i];
      turn[i] = q;
      continue;
    }
    // Because the parent comes earlier, its world position and rotation are already filled.
    const Vec3 p = Rotate(turn[parent], positions[i]);
    world[i] = {world[parent].x + p.x, world[parent].y + p.y,
                world[parent].z + p.z};
    turn[i] = Multiply(turn[parent], q);
  }
  return InferUp(kept, world);
}

}  // namespace kin::host
