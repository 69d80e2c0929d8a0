#include "host/base/axes.h"

#include <cmath>
#include <cstdio>

namespace kin::host {
namespace {

// The unit vector of `a`.
void Unit(const SignedAxis& a, double out[3]) {
  out[0] = out[1] = out[2] = 0;
  out[a.axis] = a.sign;
}

}  // namespace

Axes YUpRightHanded() { return {{0, 1}, {1, 1}, {2, 1}}; }
Axes ZUpRightHanded() { return {{0, 1}, {2, 1}, {1, -1}}; }
Axes YUpLeftHanded() { return {{0, 1}, {1, 1}, {2, -1}}; }
Axes ZUpLeftHanded() { return {{0, 1}, {2, 1}, {1, 1}}; }

Axes AxesOf(int upAxis, bool rightHanded) {
  if (upAxis == 2) return rightHanded ? ZUpRightHanded() : ZUpLeftHanded();
  return rightHanded ? YUpRightHanded() : YUpLeftHanded();
}

Axes RightHandedWithUp(const SignedAxis& up) {
  const int s = up.sign;
  switch (up.axis) {
    case 0:  // a quarter turn about Z: +Y to sX, +X to -sY
      return {{1, -s}, {0, s}, {2, 1}};
    case 2:  // a quarter turn about X: +Y to sZ, +Z to -sY
      return {{0, 1}, {2, s}, {1, -s}};
    default:  // +Y as it is, or half a turn about X
      return {{0, 1}, {1, s}, {2, s}};
  }
}

std::string AxisText(const SignedAxis& a) {
  return std::string(a.sign < 0 ? "-" : "+") + static_cast<char>('X' + a.axis);
}

bool IsValid(const Axes& axes) {
  const int a = axes.right.axis, b = axes.up.axis, c = axes.front.axis;
  const auto ok = [](const SignedAxis& s) {
    return s.axis >= 0 && s.axis < 3 && (s.sign == 1 || s.sign == -1);
  };
  return ok(axes.right) && ok(axes.up) && ok(axes.front) && a != b && b != c &&
         a != c;
}

bool IsRightHanded(const Axes& axes) {
  double r[3], u[3], f[3];
  Unit(axes.right, r);
  Unit(axes.up, u);
  Unit(axes.front, f);
  // right x up = front in a right-handed frame.
  const double cross[3] = {r[1] * u[2] - r[2] * u[1], r[2] * u[0] - r[0] * u[2],
                           r[0] * u[1] - r[1] * u[0]};
  return cross[0] * f[0] + cross[1] * f[1] + cross[2] * f[2] > 0;
}

std::string Describe(const Axes& axes) {
  if (axes.right.axis == 0 && axes.right.sign == 1 && axes.up.sign == 1 &&
      (axes.up.axis == 1 || axes.up.axis == 2)) {
    return AxisText(axes.up) + " up, " +
           (IsRightHanded(axes) ? "right-handed" : "left-handed");
  }
  return "right " + AxisText(axes.right) + ", up " + AxisText(axes.up) +
         ", front " + AxisText(axes.front) + " (" +
         (IsRightHanded(axes) ? "right-handed" : "left-handed") + ")";
}

BasisChange::BasisChange(const Axes& from, const Axes& to, double scale)
    : scale_(scale) {
  // C = [right up front]_to * [right up front]_from^T: a vector's
  // components along the source's right, up and front become the same
  // components along the target's.
  double f[3][3], t[3][3];  // columns: right, up, front
  const SignedAxis* fromAxes[3] = {&from.right, &from.up, &from.front};
  const SignedAxis* toAxes[3] = {&to.right, &to.up, &to.front};
  for (int k = 0; k < 3; ++k) {
    double column[3];
    Unit(*fromAxes[k], column);
    for (int i = 0; i < 3; ++i) f[i][k] = column[i];
    Unit(*toAxes[k], column);
    for (int i = 0; i < 3; ++i) t[i][k] = column[i];
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      m_[i][j] = t[i][0] * f[j][0] + t[i][1] * f[j][1] + t[i][2] * f[j][2];
    }
  }
  determinant_ = m_[0][0] * (m_[1][1] * m_[2][2] - m_[1][2] * m_[2][1]) -
                 m_[0][1] * (m_[1][0] * m_[2][2] - m_[1][2] * m_[2][0]) +
                 m_[0][2] * (m_[1][0] * m_[2][1] - m_[1][1] * m_[2][0]);
}

bool BasisChange::IsIdentity() const {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (m_[i][j] != (i == j ? 1 : 0)) return false;
    }
  }
  return scale_ == 1;
}

Vec3 BasisChange::Position(const Vec3& p) const {
  const double v[3] = {p.x, p.y, p.z};
  double out[3];
  for (int i = 0; i < 3; ++i) {
    out[i] = scale_ * (m_[i][0] * v[0] + m_[i][1] * v[1] + m_[i][2] * v[2]);
  }
  return {out[0], out[1], out[2]};
}

Quat BasisChange::Rotation(const Quat& q) const {
  // C R C^T turns about C times the axis, by the same angle; a mirror
  // (determinant -1) also turns the other way, so the axis is negated.
  const double v[3] = {q.x, q.y, q.z};
  double out[3];
  for (int i = 0; i < 3; ++i) {
    out[i] =
        determinant_ * (m_[i][0] * v[0] + m_[i][1] * v[1] + m_[i][2] * v[2]);
  }
  return {q.w, out[0], out[1], out[2]};
}

Result<double> ParseUnit(const std::string& name) {
  if (name == "m") return 1.0;
  if (name == "cm") return 0.01;
  if (name == "mm") return 0.001;
  if (name == "in") return 0.0254;
  if (name == "ft") return 0.3048;
  return UsageError("'" + name +
                    "' is not a unit: expected m, cm, mm, in or ft");
}

std::string DescribeUnit(double metres) {
  for (const char* name : {"m", "cm", "mm", "in", "ft"}) {
    if (std::fabs(ParseUnit(name).value() - metres) <= 1e-12 * metres) {
      return name;
    }
  }
  char text[32];
  std::snprintf(text, sizeof text, "%g m", metres);
  return text;
}

}  // namespace kin::host
