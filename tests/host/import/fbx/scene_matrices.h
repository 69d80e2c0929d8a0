// 4x4 matrices for the FBX scene tests, with math of the tests' own: a
// node's transform from its parts (at its properties' values, or at a
// clip's key times, where every curve's value is a key's), or from its
// rest position, rotation and scale. Nothing of the host's math is used.
#ifndef KIN_TESTS_HOST_IMPORT_FBX_SCENE_MATRICES_H_
#define KIN_TESTS_HOST_IMPORT_FBX_SCENE_MATRICES_H_

#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/source/source_scene.h"

namespace kin::host::fbx_test {

using M4 = std::array<std::array<double, 4>, 4>;

inline M4 Identity() {
  M4 m{};
  for (int i = 0; i < 4; ++i) m[i][i] = 1;
  return m;
}

inline M4 operator*(const M4& a, const M4& b) {
  M4 c{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      for (int k = 0; k < 4; ++k) c[i][j] += a[i][k] * b[k][j];
    }
  }
  return c;
}

inline M4 Translate(const Vec3& v, double sign = 1) {
  M4 m = Identity();
  m[0][3] = sign * v.x;
  m[1][3] = sign * v.y;
  m[2][3] = sign * v.z;
  return m;
}

inline M4 Scale(const Vec3& s) {
  M4 m = Identity();
  m[0][0] = s.x;
  m[1][1] = s.y;
  m[2][2] = s.z;
  return m;
}

inline M4 Turn(int axis, double degrees) {
  const double a = degrees * M_PI / 180;
  const int i = (axis + 1) % 3, j = (axis + 2) % 3;
  M4 m = Identity();
  m[i][i] = std::cos(a);
  m[i][j] = -std::sin(a);
  m[j][i] = std::sin(a);
  m[j][j] = std::cos(a);
  return m;
}

inline M4 Transposed(const M4& m) {
  M4 t = Identity();
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) t[i][j] = m[j][i];
  }
  return t;
}

// FBX RotationOrder 0..5 (XYZ, XZY, YZX, YXZ, ZXY, ZYX): the axes in the
// order they apply. EulerOrder lists the same orders in the same sequence.
inline M4 Euler(const Vec3& degrees, int fbxOrder) {
  static const int kOrderAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0},
                                       {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
  const double angle[3] = {degrees.x, degrees.y, degrees.z};
  M4 m = Identity();
  for (int axis : kOrderAxes[fbxOrder]) m = Turn(axis, angle[axis]) * m;
  return m;
}

// The product of `node`'s parts at `values` (one per property).
inline M4 FromParts(const SourceNode& node, const std::vector<Vec3>& values) {
  M4 m = Identity();
  for (const TransformPart& part : node.parts) {
    const Vec3 v = values.at(part.property);
    M4 factor = Identity();
    switch (part.kind) {
      case TransformPart::Kind::kTranslate:
        factor = Translate(v, part.inverse ? -1 : 1);
        break;
      case TransformPart::Kind::kRotate:
        factor = Euler(v, static_cast<int>(part.order));
        if (part.inverse) factor = Transposed(factor);
        break;
      case TransformPart::Kind::kScale:
        factor = part.inverse ? Scale({1 / v.x, 1 / v.y, 1 / v.z}) : Scale(v);
        break;
      default:
        throw std::logic_error(
            "an FBX node has translations, rotations and scales only");
    }
    m = m * factor;
  }
  return m;
}

// The product of `node`'s parts at their properties' own values.
inline M4 FromParts(const SourceNode& node) {
  std::vector<Vec3> values;
  for (const NodeProperty& property : node.properties) {
    values.push_back(property.value);
  }
  return FromParts(node, values);
}

// The node's rest position, rotation and scale as a matrix.
inline M4 FromRest(const SourceNode& node) {
  const Quat& q = node.rotation;
  M4 r = Identity();
  r[0][0] = 1 - 2 * (q.y * q.y + q.z * q.z);
  r[0][1] = 2 * (q.x * q.y - q.w * q.z);
  r[0][2] = 2 * (q.x * q.z + q.w * q.y);
  r[1][0] = 2 * (q.x * q.y + q.w * q.z);
  r[1][1] = 1 - 2 * (q.x * q.x + q.z * q.z);
  r[1][2] = 2 * (q.y * q.z - q.w * q.x);
  r[2][0] = 2 * (q.x * q.z - q.w * q.y);
  r[2][1] = 2 * (q.y * q.z + q.w * q.x);
  r[2][2] = 1 - 2 * (q.x * q.x + q.y * q.y);
  return Translate(node.position) * r * Scale(node.scale);
}

// A curve's value at `seconds` where the curve itself says it without
// drawing between keys: on a key, or before the first and after the last
// key of a curve that holds its end values; nothing elsewhere.
inline std::optional<double> ValueOnKeys(const ScalarCurve& curve,
                                         double seconds) {
  const auto& keys = curve.keys;
  if (seconds < keys.front().time - 1e-9) {
    if (curve.before.mode != Extrapolation::kConstant) return std::nullopt;
    return keys.front().value;
  }
  if (seconds > keys.back().time + 1e-9) {
    if (curve.after.mode != Extrapolation::kConstant) return std::nullopt;
    return keys.back().value;
  }
  for (const CurveKey& key : keys) {
    if (std::fabs(key.time - seconds) <= 1e-9) return key.value;
  }
  return std::nullopt;
}

// `node`'s local transform at `seconds` of `clip`, a clip of one layer,
// from its parts (or its rest transform when it has none); nothing when a
// curve cannot say its value there without drawing between keys.
inline std::optional<M4> LocalOnKeys(const SourceScene& scene,
                                     const SourceAnimation& clip, int node,
                                     double seconds) {
  const SourceNode& source = scene.nodes.at(node);
  if (source.parts.empty()) return FromRest(source);
  std::vector<Vec3> values;
  for (const NodeProperty& property : source.properties) {
    values.push_back(property.value);
  }
  for (const SourceChannel& channel : clip.channels) {
    if (channel.node != node) continue;
    for (const PropertyCurves& curves : channel.curves) {
      double v[3] = {curves.value.x, curves.value.y, curves.value.z};
      for (int i = 0; i < 3; ++i) {
        if (!curves.curves[i]) continue;
        const std::optional<double> at =
            ValueOnKeys(*curves.curves[i], seconds);
        if (!at) return std::nullopt;
        v[i] = *at;
      }
      values.at(curves.property) = {v[0], v[1], v[2]};
    }
  }
  return FromParts(source, values);
}

}  // namespace kin::host::fbx_test

#endif  // KIN_TESTS_HOST_IMPORT_FBX_SCENE_MATRICES_H_
