// Node transforms made of parts: Euler rotations in each of the six orders
// against the product of axis rotations written out here, the way back to
// angles (gimbal lock included), inverse parts, a rotation about a pivot,
// and the parts of more than three numbers (axis and angle, matrix, look-at,
// skew) against the points they must move.
#include "host/source/transform_parts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pose_math.h"

namespace kin::host {
namespace {

using pose_math::Rotation;
using pose_math::Transform;
using pose_math::Translation;

Transform AboutX(double degrees) { return Rotation(1, 0, 0, degrees); }
Transform AboutY(double degrees) { return Rotation(0, 1, 0, degrees); }
Transform AboutZ(double degrees) { return Rotation(0, 0, 1, degrees); }

void ExpectSame(const Transform& expected, const Affine& actual, double tol,
                const std::string& where) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(expected.m[i][j], actual.m[i][j], tol)
          << where << ": element " << i << j;
    }
  }
  EXPECT_NEAR(expected.t[0], actual.t.x, tol) << where;
  EXPECT_NEAR(expected.t[1], actual.t.y, tol) << where;
  EXPECT_NEAR(expected.t[2], actual.t.z, tol) << where;
}

Affine RotationMatrix(const Quat& q) { return FromTrs({}, q, {1, 1, 1}); }

// The six orders, each with the product its name stands for: the first
// axis applies first, so it stands rightmost.
struct Order {
  EulerOrder order;
  const char* name;
  Transform (*matrix)(double x, double y, double z);
};
const Order kOrders[] = {
    {EulerOrder::kXyz, "xyz",
     [](double x, double y, double z) {
       return AboutZ(z) * AboutY(y) * AboutX(x);
     }},
    {EulerOrder::kXzy, "xzy",
     [](double x, double y, double z) {
       return AboutY(y) * AboutZ(z) * AboutX(x);
     }},
    {EulerOrder::kYzx, "yzx",
     [](double x, double y, double z) {
       return AboutX(x) * AboutZ(z) * AboutY(y);
     }},
    {EulerOrder::kYxz, "yxz",
     [](double x, double y, double z) {
       return AboutZ(z) * AboutX(x) * AboutY(y);
     }},
    {EulerOrder::kZxy, "zxy",
     [](double x, double y, double z) {
       return AboutY(y) * AboutX(x) * AboutZ(z);
     }},
    {EulerOrder::kZyx, "zyx",
     [](double x, double y, double z) {
       return AboutX(x) * AboutY(y) * AboutZ(z);
     }},
};

TEST(EulerRotation, EachOrderIsTheProductOfItsAxisTurns) {
  for (const Order& o : kOrders) {
    for (const Vec3& angles : {Vec3{30, -50, 70}, Vec3{-170, 10, 95}}) {
      ExpectSame(o.matrix(angles.x, angles.y, angles.z),
                 RotationMatrix(EulerToQuat(angles, o.order)), 1e-12, o.name);
    }
  }
}

TEST(EulerRotation, AnglesFromARotationGiveItBack) {
  // Angles in [-180, 180] beyond it, and the middle axis at +-90 degrees
  // (gimbal lock: only the rotation is kept, not the angles).
  const Vec3 cases[] = {{30, -50, 70}, {190, 20, -200}, {10, 90, 40},
                        {10, -90, 40}, {0, 0, 0},       {179, 1, -179}};
  for (const Order& o : kOrders) {
    for (const Vec3& angles : cases) {
      const Vec3 back = QuatToEuler(EulerToQuat(angles, o.order), o.order);
      for (double a : {back.x, back.y, back.z}) {
        EXPECT_LE(std::fabs(a), 180 + 1e-9) << o.name;
      }
      ExpectSame(o.matrix(angles.x, angles.y, angles.z),
                 RotationMatrix(EulerToQuat(back, o.order)), 1e-9,
                 std::string(o.name) + " from " + std::to_string(angles.x) +
                     ", " + std::to_string(angles.y) + ", " +
                     std::to_string(angles.z));
    }
  }
}

TransformPart Part(TransformPart::Kind kind, int property, bool inverse = false,
                   EulerOrder order = EulerOrder::kXyz) {
  TransformPart part;
  part.kind = kind;
  part.property = property;
  part.inverse = inverse;
  part.order = order;
  return part;
}

constexpr TransformPart::Kind kTranslate = TransformPart::Kind::kTranslate;
constexpr TransformPart::Kind kRotate = TransformPart::Kind::kRotate;
constexpr TransformPart::Kind kScale = TransformPart::Kind::kScale;

TEST(TransformParts, InversePartsUndoTheirParts) {
  const std::vector<Vec3> values = {{1, -2, 3}, {20, 35, -60}, {2, 4, 0.5}};
  for (TransformPart::Kind kind : {kTranslate, kRotate, kScale}) {
    const int property = kind == kTranslate ? 0 : kind == kRotate ? 1 : 2;
    const Affine product =
        PartsTransform({Part(kind, property, false, EulerOrder::kZxy),
                        Part(kind, property, true, EulerOrder::kZxy)},
                       values);
    ExpectSame(Transform{}, product, 1e-12,
               "kind " + std::to_string(static_cast<int>(kind)));
  }
  // A scale by 0 has no inverse: it stays 0 rather than infinite.
  const Vec3 scale{0, 2, 1};
  const Affine zero = PartTransform(Part(kScale, 0, true), &scale);
  EXPECT_EQ(0, zero.m[0][0]);
  EXPECT_EQ(0.5, zero.m[1][1]);
}

TEST(TransformParts, TheFirstPartIsOutermost) {
  // T * R * S: a point is scaled, then turned, then moved.
  const std::vector<Vec3> values = {{5, 0, 0}, {0, 0, 90}, {2, 1, 1}};
  const Affine a = PartsTransform(
      {Part(kTranslate, 0), Part(kRotate, 1), Part(kScale, 2)}, values);
  Transform scale;
  scale.m[0][0] = 2;
  ExpectSame(Translation(5, 0, 0) * AboutZ(90) * scale, a, 1e-12, "T R S");
}

TEST(TransformParts, ARotationAboutAPivotKeepsThePivotInPlace) {
  // The FBX shape: T * Rp * R * Rp^-1, turning about the pivot p.
  const Vec3 pivot{2, 1, 0};
  const std::vector<Vec3> values = {{10, 0, 0}, pivot, {0, 0, 90}};
  const Affine a = PartsTransform({Part(kTranslate, 0), Part(kTranslate, 1),
                                   Part(kRotate, 2), Part(kTranslate, 1, true)},
                                  values);
  const auto apply = [&](const Vec3& p) {
    return Vec3{a.m[0][0] * p.x + a.m[0][1] * p.y + a.m[0][2] * p.z + a.t.x,
                a.m[1][0] * p.x + a.m[1][1] * p.y + a.m[1][2] * p.z + a.t.y,
                a.m[2][0] * p.x + a.m[2][1] * p.y + a.m[2][2] * p.z + a.t.z};
  };
  const Vec3 onPivot = apply(pivot);  // stays, then moves by T
  EXPECT_NEAR(12, onPivot.x, 1e-12);
  EXPECT_NEAR(1, onPivot.y, 1e-12);
  const Vec3 beside = apply({3, 1, 0});  // one unit along x from the pivot
  EXPECT_NEAR(12, beside.x, 1e-12);      // turned to one unit along y
  EXPECT_NEAR(2, beside.y, 1e-12);
}

TEST(TransformParts, APartNamingNoPropertyIsLeftOut) {
  const Affine a = PartsTransform(
      {Part(kTranslate, 0), Part(kScale, 5), Part(kRotate, -1)}, {{1, 2, 3}});
  ExpectSame(Translation(1, 2, 3), a, 0, "translation only");
}

// The parts of more than three numbers, each against what it must do to
// points, worked out by hand: a quarter turn about a tilted axis, a matrix
// read column by column, a camera's look-at, a shear of 45 degrees.
Vec3 Apply(const Affine& a, const Vec3& p) {
  return {a.m[0][0] * p.x + a.m[0][1] * p.y + a.m[0][2] * p.z + a.t.x,
          a.m[1][0] * p.x + a.m[1][1] * p.y + a.m[1][2] * p.z + a.t.y,
          a.m[2][0] * p.x + a.m[2][1] * p.y + a.m[2][2] * p.z + a.t.z};
}

void ExpectPoint(const Vec3& expected, const Vec3& actual,
                 const std::string& where) {
  EXPECT_NEAR(expected.x, actual.x, 1e-12) << where;
  EXPECT_NEAR(expected.y, actual.y, 1e-12) << where;
  EXPECT_NEAR(expected.z, actual.z, 1e-12) << where;
}

TEST(TransformParts, PartsOfMoreThanThreeNumbersMovePointsAsTheyShould) {
  constexpr auto kAxisAngle = TransformPart::Kind::kAxisAngle;
  constexpr auto kMatrix = TransformPart::Kind::kMatrix;
  constexpr auto kLookAt = TransformPart::Kind::kLookAt;
  constexpr auto kSkew = TransformPart::Kind::kSkew;
  const double r = std::sqrt(0.5);
  struct Case {
    const char* what;
    TransformPart::Kind kind;
    std::vector<Vec3> values;
    Vec3 point, expected;
  } cases[] = {
      // 90 degrees about +Z (given unnormalised): +X goes to +Y.
      {"axis-angle", kAxisAngle, {{0, 0, 3}, {90, 0, 0}}, {1, 0, 0}, {0, 1, 0}},
      // 120 degrees about (1, 1, 1) cycles the axes: +X to +Y.
      {"axis-angle, diagonal",
       kAxisAngle,
       {{1, 1, 1}, {120, 0, 0}},
       {1, 0, 0},
       {0, 1, 0}},
      // Columns (0, 1, 0), (-1, 0, 0), (0, 0, 2) and translation (5, 6, 7):
      // +X goes to +Y, then moves.
      {"matrix",
       kMatrix,
       {{0, 1, 0}, {-1, 0, 0}, {0, 0, 2}, {5, 6, 7}},
       {1, 0, 1},
       {5, 7, 9}},
      // An eye at (0, 0, 10) looking at the origin with +Y up is a
      // translation: its -Z points at the target.
      {"look-at, straight",
       kLookAt,
       {{0, 0, 10}, {0, 0, 0}, {0, 1, 0}},
       {0, 0, -10},
       {0, 0, 0}},
      // An eye at (5, 0, 0) looking at the origin: its -Z is world -X, its
      // +X is world -Z.
      {"look-at, turned",
       kLookAt,
       {{5, 0, 0}, {0, 0, 0}, {0, 1, 0}},
       {1, 0, -1},
       {4, 0, -1}},
      // 45 degrees with the rotation axis +Y and the translation axis +X:
      // +Y leans 45 degrees towards +X, so (0, 1, 0) goes to (1, 1, 0).
      {"skew", kSkew, {{45, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {0, 1, 0}, {1, 1, 0}},
      // Points along the translation axis stay put.
      {"skew, along",
       kSkew,
       {{45, 0, 0}, {0, 1, 0}, {1, 0, 0}},
       {3, 0, 0},
       {3, 0, 0}},
      // A rotation axis already at 45 degrees to the translation axis,
      // turned by 15 more: (r, r, 0) goes to (cos 30, ...) scaled so its
      // height stays r.
      {"skew, leaning",
       kSkew,
       {{15, 0, 0}, {r, r, 0}, {0, 1, 0}},
       {r, r, 0},
       {r, r * std::tan(M_PI / 3), 0}},
  };
  for (const Case& c : cases) {
    const TransformPart part = Part(c.kind, 0);
    ASSERT_EQ(static_cast<int>(c.values.size()), PartPropertyCount(c.kind))
        << c.what;
    ExpectPoint(c.expected, Apply(PartsTransform({part}, c.values), c.point),
                c.what);
    // Its inverse takes the point back.
    ExpectPoint(
        c.point,
        Apply(PartsTransform({Part(c.kind, 0, true)}, c.values), c.expected),
        std::string(c.what) + ", inverse");
  }
  // Too few properties for the part: it is left out.
  const Affine missing =
      PartsTransform({Part(kMatrix, 0)}, {{0, 1, 0}, {-1, 0, 0}, {0, 0, 2}});
  ExpectSame(Transform{}, missing, 0, "a matrix without its translation");
}

}  // namespace
}  // namespace kin::host
