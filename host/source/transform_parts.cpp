#include "host/source/transform_parts.h"

#include <algorithm>
#include <cmath>

namespace kin::host {
namespace {

// The axes of `order` in the order they apply: first, second, third.
struct Axes {
  int first, second, third;
};
Axes AxesOf(EulerOrder order) {
  switch (order) {
    case EulerOrder::kXzy:
      return {0, 2, 1};
    case EulerOrder::kYzx:
      return {1, 2, 0};
    case EulerOrder::kYxz:
      return {1, 0, 2};
    case EulerOrder::kZxy:
      return {2, 0, 1};
    case EulerOrder::kZyx:
      return {2, 1, 0};
    case EulerOrder::kXyz:
    default:
      return {0, 1, 2};
  }
}

// A turn by `degrees` about axis `axis` (0, 1, 2).
Quat AxisTurn(int axis, double degrees) {
  const double half = degrees * M_PI / 360;
  const double s = std::sin(half);
  Quat q{std::cos(half), 0, 0, 0};
  (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = s;
  return q;
}

double Component(const Vec3& v, int axis) {
  return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

double Degrees(double radians) { return radians * 180 / M_PI; }

double Dot(const Vec3& a, const Vec3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 Scaled(const Vec3& v, double s) { return {v.x * s, v.y * s, v.z * s}; }

Vec3 Minus(const Vec3& a, const Vec3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// `v` at unit length; false (and `v` as it is) when it has no direction.
bool Normalize(Vec3* v) {
  const double length = std::sqrt(Dot(*v, *v));
  if (!(length > 0) || !std::isfinite(length)) return false;
  *v = Scaled(*v, 1 / length);
  return true;
}

// A right-handed turn of `degrees` about `axis`.
Affine AxisAngle(Vec3 axis, double degrees) {
  if (!Normalize(&axis) || !std::isfinite(degrees)) return {};
  const double half = degrees * M_PI / 360;
  const double s = std::sin(half);
  return FromTrs({}, {std::cos(half), axis.x * s, axis.y * s, axis.z * s},
                 {1, 1, 1});
}

// An eye at `eye` looking at `target` with `up` up: it looks down its own
// -Z, with +Y up and +X to the right, as a camera does.
Affine LookAt(const Vec3& eye, const Vec3& target, const Vec3& up) {
  Vec3 back = Minus(eye, target);  // +Z
  Vec3 right = Cross(up, back);    // +X
  if (!Normalize(&back) || !Normalize(&right)) return {};
  const Vec3 upward = Cross(back, right);  // +Y
  Affine a;
  const Vec3 columns[3] = {right, upward, back};
  for (int column = 0; column < 3; ++column) {
    for (int row = 0; row < 3; ++row) {
      a.m[row][column] = Component(columns[column], row);
    }
  }
  a.t = eye;
  return a;
}

// A shear that moves points along `translationAxis` in proportion to how
// far they lie across it, by as much as turns `rotationAxis` by `degrees`
// towards `translationAxis` in the plane of the two.
Affine Skew(double degrees, Vec3 rotationAxis, Vec3 translationAxis) {
  if (!Normalize(&translationAxis) || !Normalize(&rotationAxis) ||
      !std::isfinite(degrees)) {
    return {};
  }
  // The unit vector across the translation axis in the plane of the two.
  const double along = Dot(rotationAxis, translationAxis);
  Vec3 across = Minus(rotationAxis, Scaled(translationAxis, along));
  if (!Normalize(&across)) return {};
  const double acrossLength = Dot(rotationAxis, across);
  const double angle = std::atan2(along, acrossLength) + degrees * M_PI / 180;
  if (!(std::fabs(angle) < M_PI / 2)) return {};
  const double shear = std::tan(angle) - along / acrossLength;
  Affine a;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      a.m[row][column] +=
          shear * Component(translationAxis, row) * Component(across, column);
    }
  }
  return a;
}

// The inverse of `a`; the identity when it is singular.
Affine Inverse(const Affine& a) {
  const auto& m = a.m;
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (!(std::fabs(det) > 0) || !std::isfinite(det)) return {};
  Affine inverse;
  auto& r = inverse.m;
  r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
  r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
  r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
  r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
  r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
  r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
  const Vec3& t = a.t;
  for (int row = 0; row < 3; ++row) {
    const double* c = r[row];
    const double moved = c[0] * t.x + c[1] * t.y + c[2] * t.z;
    (row == 0 ? inverse.t.x : row == 1 ? inverse.t.y : inverse.t.z) = -moved;
  }
  return inverse;
}

}  // namespace

Quat EulerToQuat(const Vec3& degrees, EulerOrder order) {
  const Axes axes = AxesOf(order);
  const Quat first = AxisTurn(axes.first, Component(degrees, axes.first));
  const Quat second = AxisTurn(axes.second, Component(degrees, axes.second));
  const Quat third = AxisTurn(axes.third, Component(degrees, axes.third));
  return Multiply(third, Multiply(second, first));
}

Vec3 QuatToEuler(const Quat& rotation, EulerOrder order) {
  const Affine matrix = FromTrs({}, rotation, {1, 1, 1});
  const auto& r = matrix.m;
  const Axes axes = AxesOf(order);
  const int i = axes.first, j = axes.second, k = axes.third;
  // R = R_k(c) R_j(b) R_i(a); the sign is that of the permutation (i j k).
  const double sign = (j == (i + 1) % 3) ? 1 : -1;
  const double sine = std::clamp(-sign * r[k][i], -1.0, 1.0);
  double a, b, c;
  if (std::fabs(sine) < 1 - 1e-12) {
    b = std::asin(sine);
    a = std::atan2(sign * r[k][j], r[k][k]);
    c = std::atan2(sign * r[j][i], r[i][i]);
  } else {
    // Gimbal lock: only a + c (or a - c) is defined; c is taken as 0.
    b = std::copysign(M_PI / 2, sine);
    a = std::atan2(-sign * r[j][k], r[j][j]);
    c = 0;
  }
  double out[3] = {0, 0, 0};
  out[i] = Degrees(a);
  out[j] = Degrees(b);
  out[k] = Degrees(c);
  for (double& angle : out) {
    if (std::isnan(angle)) angle = 0;
  }
  return {out[0], out[1], out[2]};
}

int PartPropertyCount(TransformPart::Kind kind) {
  switch (kind) {
    case TransformPart::Kind::kAxisAngle:
      return 2;
    case TransformPart::Kind::kMatrix:
      return 4;
    case TransformPart::Kind::kLookAt:
    case TransformPart::Kind::kSkew:
      return 3;
    case TransformPart::Kind::kTranslate:
    case TransformPart::Kind::kRotate:
    case TransformPart::Kind::kScale:
    default:
      return 1;
  }
}

Affine PartTransform(const TransformPart& part, const Vec3* values) {
  const Vec3& value = values[0];
  Affine a;
  switch (part.kind) {
    case TransformPart::Kind::kTranslate:
      a.t = part.inverse ? Vec3{-value.x, -value.y, -value.z} : value;
      return a;
    case TransformPart::Kind::kRotate: {
      const Quat q = EulerToQuat(value, part.order);
      return FromTrs({}, part.inverse ? Conjugate(q) : q, {1, 1, 1});
    }
    case TransformPart::Kind::kScale: {
      const auto factor = [&](double s) {
        if (!part.inverse) return s;
        return s == 0 ? 0.0 : 1 / s;
      };
      a.m[0][0] = factor(value.x);
      a.m[1][1] = factor(value.y);
      a.m[2][2] = factor(value.z);
      return a;
    }
    case TransformPart::Kind::kAxisAngle:
      a = AxisAngle(values[0], values[1].x);
      break;
    case TransformPart::Kind::kMatrix:
      for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
          a.m[row][column] = Component(values[column], row);
        }
      }
      a.t = values[3];
      break;
    case TransformPart::Kind::kLookAt:
      a = LookAt(values[0], values[1], values[2]);
      break;
    case TransformPart::Kind::kSkew:
      a = Skew(values[0].x, values[1], values[2]);
      break;
  }
  return part.inverse ? Inverse(a) : a;
}

Affine PartsTransform(const std::vector<TransformPart>& parts,
                      const std::vector<Vec3>& properties) {
  Affine product;
  const int count = static_cast<int>(properties.size());
  for (const TransformPart& part : parts) {
    if (part.property < 0 ||
        part.property > count - PartPropertyCount(part.kind)) {
      continue;
    }
    product = Compose(product,
                      PartTransform(part, properties.data() + part.property));
  }
  return product;
}

}  // namespace kin::host
