// How a node takes its parent's scale (FBX inherit types), posed: a chain
//
//   Top (scale 3)  >  Arm (T 1 2 3, turned 90 about z, scale 2 1 1)
//                  >  Hand (T 1 0 0, turned 90 about z, scale 1 1 3; the
//                           inheritance under test)
//                  >  Tip (T 1 1 0)
//
// whose model-space positions are worked out by hand for each inheritance,
// and the split of a sheared parent (its rotation keeps its X axis).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/base/transform_math.h"
#include "host/pose/pose_sampler.h"
#include "host/pose/skeleton_layout.h"

namespace kin::host {
namespace {

constexpr double kHalf = 0.70710678118654752;  // cos 45, sin 45

Quat AboutZ90() { return {kHalf, 0, 0, kHalf}; }

SourceScene Chain(ScaleInheritance hand) {
  SourceScene scene;
  SourceNode top;
  top.name = "Top";
  top.scale = {3, 3, 3};
  SourceNode arm;
  arm.name = "Arm";
  arm.parent = 0;
  arm.position = {1, 2, 3};
  arm.rotation = AboutZ90();
  arm.scale = {2, 1, 1};
  SourceNode hand_node;
  hand_node.name = "Hand";
  hand_node.parent = 1;
  hand_node.position = {1, 0, 0};
  hand_node.rotation = AboutZ90();
  hand_node.scale = {1, 1, 3};
  hand_node.inherit = hand;
  SourceNode tip;
  tip.name = "Tip";
  tip.parent = 2;
  tip.position = {1, 1, 0};
  scene.nodes = {top, arm, hand_node, tip};
  scene.skinJoints = {0, 1, 2, 3};
  SourceAnimation animation;
  animation.name = "still";
  for (int node = 0; node < 4; ++node) {
    SourceChannel channel;
    channel.node = node;
    animation.channels.push_back(channel);
  }
  scene.animations.push_back(animation);
  return scene;
}

std::vector<BonePose> ModelPoses(const SourceScene& scene) {
  std::vector<std::string> warnings;
  const Result<SkeletonLayout> layout = BuildSkeletonLayout(scene, &warnings);
  EXPECT_TRUE(layout.ok());
  if (!layout.ok()) return {};
  EXPECT_EQ(4u, layout.value().bones.size());
  const PoseSampler sampler(scene, scene.animations[0], layout.value(),
                            Space::kModel);
  std::vector<BonePose> poses;
  sampler.Pose(0, &poses);
  return poses;
}

void ExpectPosition(const BonePose& pose, Vec3 expected,
                    const std::string& what) {
  EXPECT_NEAR(expected.x, pose.position[0], 1e-5) << what;
  EXPECT_NEAR(expected.y, pose.position[1], 1e-5) << what;
  EXPECT_NEAR(expected.z, pose.position[2], 1e-5) << what;
}

TEST(ScaleInheritancePose, EachInheritancePlacesTheChainAsWorkedOut) {
  // Top scales everything by 3: Arm's origin (3, 6, 9), its linear part
  // 3 Rz90 diag(2, 1, 1); Hand's origin Arm's applied to (1, 0, 0):
  // (3, 12, 9). Hand's own linear part, with Rz180 = Rz90 Rz90:
  //  - in full:            3 Rz90 diag(2,1,1) Rz90 diag(1,1,3)
  //                        = Rz180 diag(3, 6, 9)
  //  - after its rotation: Rz90 Rz90 diag(6,3,3) diag(1,1,3)
  //                        = Rz180 diag(6, 3, 9)
  //  - without Arm's own:  Rz180 diag(6,3,3) diag(1/2,1,1) diag(1,1,3)
  //                        = Rz180 diag(3, 3, 9)
  // Tip = Hand's origin + Hand's linear part (1, 1, 0); Rz180 (x, y) is
  // (-x, -y).
  const struct {
    ScaleInheritance inherit;
    Vec3 tip;
  } cases[] = {
      {ScaleInheritance::kFull, {0, 6, 9}},
      {ScaleInheritance::kAfterOwnRotation, {-3, 9, 9}},
      {ScaleInheritance::kWithoutParentLocal, {0, 9, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.inherit));
    const std::vector<BonePose> poses = ModelPoses(Chain(c.inherit));
    ASSERT_EQ(4u, poses.size());
    ExpectPosition(poses[1], {3, 6, 9}, "Arm");
    ExpectPosition(poses[2], {3, 12, 9}, "Hand");
    ExpectPosition(poses[3], c.tip, "Tip");
    // Hand turns 180 about z in every case (a rotation times a diagonal).
    const float* q = poses[2].rotation;  // x, y, z, w
    EXPECT_NEAR(1, std::fabs(q[2]), 1e-6);
  }
}

TEST(ScaleInheritancePose, AShearedParentKeepsItsXAxisAsItsRotation) {
  // Parent: x axis (1, 0, 0), y axis (1, 1, 0): a shear, its rotation the
  // identity when the X axis is kept (a polar split would turn it). A child
  // turned 90 about z, taking the parent's scale after its own rotation:
  // Rz90 * shear.
  Affine parent;
  parent.m[0][1] = 1;
  parent.t = {5, 0, 0};
  const Affine local = FromTrs({0, 2, 0}, AboutZ90(), {1, 1, 1});
  const Affine world = InheritedWorld(parent, {1, 1, 1}, local, {1, 1, 1},
                                      ScaleInheritance::kAfterOwnRotation);
  // Rz90 = [[0,-1,0],[1,0,0],[0,0,1]]; times [[1,1,0],[0,1,0],[0,0,1]].
  const double expected[3][3] = {{0, -1, 0}, {1, 1, 0}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(expected[i][j], world.m[i][j], 1e-12) << i << "," << j;
    }
  }
  // The origin: the parent applied to (0, 2, 0).
  EXPECT_NEAR(7, world.t.x, 1e-12);
  EXPECT_NEAR(2, world.t.y, 1e-12);
}

}  // namespace
}  // namespace kin::host
