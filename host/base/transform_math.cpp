#include "host/base/transform_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kin::host {
namespace {

double Determinant(const double (&r)[3][3]) {
  return r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
         r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
         r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
}

// The unit quaternion of the rotation matrix `r`.
Quat FromRotationMatrix(const double (&r)[3][3]);

}  // namespace

bool Finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool Finite(const Quat& q) {
  return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) &&
         std::isfinite(q.z);
}

Vec3 Lerp(const Vec3& a, const Vec3& b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

Quat Normalized(const Quat& q) {
  const double length =
      std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  if (!(length > 1e-12) || !std::isfinite(length)) return Quat{};
  return {q.w / length, q.x / length, q.y / length, q.z / length};
}

Quat Slerp(const Quat& from, const Quat& to, double t) {
  return SlerpUnit(Normalized(from), Normalized(to), t);
}

Quat SlerpUnit(const Quat& a, const Quat& unitTo, double t) {
  Quat b = unitTo;
  double cosine = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
  if (cosine < 0) {
    cosine = -cosine;
    b = {-b.w, -b.x, -b.y, -b.z};
  }
  double wa = 1 - t;
  double wb = t;
  if (cosine < 0.9995) {
    const double angle = std::acos(cosine);
    const double sine = std::sin(angle);
    wa = std::sin((1 - t) * angle) / sine;
    wb = std::sin(t * angle) / sine;
  }
  return Normalized({wa * a.w + wb * b.w, wa * a.x + wb * b.x,
                     wa * a.y + wb * b.y, wa * a.z + wb * b.z});
}

Quat Multiply(const Quat& a, const Quat& b) {
  return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
          a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

Vec3 Rotate(const Quat& q, const Vec3& v) {
  const Quat p =
      Multiply(Multiply(q, {0, v.x, v.y, v.z}), {q.w, -q.x, -q.y, -q.z});
  return {p.x, p.y, p.z};
}

Affine FromTrs(const Vec3& position, const Quat& rotation, const Vec3& scale) {
  const Quat q = Normalized(rotation);
  const double xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const double xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  const double wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  const double r[3][3] = {{1 - 2 * (yy + zz), 2 * (xy - wz), 2 * (xz + wy)},
                          {2 * (xy + wz), 1 - 2 * (xx + zz), 2 * (yz - wx)},
                          {2 * (xz - wy), 2 * (yz + wx), 1 - 2 * (xx + yy)}};
  const double s[3] = {scale.x, scale.y, scale.z};
  Affine a;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) a.m[i][j] = r[i][j] * s[j];
  }
  a.t = position;
  return a;
}

Affine Compose(const Affine& a, const Affine& b) {
  Affine c;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      c.m[i][j] =
          a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    }
  }
  const double bt[3] = {b.t.x, b.t.y, b.t.z};
  const double at[3] = {a.t.x, a.t.y, a.t.z};
  double t[3];
  for (int i = 0; i < 3; ++i) {
    t[i] = a.m[i][0] * bt[0] + a.m[i][1] * bt[1] + a.m[i][2] * bt[2] + at[i];
  }
  c.t = {t[0], t[1], t[2]};
  return c;
}

void Decompose(const Affine& a, Vec3* position, Quat* rotation, Vec3* scale) {
  *position = a.t;
  double s[3];
  double r[3][3];
  for (int j = 0; j < 3; ++j) {
    s[j] = std::sqrt(a.m[0][j] * a.m[0][j] + a.m[1][j] * a.m[1][j] +
                     a.m[2][j] * a.m[2][j]);
    for (int i = 0; i < 3; ++i) r[i][j] = s[j] > 1e-12 ? a.m[i][j] / s[j] : 0;
  }
  const double determinant = Determinant(r);
  if (determinant < 0) {
    s[0] = -s[0];
    for (int i = 0; i < 3; ++i) r[i][0] = -r[i][0];
  }
  *scale = {s[0], s[1], s[2]};
  if (!(std::fabs(determinant) > 1e-9)) {
    *rotation = Quat{};
    return;
  }
  *rotation = FromRotationMatrix(r);
}

namespace {

Quat FromRotationMatrix(const double (&r)[3][3]) {
  // Shepperd's method: pick the largest diagonal term for stability.
  const double trace = r[0][0] + r[1][1] + r[2][2];
  Quat q;
  if (trace > 0) {
    const double k = 2 * std::sqrt(trace + 1);
    q = {k / 4, (r[2][1] - r[1][2]) / k, (r[0][2] - r[2][0]) / k,
         (r[1][0] - r[0][1]) / k};
  } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
    const double k = 2 * std::sqrt(1 + r[0][0] - r[1][1] - r[2][2]);
    q = {(r[2][1] - r[1][2]) / k, k / 4, (r[0][1] + r[1][0]) / k,
         (r[0][2] + r[2][0]) / k};
  } else if (r[1][1] > r[2][2]) {
    const double k = 2 * std::sqrt(1 + r[1][1] - r[0][0] - r[2][2]);
    q = {(r[0][2] - r[2][0]) / k, (r[0][1] + r[1][0]) / k, k / 4,
         (r[1][2] + r[2][1]) / k};
  } else {
    const double k = 2 * std::sqrt(1 + r[2][2] - r[0][0] - r[1][1]);
    q = {(r[1][0] - r[0][1]) / k, (r[0][2] + r[2][0]) / k,
         (r[1][2] + r[2][1]) / k, k / 4};
  }
  return Normalized(q);
}

}  // namespace

Quat RotationOf(const Affine& a, bool* mirrored) {
  double q[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) q[i][j] = a.m[i][j];
  }
  const double determinant = Determinant(q);
  if (mirrored != nullptr) *mirrored = determinant < 0;
  if (!(std::fabs(determinant) > 1e-300) || !std::isfinite(determinant)) {
    return Quat{};
  }
  if (determinant < 0) {
    for (auto& row : q) {
      for (double& value : row) value = -value;
    }
  }
  // Newton's iteration for the orthogonal polar factor: Q <- (Q + Q^-T) / 2.
  // It converges quadratically; a rotation is a fixed point.
  for (int step = 0; step < 64; ++step) {
    const double d = Determinant(q);
    if (!(std::fabs(d) > 1e-300)) return Quat{};
    // Q^-T is the cofactor matrix divided by the determinant.
    double next[3][3];
    double change = 0;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
        const double cofactor = q[i1][j1] * q[i2][j2] - q[i1][j2] * q[i2][j1];
        next[i][j] = 0.5 * (q[i][j] + cofactor / d);
        change = std::max(change, std::fabs(next[i][j] - q[i][j]));
      }
    }
    std::memcpy(q, next, sizeof q);
    if (change < 1e-15) break;
  }
  return FromRotationMatrix(q);
}

namespace {

using Matrix = double[3][3];

void Multiply(const Matrix& a, const Matrix& b, Matrix* out) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      (*out)[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    }
  }
}

// `m` times diag(f): its columns scaled.
void ScaleColumns(const Vec3& f, Matrix* m) {
  for (auto& row : *m) {
    row[0] *= f.x;
    row[1] *= f.y;
    row[2] *= f.z;
  }
}

bool HasZero(const Vec3& v) { return v.x == 0 || v.y == 0 || v.z == 0; }

// The rotation whose first column has the direction of `m`'s first, whose
// second lies in the plane of `m`'s first two, and whose third completes a
// right-handed frame. False when the first two columns are parallel or
// null.
bool GramSchmidt(const Matrix& m, Matrix* r) {
  double x[3] = {m[0][0], m[1][0], m[2][0]};
  double y[3] = {m[0][1], m[1][1], m[2][1]};
  const auto length = [](const double* v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  };
  const double lx = length(x);
  if (!(lx > 1e-300) || !std::isfinite(lx)) return false;
  for (double& c : x) c /= lx;
  const double along = x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
  for (int i = 0; i < 3; ++i) y[i] -= along * x[i];
  const double ly = length(y);
  if (!(ly > 1e-300) || !std::isfinite(ly)) return false;
  for (double& c : y) c /= ly;
  const double z[3] = {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2],
                       x[0] * y[1] - x[1] * y[0]};
  for (int i = 0; i < 3; ++i) {
    (*r)[i][0] = x[i];
    (*r)[i][1] = y[i];
    (*r)[i][2] = z[i];
  }
  return true;
}

Vec3 Reciprocal(const Vec3& v) {
  const auto r = [](double x) { return x == 0 ? 1.0 : 1 / x; };
  return {r(v.x), r(v.y), r(v.z)};
}

}  // namespace

Affine InheritedWorld(const Affine& parent, const Vec3& parentLocalScale,
                      const Affine& local, const Vec3& localScale,
                      ScaleInheritance inherit) {
  if (inherit == ScaleInheritance::kFull || HasZero(localScale)) {
    return Compose(parent, local);
  }
  // The parent's linear part as rotation R times scale (and shear) S, R
  // keeping the direction of the parent's X axis and the plane of its X and
  // Y axes (so that S is upper triangular), as FBX splits it.
  Matrix r, scale;
  if (!GramSchmidt(parent.m, &r)) return Compose(parent, local);
  Matrix rt;  // R^-1 = R^T
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) rt[i][j] = r[j][i];
  }
  Multiply(rt, parent.m, &scale);
  if (inherit == ScaleInheritance::kWithoutParentLocal) {
    ScaleColumns(Reciprocal(parentLocalScale), &scale);
  }
  // The node's own rotation: its linear part with its scale taken out.
  Matrix own;
  std::memcpy(own, local.m, sizeof own);
  ScaleColumns(Reciprocal(localScale), &own);
  Matrix turned, scaled;
  Multiply(r, own, &turned);
  Multiply(turned, scale, &scaled);
  ScaleColumns(localScale, &scaled);
  Affine world;
  std::memcpy(world.m, scaled, sizeof world.m);
  world.t = Compose(parent, local).t;
  return world;
}

Quat Conjugate(const Quat& q) { return {q.w, -q.x, -q.y, -q.z}; }

bool IsUnitScale(const Vec3& s, double tolerance) {
  return std::fabs(s.x - 1) <= tolerance && std::fabs(s.y - 1) <= tolerance &&
         std::fabs(s.z - 1) <= tolerance;
}

}  // namespace kin::host
