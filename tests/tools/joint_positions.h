// The model-space joint positions of a KIN frame, computed for the tests
// from the reader's records with rotation matrices in double precision:
// each bone's record composed onto its parent's model-space transform,
//   P = P_parent + M_parent * p,  M = M_parent * R(q),
// where R(q) is the rotation of the record's quaternion divided by its
// length, and the identity for a quaternion of length 0 or one holding NaN
// or an infinity (the rule `kin view` documents).
#ifndef KIN_TESTS_TOOLS_JOINT_POSITIONS_H_
#define KIN_TESTS_TOOLS_JOINT_POSITIONS_H_

#include <array>
#include <cmath>
#include <vector>

#include "reader/model.h"

namespace tool_test {

using Vec3d = std::array<double, 3>;
using Mat3d = std::array<std::array<double, 3>, 3>;

inline Mat3d RotationOf(const kin::reader::Record& record) {
  const double x = record[3], y = record[4], z = record[5], w = record[6];
  const double length = std::sqrt(x * x + y * y + z * z + w * w);
  if (!std::isfinite(length) || length == 0) {
    return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  }
  const double a = x / length, b = y / length, c = z / length, d = w / length;
  return {
      {{1 - 2 * (b * b + c * c), 2 * (a * b - c * d), 2 * (a * c + b * d)},
       {2 * (a * b + c * d), 1 - 2 * (a * a + c * c), 2 * (b * c - a * d)},
       {2 * (a * c - b * d), 2 * (b * c + a * d), 1 - 2 * (a * a + b * b)}}};
}

inline Mat3d Multiply(const Mat3d& m, const Mat3d& n) {
  Mat3d out{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) out[i][j] += m[i][k] * n[k][j];
    }
  }
  return out;
}

// The positions of frame `frame` of `animation`, one per bone in file
// order.
inline std::vector<Vec3d> JointPositions(
    const kin::reader::Animation& animation, size_t frame) {
  const size_t bones = animation.bones.size();
  std::vector<Vec3d> positions(bones);
  std::vector<Mat3d> rotations(bones);
  for (size_t k = 0; k < bones; ++k) {
    const kin::reader::Record& record = animation.frames[frame].records[k];
    const Vec3d p = {record[0], record[1], record[2]};
    const int32_t parent = animation.bones[k].parent;
    if (parent < 0) {
      positions[k] = p;
      rotations[k] = RotationOf(record);
      continue;
    }
    const Mat3d& m = rotations[parent];
    for (int i = 0; i < 3; ++i) {
      positions[k][i] = positions[parent][i] + m[i][0] * p[0] + m[i][1] * p[1] +
                        m[i][2] * p[2];
    }
    rotations[k] = Multiply(m, RotationOf(record));
  }
  return positions;
}

// The model-space rotations of frame `frame`'s bones, as JointPositions
// chains them: column j of each is the direction of the bone's axis j.
inline std::vector<Mat3d> JointRotations(
    const kin::reader::Animation& animation, size_t frame) {
  const size_t bones = animation.bones.size();
  std::vector<Mat3d> rotations(bones);
  for (size_t k = 0; k < bones; ++k) {
    const Mat3d own = RotationOf(animation.frames[frame].records[k]);
    const int32_t parent = animation.bones[k].parent;
    rotations[k] = parent < 0 ? own : Multiply(rotations[parent], own);
  }
  return rotations;
}

}  // namespace tool_test

#endif  // KIN_TESTS_TOOLS_JOINT_POSITIONS_H_
