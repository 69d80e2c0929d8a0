// The small linear algebra of the tests' FBX reference, in double
// precision and with no code of the host: 3-vectors, quaternions, affine
// transforms acting on column vectors, Euler angles in FBX's six rotation
// orders, and the rotation of a transform with its scale removed.
//
// Euler angles are in degrees. A rotation order names the axes in the order
// they apply to a vector: XYZ (order 0) turns about X first, then Y, then Z,
// so its matrix is Rz · Ry · Rx. The orders are FBX's: 0 XYZ, 1 XZY, 2 YZX,
// 3 YXZ, 4 ZXY, 5 ZYX.
#ifndef KIN_TESTS_HOST_IMPORT_FBX_REFERENCE_FBX_MATH_H_
#define KIN_TESTS_HOST_IMPORT_FBX_REFERENCE_FBX_MATH_H_

#include <array>

namespace fbx_reference {

using Vec3 = std::array<double, 3>;

struct Quat {
  double x = 0, y = 0, z = 0, w = 1;
};

Quat operator*(const Quat& a, const Quat& b);  // b applies first
Quat Conjugate(const Quat& q);
Quat Normalized(const Quat& q);
// The spherical interpolation from `a` (s = 0) to `b` (s = 1) by the
// shorter arc.
Quat Slerp(const Quat& a, Quat b, double s);
Vec3 Rotate(const Quat& q, const Vec3& v);

// An affine transform: rows of [3x3 linear | translation].
struct Affine {
  double m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

Affine operator*(const Affine& a, const Affine& b);  // b applies first
Affine Translation(const Vec3& t);
Affine Scaling(const Vec3& s);
Affine RotationMatrix(const Quat& q);
Vec3 TranslationOf(const Affine& a);
Affine LinearPart(const Affine& a);  // `a` without its translation

// The rotation of Euler angles `degrees` (x, y, z) in rotation order
// `order` (0 to 5; any other value is taken as 0).
Quat EulerToQuat(const Vec3& degrees, int order);
// Euler angles in order `order` for the rotation `q` (the middle angle in
// [-90, 90]; where it is ±90 the last angle is 0).
Vec3 QuatToEuler(const Quat& q, int order);

// The rotation nearest to the linear part of `a` (its polar factor), after
// negating all three axes when `a` mirrors (negative determinant).
Quat RotationOf(const Affine& a);

// The rotation that turns X onto the direction of `a`'s X axis and Y into
// the plane of its X and Y axes (Gram-Schmidt in X, Y, Z order: the Q of
// the linear part's QR factorization, leaving an upper triangular scale and
// shear). RotationOf(a) where the X and Y axes are not independent.
Quat AxisRotationOf(const Affine& a);

}  // namespace fbx_reference

#endif  // KIN_TESTS_HOST_IMPORT_FBX_REFERENCE_FBX_MATH_H_
