#include "fbx_math.h"

#include <algorithm>
#include <cmath>

namespace fbx_reference {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The axes of each rotation order, in the order they apply.
const int kOrderAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0},
                              {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};

const int* OrderAxes(int order) {
  return kOrderAxes[order >= 0 && order < 6 ? order : 0];
}

using Matrix3 = std::array<std::array<double, 3>, 3>;

Matrix3 LinearOf(const Affine& a) {
  Matrix3 m;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i][j] = a.m[i][j];
  }
  return m;
}

Quat QuatOfRotationMatrix(const Matrix3& r) {
  // The largest of the four squared components decides the division.
  const double trace = r[0][0] + r[1][1] + r[2][2];
  Quat q;
  if (trace > r[0][0] && trace > r[1][1] && trace > r[2][2]) {
    const double s = 2 * std::sqrt(1 + trace);
    q.w = s / 4;
    q.x = (r[2][1] - r[1][2]) / s;
    q.y = (r[0][2] - r[2][0]) / s;
    q.z = (r[1][0] - r[0][1]) / s;
  } else if (r[0][0] >= r[1][1] && r[0][0] >= r[2][2]) {
    const double s = 2 * std::sqrt(1 + r[0][0] - r[1][1] - r[2][2]);
    q.x = s / 4;
    q.w = (r[2][1] - r[1][2]) / s;
    q.y = (r[0][1] + r[1][0]) / s;
    q.z = (r[0][2] + r[2][0]) / s;
  } else if (r[1][1] >= r[2][2]) {
    const double s = 2 * std::sqrt(1 + r[1][1] - r[0][0] - r[2][2]);
    q.y = s / 4;
    q.w = (r[0][2] - r[2][0]) / s;
    q.x = (r[0][1] + r[1][0]) / s;
    q.z = (r[1][2] + r[2][1]) / s;
  } else {
    const double s = 2 * std::sqrt(1 + r[2][2] - r[0][0] - r[1][1]);
    q.z = s / 4;
    q.w = (r[1][0] - r[0][1]) / s;
    q.x = (r[0][2] + r[2][0]) / s;
    q.y = (r[1][2] + r[2][1]) / s;
  }
  return Normalized(q);
}

double Determinant(const Matrix3& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// The inverse transpose of `m` (cofactors over the determinant).
Matrix3 InverseTranspose(const Matrix3& m) {
  const double det = Determinant(m);
  Matrix3 c;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      c[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / det;
    }
  }
  return c;
}

}  // namespace

Quat operator*(const Quat& a, const Quat& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
          a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Quat Conjugate(const Quat& q) { return {-q.x, -q.y, -q.z, q.w}; }

Quat Normalized(const Quat& q) {
  const double length =
      std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return {q.x / length, q.y / length, q.z / length, q.w / length};
}

Quat Slerp(const Quat& a, Quat b, double s) {
  double dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  if (dot < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    dot = -dot;
  }
  double wa = 1 - s, wb = s;
  if (dot < 1 - 1e-12) {
    const double angle = std::acos(std::min(dot, 1.0));
    wa = std::sin((1 - s) * angle) / std::sin(angle);
    wb = std::sin(s * angle) / std::sin(angle);
  }
  return Normalized({wa * a.x + wb * b.x, wa * a.y + wb * b.y,
                     wa * a.z + wb * b.z, wa * a.w + wb * b.w});
}

Vec3 Rotate(const Quat& q, const Vec3& v) {
  const Quat p = q * Quat{v[0], v[1], v[2], 0} * Conjugate(q);
  return {p.x, p.y, p.z};
}

Affine operator*(const Affine& a, const Affine& b) {
  Affine c;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      c.m[i][j] = j == 3 ? a.m[i][3] : 0;
      for (int k = 0; k < 3; ++k) c.m[i][j] += a.m[i][k] * b.m[k][j];
    }
  }
  return c;
}

Affine Translation(const Vec3& t) {
  Affine a;
  for (int i = 0; i < 3; ++i) a.m[i][3] = t[i];
  return a;
}

Affine Scaling(const Vec3& s) {
  Affine a;
  for (int i = 0; i < 3; ++i) a.m[i][i] = s[i];
  return a;
}

Affine RotationMatrix(const Quat& unnormalized) {
  const Quat q = Normalized(unnormalized);
  const double x = q.x, y = q.y, z = q.z, w = q.w;
  Affine a;
  a.m[0][0] = 1 - 2 * (y * y + z * z);
  a.m[0][1] = 2 * (x * y - z * w);
  a.m[0][2] = 2 * (x * z + y * w);
  a.m[1][0] = 2 * (x * y + z * w);
  a.m[1][1] = 1 - 2 * (x * x + z * z);
  a.m[1][2] = 2 * (y * z - x * w);
  a.m[2][0] = 2 * (x * z - y * w);
  a.m[2][1] = 2 * (y * z + x * w);
  a.m[2][2] = 1 - 2 * (x * x + y * y);
  return a;
}

Vec3 TranslationOf(const Affine& a) {
  return {a.m[0][3], a.m[1][3], a.m[2][3]};
}

Affine LinearPart(const Affine& a) {
  Affine linear = a;
  for (int i = 0; i < 3; ++i) linear.m[i][3] = 0;
  return linear;
}

Quat EulerToQuat(const Vec3& degrees, int order) {
  Quat q;
  for (int i = 0; i < 3; ++i) {
    const int axis = OrderAxes(order)[i];
    const double half = degrees[axis] * kPi / 360;
    Quat turn{0, 0, 0, std::cos(half)};
    (axis == 0 ? turn.x : axis == 1 ? turn.y : turn.z) = std::sin(half);
    q = turn * q;  // each later axis applies after the ones before
  }
  return q;
}

Vec3 QuatToEuler(const Quat& q, int order) {
  // Relabel the axes so that the order reads as XYZ: P maps axis a[n] to n.
  // Conjugating by P keeps each turn's angle when P keeps handedness and
  // negates it when P mirrors; the angles are then read as for XYZ, where
  // the matrix is Rz(c) · Ry(b) · Rx(a).
  const int* a = OrderAxes(order);
  const Matrix3 r = LinearOf(RotationMatrix(q));
  Matrix3 p;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) p[i][j] = r[a[i]][a[j]];
  }
  const bool even = (a[1] == (a[0] + 1) % 3);
  const double sign = even ? 1 : -1;
  const double sinB = std::clamp(-p[2][0], -1.0, 1.0);
  double x, y, z;
  y = std::asin(sinB);
  if (std::fabs(sinB) < 1 - 1e-12) {
    x = std::atan2(p[2][1], p[2][2]);
    z = std::atan2(p[1][0], p[0][0]);
  } else {
    x = std::atan2(-p[1][2], p[1][1]);
    z = 0;
  }
  Vec3 out;
  out[a[0]] = sign * x * 180 / kPi;
  out[a[1]] = sign * y * 180 / kPi;
  out[a[2]] = sign * z * 180 / kPi;
  return out;
}

Quat RotationOf(const Affine& a) {
  Matrix3 m = LinearOf(a);
  if (Determinant(m) < 0) {
    for (auto& row : m) {
      for (double& v : row) v = -v;
    }
  }
  // The polar factor by Newton's iteration R <- (R + R^-T) / 2, which
  // converges to the nearest rotation for any invertible matrix.
  for (int i = 0; i < 100; ++i) {
    const Matrix3 it = InverseTranspose(m);
    double change = 0;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        const double next = 0.5 * (m[r][c] + it[r][c]);
        change = std::max(change, std::fabs(next - m[r][c]));
        m[r][c] = next;
      }
    }
    if (change < 1e-15) break;
  }
  return QuatOfRotationMatrix(m);
}

Quat AxisRotationOf(const Affine& a) {
  const Matrix3 m = LinearOf(a);
  Vec3 x{m[0][0], m[1][0], m[2][0]}, y{m[0][1], m[1][1], m[2][1]};
  const auto dot = [](const Vec3& u, const Vec3& v) {
    return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
  };
  const double xLength = std::sqrt(dot(x, x));
  if (!(xLength > 0)) return RotationOf(a);
  for (double& c : x) c /= xLength;
  const double yBefore = std::sqrt(dot(y, y));
  const double along = dot(y, x);
  for (int i = 0; i < 3; ++i) y[i] -= along * x[i];
  const double yLength = std::sqrt(dot(y, y));
  if (!(yLength > 1e-12 * yBefore)) return RotationOf(a);
  for (double& c : y) c /= yLength;
  const Vec3 z{x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2],
               x[0] * y[1] - x[1] * y[0]};
  Matrix3 r;
  for (int i = 0; i < 3; ++i) {
    r[i][0] = x[i];
    r[i][1] = y[i];
    r[i][2] = z[i];
  }
  return QuatOfRotationMatrix(r);
}

}  // namespace fbx_reference
