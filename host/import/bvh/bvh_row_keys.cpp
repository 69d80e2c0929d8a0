// Compiled without floating-point contraction (see CMakeLists.txt): every
// product and sum below must round on its own, as the arithmetic it
// repeats did.
#include "host/import/bvh/bvh_row_keys.h"

#include <cmath>

namespace kin::host::bvh {
namespace {

// pi as a float, as the angles are turned into radians with it.
constexpr float kPi = static_cast<float>(3.14159265358979323846);

// A 3x3 matrix by value, so that its entries stay in registers: copied
// whole between steps, never through memory entry by entry.
struct Matrix {
  float m[3][3];
};

int AxisOf(Channel channel) {
  switch (channel) {
    case Channel::kXPosition:
    case Channel::kXRotation:
      return 0;
    case Channel::kYPosition:
    case Channel::kYRotation:
      return 1;
    default:
      return 2;
  }
}

bool IsPosition(Channel channel) {
  return channel == Channel::kXPosition || channel == Channel::kYPosition ||
         channel == Channel::kZPosition;
}

// `a` * `b`, each entry a sum of three products in order.
Matrix Times(const Matrix& a, const Matrix& b) {
  const auto entry = [&a, &b](int i, int j) {
    return a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] +
           a.m[i][2] * b.m[2][j];
  };
  return {{{entry(0, 0), entry(0, 1), entry(0, 2)},
           {entry(1, 0), entry(1, 1), entry(1, 2)},
           {entry(2, 0), entry(2, 1), entry(2, 2)}}};
}

// The identity times `turn`, which is `turn` itself but for a zero's sign:
// each entry is the sum of the entry and two zeros, and every column of a
// turn holds a +0 or a 1, so a -0 comes out +0.
Matrix FromIdentity(const Matrix& turn) {
  const auto& t = turn.m;
  return {{{t[0][0] + 0.0f, t[0][1] + 0.0f, t[0][2] + 0.0f},
           {t[1][0] + 0.0f, t[1][1] + 0.0f, t[1][2] + 0.0f},
           {t[2][0] + 0.0f, t[2][1] + 0.0f, t[2][2] + 0.0f}}};
}

// The turn by `radians` about `axis` (0, 1, 2: X, Y, Z): the identity with
// the cosine on the two other axes' diagonal, the sine below it and minus
// the sine above it (counting the axes on from `axis`, cyclically).
Matrix Turn(int axis, float radians) {
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  switch (axis) {
    case 0:
      return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
    case 1:
      return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
    default:
      return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
  }
}

// The quaternion (w, x, y, z) of the rotation matrix `m`.
Quat QuaternionOf(const Matrix& matrix) {
  const auto& m = matrix.m;
  float w, x, y, z;
  const float trace = m[0][0] + m[1][1] + m[2][2];
  if (trace > 0) {
    const float s = std::sqrt(1 + trace) * 2.0f;
    x = (m[2][1] - m[1][2]) / s;
    y = (m[0][2] - m[2][0]) / s;
    z = (m[1][0] - m[0][1]) / s;
    w = 0.25f * s;
  } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
    const float s = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2.0f;
    x = 0.25f * s;
    y = (m[1][0] + m[0][1]) / s;
    z = (m[0][2] + m[2][0]) / s;
    w = (m[2][1] - m[1][2]) / s;
  } else if (m[1][1] > m[2][2]) {
    const float s = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2.0f;
    x = (m[1][0] + m[0][1]) / s;
    y = 0.25f * s;
    z = (m[2][1] + m[1][2]) / s;
    w = (m[0][2] - m[2][0]) / s;
  } else {
    const float s = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2.0f;
    x = (m[0][2] + m[2][0]) / s;
    y = (m[2][1] + m[1][2]) / s;
    z = 0.25f * s;
    w = (m[1][0] - m[0][1]) / s;
  }
  return {w, x, y, z};
}

float Radians(float degrees) { return degrees * kPi / 180.0f; }

}  // namespace

Result<std::vector<JointColumns>> ColumnsOf(const Header& header) {
  std::vector<JointColumns> joints;
  joints.reserve(header.joints.size());
  for (const int index : header.joints) {
    const HeaderNode& node = header.nodes[index];
    JointColumns joint;
    joint.first = node.firstColumn;
    joint.channels = node.channels;
    if (node.channels.size() == 6) {
      for (size_t c = 0; c < node.channels.size(); ++c) {
        if (IsPosition(node.channels[c])) {
          joint.position[AxisOf(node.channels[c])] =
              node.firstColumn + static_cast<int64_t>(c);
        }
      }
      for (int axis = 0; axis < 3; ++axis) {
        if (joint.position[axis] < 0) {
          return InvalidInput(
              "joint " + std::string("'") + node.name + "' (line " +
              std::to_string(node.line) +
              ") has six channels without all three of Xposition, "
              "Yposition and Zposition: kin reads position channels from "
              "a joint with six channels, three of them positions, and "
              "refuses six channels of any other kind");
        }
      }
    }
    joints.push_back(std::move(joint));
  }
  return joints;
}

bool IsUsableAngle(float degrees) { return std::isfinite(Radians(degrees)); }

Quat JointRotation(const Channel* channels, size_t count, const float* values) {
  Matrix m = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  bool turned = false;
  for (size_t c = 0; c < count; ++c) {
    if (IsPosition(channels[c])) continue;
    const Matrix turn = Turn(AxisOf(channels[c]), Radians(values[c]));
    m = turned ? Times(m, turn) : FromIdentity(turn);
    turned = true;
  }
  return QuaternionOf(m);
}

void KeysOfRow(const std::vector<JointColumns>& joints,
               const std::vector<Vec3>& offsets, const float* values,
               KeyRow* row) {
  row->positions.resize(joints.size());
  row->rotations.resize(joints.size());
  for (size_t j = 0; j < joints.size(); ++j) {
    const JointColumns& joint = joints[j];
    if (joint.position[0] >= 0) {
      row->positions[j] = {values[joint.position[0]], values[joint.position[1]],
                           values[joint.position[2]]};
    } else {
      row->positions[j] = offsets[j];
    }
    row->rotations[j] = JointRotation(
        joint.channels.data(), joint.channels.size(), values + joint.first);
  }
}

}  // namespace kin::host::bvh
