// The reference's node transforms: pivots, offsets, pre- and post-rotation,
// the six rotation orders, RotationActive, the geometric transform and the
// three inherit types, each against a result worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "reference_test_support.h"

namespace fbx_reference_test {
namespace {

using fbx_test_file::CurveNodeSpec;
using fbx_test_file::Linear;

// One model, "Node", with the given properties, and its rotation animated
// (held at `rotation`) so that it is a bone; a child "Tip" one unit along
// its X, animated to its rest, shows where the node's X axis points.
SceneSpec Node(const std::map<std::string, fbx_test_file::Vec3>& vectors,
               const std::map<std::string, double>& numbers,
               fbx_test_file::Vec3 rotation) {
  SceneSpec scene;
  ModelSpec node{"Node"};
  node.vectors = vectors;
  node.numbers = numbers;
  scene.models.push_back(node);
  ModelSpec tip{"Tip", 0};
  tip.vectors["Lcl Translation"] = {1, 0, 0};
  scene.models.push_back(tip);
  LayerSpec layer;
  CurveNodeSpec r;
  r.property = "Lcl Rotation";
  CurveNodeSpec t;
  t.model = 1;
  for (int a = 0; a < 3; ++a) {
    r.curves[a] = CurveSpec{{Linear(0, rotation[a])}};
    t.curves[a] = CurveSpec{{Linear(0, a == 0 ? 1 : 0)}};
  }
  layer.nodes = {r, t};
  scene.stacks.push_back({"Take", 0, Frames(24), {layer}});
  return scene;
}

const double kHalf = std::sqrt(0.5);

TEST(Transforms, ARotationPivotTurnsTheNodeAboutThePivot) {
  // 90 degrees about Z about the pivot (1, 0, 0): the origin goes to
  // (1, -1, 0); a rotation offset of (0, 2, 0) and a translation of
  // (5, 0, 0) add to that.
  const auto pose =
      Load(Node({{"RotationPivot", {1, 0, 0}}}, {}, {0, 0, 90})).Pose(0, 0, 0);
  EXPECT_NEAR(1, pose[0].position[0], 1e-12);
  EXPECT_NEAR(-1, pose[0].position[1], 1e-12);
  EXPECT_NEAR(0, pose[0].position[2], 1e-12);
  ExpectSameRotation(Turn(2, 90), pose[0].rotation);
  const auto moved = Load(Node({{"RotationPivot", {1, 0, 0}},
                                {"RotationOffset", {0, 2, 0}},
                                {"Lcl Translation", {5, 0, 0}}},
                               {}, {0, 0, 90}))
                         .Pose(0, 0, 0);
  EXPECT_NEAR(6, moved[0].position[0], 1e-12);
  EXPECT_NEAR(1, moved[0].position[1], 1e-12);
}

TEST(Transforms, AScalingPivotScalesAboutThePivot) {
  // Scaling 2 about (1, 0, 0): the origin goes to (-1, 0, 0); the scaling
  // offset (0, 0, 3) adds to it. Tip, at (1, 0, 0) of the node, lands on
  // (1, 0, 3) in model space, 2 along the node's X.
  const auto pose = Load(Node({{"ScalingPivot", {1, 0, 0}},
                               {"ScalingOffset", {0, 0, 3}},
                               {"Lcl Scaling", {2, 2, 2}}},
                              {}, {0, 0, 0}))
                        .Pose(0, 0, 0);
  EXPECT_NEAR(-1, pose[0].position[0], 1e-12);
  EXPECT_NEAR(3, pose[0].position[2], 1e-12);
  EXPECT_NEAR(2, pose[1].position[0], 1e-12);
}

TEST(Transforms, PreRotationAppliesBeforeAndPostRotationInvertedAfter) {
  // Rpre · R · Rpost^-1 with Rpre 90 about X, R 90 about Y, Rpost 90 about
  // Z, all in XYZ order.
  const auto pose =
      Load(Node({{"PreRotation", {90, 0, 0}}, {"PostRotation", {0, 0, 90}}},
                {{"RotationActive", 1}}, {0, 90, 0}))
          .Pose(0, 0, 0);
  const Q want = Mul(Mul(Turn(0, 90), Turn(1, 90)), Turn(2, -90));
  ExpectSameRotation(want, pose[0].rotation);
}

TEST(Transforms, WithRotationActiveOffPrePostAndOrderAreNotApplied) {
  // The same node with RotationActive 0: only R, in XYZ order although the
  // node says ZYX.
  const auto pose =
      Load(Node({{"PreRotation", {90, 0, 0}}, {"PostRotation", {0, 0, 90}}},
                {{"RotationActive", 0}, {"RotationOrder", 5}}, {30, 90, 0}))
          .Pose(0, 0, 0);
  ExpectSameRotation(Mul(Turn(1, 90), Turn(0, 30)), pose[0].rotation);
}

struct OrderCase {
  const char* name;
  int order;
  std::array<int, 3> axes;  // in the order they apply
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

class RotationOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(RotationOrder, TurnsAboutTheAxesInItsOrder) {
  const OrderCase& c = GetParam();
  const fbx_test_file::Vec3 angles{30, -45, 70};
  const auto pose =
      Load(
          Node({}, {{"RotationActive", 1}, {"RotationOrder", c.order}}, angles))
          .Pose(0, 0, 0);
  Q want{0, 0, 0, 1};
  for (int axis : c.axes) want = Mul(Turn(axis, angles[axis]), want);
  ExpectSameRotation(want, pose[0].rotation, c.name);
}

INSTANTIATE_TEST_SUITE_P(Orders, RotationOrder,
                         ::testing::Values(OrderCase{"XYZ", 0, {0, 1, 2}},
                                           OrderCase{"XZY", 1, {0, 2, 1}},
                                           OrderCase{"YZX", 2, {1, 2, 0}},
                                           OrderCase{"YXZ", 3, {1, 0, 2}},
                                           OrderCase{"ZXY", 4, {2, 0, 1}},
                                           OrderCase{"ZYX", 5, {2, 1, 0}}),
                         [](const auto& info) {
                           return std::string(info.param.name);
                         });

TEST(Transforms, TheGeometricTransformMovesNoNode) {
  const auto pose = Load(Node({{"GeometricTranslation", {5, 5, 5}},
                               {"GeometricRotation", {0, 90, 0}},
                               {"GeometricScaling", {3, 3, 3}}},
                              {}, {0, 0, 0}))
                        .Pose(0, 0, 0);
  EXPECT_NEAR(0, pose[0].position[0], 1e-12);
  ExpectSameRotation({0, 0, 0, 1}, pose[0].rotation);
  EXPECT_NEAR(1, pose[1].position[0], 1e-12);
}

TEST(Transforms, AnimatedPivotsMoveWithTheirCurves) {
  // The rotation pivot slides from (0, 0, 0) to (2, 0, 0) over a second
  // under a half turn about Z: the origin goes to (2 · px, 0, 0).
  SceneSpec scene = Node({}, {}, {0, 0, 180});
  CurveNodeSpec pivot;
  pivot.property = "RotationPivot";
  pivot.curves[0] = CurveSpec{{Linear(0, 0), Linear(Frames(24), 2)}};
  scene.stacks[0].layers[0].nodes.push_back(pivot);
  const auto reference = Load(scene);
  EXPECT_NEAR(2, reference.Pose(0, 0.5 * kSecond, 0)[0].position[0], 1e-12);
  EXPECT_NEAR(4, reference.Pose(0, kSecond, 0)[0].position[0], 1e-12);
}

// ---- Inherit types: a chain G -> P -> C -> Tip where C has InheritType
// `type`, and Tip, the one animated model (so its record is in model
// space), shows where C's world transform puts a point. With Rz the turn of
// C about Z and S_P P's scaling (2, 1, 1), C's world linear part is, for
// type 1, S_P · Rz; for type 0, Rz · S_P (P's scale after C's turn); for
// type 2, Rz · (S_P · S_P^-1) = Rz (P's own scaling left out, any scale
// above it kept).

using fbx_test_file::Vec3;

struct Chain {
  int type;
  Vec3 grandparentScaling;
  Vec3 parentScaling;
  Vec3 parentRotation;
  Vec3 childRotation;
  Vec3 childPivot;  // C's rotation pivot
  Vec3 tip;         // Tip's translation in C
};

SceneSpec ChainScene(const Chain& c) {
  SceneSpec scene;
  ModelSpec grandparent{"G"};
  grandparent.vectors["Lcl Scaling"] = c.grandparentScaling;
  ModelSpec parent{"P", 0};
  parent.vectors["Lcl Scaling"] = c.parentScaling;
  parent.vectors["Lcl Rotation"] = c.parentRotation;
  ModelSpec child{"C", 1};
  child.vectors["Lcl Translation"] = {1, 0, 0};
  child.vectors["Lcl Rotation"] = c.childRotation;
  child.vectors["RotationPivot"] = c.childPivot;
  child.numbers["InheritType"] = c.type;
  ModelSpec tip{"Tip", 2};
  scene.models = {grandparent, parent, child, tip};
  CurveNodeSpec t;
  t.model = 3;
  for (int a = 0; a < 3; ++a) t.curves[a] = CurveSpec{{Linear(0, c.tip[a])}};
  LayerSpec layer;
  layer.nodes = {t};
  scene.stacks.push_back({"Take", 0, Frames(24), {layer}});
  return scene;
}

struct InheritCase {
  const char* name;
  Chain chain;
  Vec3 tip;                      // Tip's model-space position
  std::optional<Q> tipRotation;  // and rotation, where known in closed form
};

void PrintTo(const InheritCase& c, std::ostream* out) { *out << c.name; }

class InheritType : public ::testing::TestWithParam<InheritCase> {};

TEST_P(InheritType, ComposesTheParentsScaleWhereTheTypeSays) {
  const InheritCase& c = GetParam();
  const auto reference = Load(ChainScene(c.chain));
  ASSERT_EQ(1u, reference.Bones().size());
  const auto pose = reference.Pose(0, 0, 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(c.tip[i], pose[0].position[i], 1e-12) << "axis " << i;
  }
  if (c.tipRotation) ExpectSameRotation(*c.tipRotation, pose[0].rotation);
}

const Vec3 kOne{1, 1, 1}, kNone{0, 0, 0}, kWide{2, 1, 1}, kTurn{0, 0, 90};
const Vec3 kTip{1, 1, 0};
const double kRoot2 = std::sqrt(2.0), kRoot10 = std::sqrt(10.0);

// Tip's position is C's world translation plus C's world linear part
// applied to Tip's translation; C's translation is P's world transform
// applied to (1, 0, 0), or to (2, 1, 0) with C's pivot (0, 1, 0):
// T + Rp - Rz Rp.
INSTANTIATE_TEST_SUITE_P(
    Types, InheritType,
    ::testing::Values(
        // (2, 0, 0) + S_P Rz (1, 1, 0) = (2, 0, 0) + (-2, 1, 0).
        InheritCase{"RSrs",
                    {1, kOne, kWide, kNone, kTurn, kNone, kTip},
                    {0, 1, 0},
                    Turn(2, 90)},
        // (2, 0, 0) + Rz S_P (1, 1, 0) = (2, 0, 0) + (-1, 2, 0).
        InheritCase{"RrSs",
                    {0, kOne, kWide, kNone, kTurn, kNone, kTip},
                    {1, 2, 0},
                    Turn(2, 90)},
        // (2, 0, 0) + Rz (1, 1, 0) = (2, 0, 0) + (-1, 1, 0).
        InheritCase{"Rrs",
                    {2, kOne, kWide, kNone, kTurn, kNone, kTip},
                    {1, 1, 0},
                    Turn(2, 90)},
        // Under G scaled by 3, P's world scale is (6, 3, 3), of which type 2
        // keeps G's 3: (6, 0, 0) + 3 Rz (1, 1, 0); type 1 all of it.
        InheritCase{"RrsKeepsTheScaleAboveTheParent",
                    {2, {3, 3, 3}, kWide, kNone, kTurn, kNone, kTip},
                    {3, 3, 0},
                    Turn(2, 90)},
        InheritCase{"RSrsUnderAScaledGrandparent",
                    {1, {3, 3, 3}, kWide, kNone, kTurn, kNone, kTip},
                    {0, 3, 0},
                    Turn(2, 90)},
        // P turned 90 degrees about X (Rx: (x, y, z) to (x, -z, y)): the
        // parent's rotation comes first either way. Type 0:
        // Rx Rz S_P (1, 1, 0) = Rx (-1, 2, 0) = (-1, 0, 2); type 1:
        // Rx S_P Rz (1, 1, 0) = Rx (-2, 1, 0) = (-2, 0, 1).
        InheritCase{"RrSsUnderATurnedParent",
                    {0, kOne, kWide, {90, 0, 0}, kTurn, kNone, kTip},
                    {1, 0, 2},
                    Mul(Turn(0, 90), Turn(2, 90))},
        InheritCase{"RSrsUnderATurnedParent",
                    {1, kOne, kWide, {90, 0, 0}, kTurn, kNone, kTip},
                    {0, 0, 1},
                    Mul(Turn(0, 90), Turn(2, 90))},
        // The translation takes the pivots along: (4, 1, 0) + (-1, 2, 0).
        InheritCase{"RrSsWithAPivot",
                    {0, kOne, kWide, kNone, kTurn, {0, 1, 0}, kTip},
                    {3, 3, 0},
                    Turn(2, 90)},
        // A sheared parent: G scaled (2, 1, 1) over P turned 45 degrees
        // about Z gives P the world linear part M = S_G Rz45, whose X axis
        // is (2, 1, 0) / sqrt(5) in direction. Its rotation R keeps that
        // axis (atan(1 / 2) about Z: Y goes to (-1, 2, 0) / sqrt(5)), so its
        // scale and shear M' = R^-1 M has the columns (sqrt(2.5), 0, 0),
        // (-1.5 sqrt(2) / sqrt(5), 2 sqrt(2) / sqrt(5), 0), (0, 0, 1). C
        // (type 0, turned 90 degrees about X) is at M (1, 0, 0) =
        // (sqrt(2), sqrt(2) / 2, 0) and puts Tip (0, 1, 0) R Rx M' (0, 1, 0)
        // = R (-1.5 sqrt(2) / sqrt(5), 0, 2 sqrt(2) / sqrt(5)) =
        // (-0.6 sqrt(2), -0.3 sqrt(2), 0.4 sqrt(10)) away. (The polar
        // rotation, 45 degrees about Z, would put it (-sqrt(2) / 4,
        // -sqrt(2) / 4, 1.5) away.)
        InheritCase{"RrSsUnderAShearedParent",
                    {0, kWide, kOne, {0, 0, 45}, {90, 0, 0}, kNone, {0, 1, 0}},
                    {0.4 * kRoot2, 0.2 * kRoot2, 0.4 * kRoot10},
                    std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fbx_reference_test
