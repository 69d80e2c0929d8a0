// Nodes whose transforms are made of parts, posed end to end: a rig with a
// rotation pivot and a pre-rotation, driven by repeating, mirrored and
// sloping curves, at several frame rates and cuts and far beyond the keys,
// in parent and model space; layers; where the poses stop changing; signs
// carried across a repeated cycle; curve sets and parts that name nothing;
// and the warnings for scale. Expected records are built from the curve
// shapes worked out by hand and the test's own matrices.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/job/animation_choice.h"
#include "host/pose/host_scene.h"
#include "host/pose/pose_sampler.h"
#include "host/pose/skeleton_layout.h"
#include "pose_math.h"

namespace kin::host {
namespace {

using pose_math::Rotation;
using pose_math::Transform;
using pose_math::Translation;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

Transform AboutX(double degrees) { return Rotation(1, 0, 0, degrees); }
Transform AboutZ(double degrees) { return Rotation(0, 0, 1, degrees); }

int AddProperty(SourceNode* node, const std::string& name, Vec3 value) {
  node->properties.push_back({name, value});
  return static_cast<int>(node->properties.size()) - 1;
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

CurveKey Key(double time, double value,
             CurveInterpolation interpolation = CurveInterpolation::kLinear) {
  CurveKey key;
  key.time = time;
  key.value = value;
  key.interpolation = interpolation;
  return key;
}

SharedCurve Curve(std::vector<CurveKey> keys, Extrapolation after,
                  int32_t cycles = -1) {
  ScalarCurve curve;
  curve.keys = std::move(keys);
  curve.after = {after, cycles};
  return std::make_shared<const ScalarCurve>(std::move(curve));
}

// `curve` made a copy of its own to change: the scene's curves are
// read-only and may be shared.
ScalarCurve& Edit(SharedCurve& curve) {
  auto copy = std::make_shared<ScalarCurve>(*curve);
  curve = copy;
  return *copy;
}

PropertyCurves Drive(int property, int component, SharedCurve curve,
                     Vec3 value = {}, int layer = 0) {
  PropertyCurves set;
  set.property = property;
  set.layer = layer;
  set.value = value;
  set.curves[component] = std::move(curve);
  return set;
}

// The rig: Hips = T * Rp * R * Rp^-1 * S, its rotation pivot at (0, 1, 0);
// Knee = T(0, -2, 0) * PreRotation(z 90) * R (order zxy).
// Hips' x moves 0 to 10 over a second and repeats; its z rotation eases
// from 0 to 90 (a Bezier with flat ends) and mirrors; Knee's x rotation
// goes 0 to 45 and keeps its slope.
struct Rig {
  SourceScene scene;
  int hipsRotation = -1;
};

Rig MakeRig() {
  Rig rig;
  SourceScene& scene = rig.scene;
  SourceNode hips;
  hips.name = "Hips";
  const int t = AddProperty(&hips, "Lcl Translation", {});
  const int pivot = AddProperty(&hips, "RotationPivot", {0, 1, 0});
  const int r = AddProperty(&hips, "Lcl Rotation", {});
  const int s = AddProperty(&hips, "Lcl Scaling", {1, 1, 1});
  hips.parts = {Part(kTranslate, t), Part(kTranslate, pivot), Part(kRotate, r),
                Part(kTranslate, pivot, true), Part(kScale, s)};
  scene.nodes.push_back(hips);
  rig.hipsRotation = r;

  SourceNode knee;
  knee.name = "Knee";
  knee.parent = 0;
  const int kt = AddProperty(&knee, "Lcl Translation", {0, -2, 0});
  const int pre = AddProperty(&knee, "PreRotation", {0, 0, 90});
  const int kr = AddProperty(&knee, "Lcl Rotation", {});
  knee.parts = {Part(kTranslate, kt), Part(kRotate, pre),
                Part(kRotate, kr, false, EulerOrder::kZxy)};
  scene.nodes.push_back(knee);

  SourceAnimation animation;
  animation.name = "curves";
  SourceChannel hipsChannel;
  hipsChannel.node = 0;
  hipsChannel.curves.push_back(
      Drive(t, 0, Curve({Key(0, 0), Key(1, 10)}, Extrapolation::kRepeat)));
  CurveKey ease0 = Key(0, 0, CurveInterpolation::kBezier);
  ease0.rightTime = 1.0 / 3;
  ease0.rightValue = 0;
  CurveKey ease1 = Key(1, 90);
  ease1.leftTime = 2.0 / 3;
  ease1.leftValue = 90;
  hipsChannel.curves.push_back(
      Drive(r, 2, Curve({ease0, ease1}, Extrapolation::kMirror)));
  animation.channels.push_back(hipsChannel);
  SourceChannel kneeChannel;
  kneeChannel.node = 1;
  kneeChannel.curves.push_back(
      Drive(kr, 0, Curve({Key(0, 0), Key(1, 45)}, Extrapolation::kLinear)));
  animation.channels.push_back(kneeChannel);
  scene.animations.push_back(animation);
  return rig;
}

// The curves above, worked out by hand.
double HipsX(double t) { return t <= 1 ? 10 * t : 10 * (t - std::floor(t)); }
double Ease(double s) { return 90 * (3 * s * s - 2 * s * s * s); }
double HipsTurn(double t) {
  if (t <= 1) return Ease(t);
  const double k = std::floor(t);
  const double phase = t - k;
  return static_cast<int64_t>(k) % 2 == 1 ? Ease(1 - phase) : Ease(phase);
}
double KneeTurn(double t) { return 45 * t; }

Transform HipsModel(double t) {
  return Translation(HipsX(t), 0, 0) * Translation(0, 1, 0) *
         AboutZ(HipsTurn(t)) * Translation(0, -1, 0);
}
Transform KneeModel(double t) {
  return HipsModel(t) * Translation(0, -2, 0) * AboutZ(90) *
         AboutX(KneeTurn(t));
}

std::array<float, 7> RecordOf(const BonePose& pose) {
  return {pose.position[0], pose.position[1], pose.position[2],
          pose.rotation[0], pose.rotation[1], pose.rotation[2],
          pose.rotation[3]};
}

SkeletonLayout LayoutOf(const SourceScene& scene) {
  std::vector<std::string> warnings;
  Result<SkeletonLayout> layout = BuildSkeletonLayout(scene, &warnings);
  EXPECT_TRUE(layout.ok()) << layout.error().message;
  return layout ? std::move(layout).value() : SkeletonLayout{};
}

TEST(PartsPose, RecordsFollowTheCurvesAtAnyRateAndCutAndBeyondTheKeys) {
  const Rig rig = MakeRig();
  const SkeletonLayout layout = LayoutOf(rig.scene);
  ASSERT_EQ(2u, layout.bones.size());  // animated by curves alone
  for (double fps : {24.0, 30.0, 59.94}) {
    for (double start : {0.0, 0.5, 2.25}) {
      SourceAnimation animation = rig.scene.animations[0];
      animation.startSeconds = start;
      PoseSampler sampler(rig.scene, animation, layout, Space::kParent);
      std::vector<BonePose> poses;
      for (int frame = 0; frame <= static_cast<int>(3.5 * fps); ++frame) {
        const double t = start + frame / fps;
        const std::string where = std::to_string(fps) + " fps from " +
                                  std::to_string(start) + " s, frame " +
                                  std::to_string(frame);
        sampler.Pose(frame / fps, &poses);
        ASSERT_EQ(2u, poses.size());
        const Transform hips = HipsModel(t);
        pose_math::ExpectRecord(RecordOf(poses[0]),
                                pose_math::Record(hips, nullptr), 1e-6,
                                where + ", Hips");
        pose_math::ExpectRecord(RecordOf(poses[1]),
                                pose_math::Record(KneeModel(t), &hips), 1e-6,
                                where + ", Knee");
      }
    }
  }
}

TEST(PartsPose, ModelSpaceRecordsAreTheNodesModelTransforms) {
  const Rig rig = MakeRig();
  const SkeletonLayout layout = LayoutOf(rig.scene);
  PoseSampler sampler(rig.scene, rig.scene.animations[0], layout,
                      Space::kModel);
  std::vector<BonePose> poses;
  for (double t : {0.0, 0.4, 1.0, 1.7, 12.3}) {
    sampler.Pose(t, &poses);
    pose_math::ExpectRecord(RecordOf(poses[1]),
                            pose_math::Record(KneeModel(t), nullptr), 1e-6,
                            "Knee at " + std::to_string(t));
  }
}

TEST(PartsPose, PosesChangeForAsLongAsTheCurvesDo) {
  Rig rig = MakeRig();
  const SkeletonLayout layout = LayoutOf(rig.scene);
  {
    // Repeating and sloping for ever after the keys; constant before.
    PoseSampler sampler(rig.scene, rig.scene.animations[0], layout,
                        Space::kParent);
    EXPECT_EQ(0, sampler.FirstKeySeconds());
    EXPECT_EQ(kInfinity, sampler.LastKeySeconds());
  }
  // Two repeated cycles of one second, two mirrored ones and a flat slope:
  // still at 3 s, counted from the clip's start at 0.5 s.
  SourceAnimation& animation = rig.scene.animations[0];
  animation.startSeconds = 0.5;
  Edit(animation.channels[0].curves[0].curves[0]).after.cycles = 2;
  Edit(animation.channels[0].curves[1].curves[2]).after.cycles = 2;
  animation.channels[1].curves[0].curves[0] =
      Curve({Key(0, 0, CurveInterpolation::kConstant), Key(1, 45)},
            Extrapolation::kLinear);
  Edit(animation.channels[0].curves[1].curves[2]).before = {
      Extrapolation::kMirror, 3};
  PoseSampler sampler(rig.scene, animation, layout, Space::kParent);
  EXPECT_EQ(-3.5, sampler.FirstKeySeconds());
  EXPECT_EQ(2.5, sampler.LastKeySeconds());
}

TEST(PartsPose, LayersBlendAPropertyAndTheirWeightCurvesCount) {
  Rig rig = MakeRig();
  SourceAnimation& animation = rig.scene.animations[0];
  SourceLayer base;
  SourceLayer add;
  add.blend = LayerBlend::kAdditive;
  add.weight = 0.5;
  SourceLayer over;
  over.blend = LayerBlend::kOverridePassthrough;
  over.weightCurve = Curve({Key(0, 0), Key(4, 1)}, Extrapolation::kConstant);
  animation.layers = {base, add, over};
  // Hips' translation: the base layer's repeating x, plus (0, 6, 0) at half
  // weight, then passing over to (0, 0, 8) as the weight rises over 4 s.
  animation.channels[0].curves.push_back(
      Drive(0, 1, Curve({Key(0, 6)}, Extrapolation::kConstant), {}, 1));
  animation.channels[0].curves.push_back(
      Drive(0, 2, Curve({Key(0, 8)}, Extrapolation::kConstant), {}, 2));
  const SkeletonLayout layout = LayoutOf(rig.scene);
  PoseSampler sampler(rig.scene, animation, layout, Space::kParent);
  std::vector<BonePose> poses;
  for (double t : {0.25, 1.0, 2.5, 4.0, 6.0}) {
    sampler.Pose(t, &poses);
    const double w = std::min(t / 4, 1.0);
    // Below the passthrough layer: (x, 3, 0); its value (0, 0, 8).
    const Vec3 expected{HipsX(t) * (1 - w), 3 * (1 - w), 8 * w};
    const Transform hips = Translation(expected.x, expected.y, expected.z) *
                           Translation(0, 1, 0) * AboutZ(HipsTurn(t)) *
                           Translation(0, -1, 0);
    pose_math::ExpectRecord(RecordOf(poses[0]),
                            pose_math::Record(hips, nullptr), 1e-6,
                            "at " + std::to_string(t));
  }
}

TEST(PartsPose, AWeightCurveKeepsPosesChangingWhileItDoes) {
  // One property keyed over a second, in a layer whose weight is keyed
  // over five; the weight of a layer that drives nothing does not count.
  SourceScene scene;
  SourceNode node;
  node.name = "Arm";
  const int t = AddProperty(&node, "Lcl Translation", {});
  node.parts = {Part(kTranslate, t)};
  scene.nodes.push_back(node);
  SourceAnimation animation;
  SourceLayer weighted;
  weighted.weightCurve =
      Curve({Key(0, 0), Key(5, 1)}, Extrapolation::kConstant);
  SourceLayer unused;
  unused.weightCurve = Curve({Key(0, 0), Key(9, 1)}, Extrapolation::kRepeat);
  animation.layers = {SourceLayer{}, weighted, unused};
  SourceChannel channel;
  channel.node = 0;
  channel.curves.push_back(Drive(
      t, 0, Curve({Key(0, 0), Key(1, 2)}, Extrapolation::kConstant), {}, 1));
  animation.channels.push_back(channel);
  scene.animations.push_back(animation);
  const SkeletonLayout layout = LayoutOf(scene);
  PoseSampler sampler(scene, animation, layout, Space::kParent);
  EXPECT_EQ(0, sampler.FirstKeySeconds());
  EXPECT_EQ(5, sampler.LastKeySeconds());
  std::vector<BonePose> poses;
  sampler.Pose(2.5, &poses);  // 2, added at half weight
  EXPECT_FLOAT_EQ(1, poses[0].position[0]);
}

TEST(PartsPose, SignsStayContinuousAcrossRepeatedCyclesPastTheKeys) {
  // A turn about z from 0 to 340 degrees each second, for ever; the clip's
  // window runs from 0.5 s to 3 s. Every frame's rotation is the curve's,
  // and no frame's quaternion lies in the other hemisphere from the last.
  SourceScene scene;
  SourceNode node;
  node.name = "Spinner";
  const int r = AddProperty(&node, "Lcl Rotation", {});
  node.parts = {Part(kRotate, r)};
  scene.nodes.push_back(node);
  SourceAnimation animation;
  animation.startSeconds = 0.5;
  animation.endSeconds = 3;
  SourceChannel channel;
  channel.node = 0;
  channel.curves.push_back(
      Drive(r, 2, Curve({Key(0, 0), Key(1, 340)}, Extrapolation::kRepeat)));
  animation.channels.push_back(channel);
  scene.animations.push_back(animation);
  const SkeletonLayout layout = LayoutOf(scene);
  ASSERT_EQ(1u, layout.bones.size());
  const double fps = 30;
  HostSkeleton skeleton(
      layout, PoseSampler(scene, animation, layout, Space::kParent), fps);
  float previous[4] = {0, 0, 0, 1};
  int flips = 0;
  for (int frame = 0; frame <= 75; ++frame) {
    skeleton.SetFrame(frame);
    float q[4];
    skeleton.root->GetRotation(q);
    const double t = 0.5 + frame / fps;
    // The last key itself at 1 s; each repeated cycle after it starts at 0.
    const double degrees = t <= 1 ? 340 * t : 340 * (t - std::floor(t));
    const double half = degrees * M_PI / 360;
    // Equal to the curve's rotation up to sign ...
    const double dot = q[2] * std::sin(half) + q[3] * std::cos(half);
    EXPECT_NEAR(1, std::fabs(dot), 1e-6) << "frame " << frame;
    // ... with the sign carried from the frame before.
    const double step = q[0] * previous[0] + q[1] * previous[1] +
                        q[2] * previous[2] + q[3] * previous[3];
    EXPECT_GE(step, 0) << "frame " << frame;
    flips += dot < 0;
    std::copy(q, q + 4, previous);
  }
  EXPECT_GT(flips, 0);  // the cycles' wrap did need a sign turned
  // The clip is as long as its window, and without one, its keys.
  EXPECT_EQ(2.5, AnimationSeconds(animation));
  animation.endSeconds.reset();
  animation.startSeconds = 0;
  EXPECT_EQ(1, AnimationSeconds(animation));
}

TEST(PartsPose, CurvesAndPartsThatNameNothingAreCountedAndLeftOut) {
  Rig rig = MakeRig();
  rig.scene.nodes[0].parts.push_back(Part(kScale, 9));  // no property 9
  SourceChannel& channel = rig.scene.animations[0].channels[0];
  channel.curves.push_back(Drive(9, 0, Curve({Key(0, 1)}, {})));  // property
  channel.curves.push_back(Drive(0, 0, Curve({Key(0, 1)}, {}), {}, 3));
  channel.curves.push_back(Drive(0, 0, Curve({Key(0, 5)}, {})));  // again
  channel.positions = {{0, {7, 7, 7}}};  // keys on a node made of parts
  CurveKey broken = Key(0.5, std::nan(""));
  Edit(channel.curves[0].curves[0]).keys.push_back(broken);
  // Curves for a node that has no parts, beside its keys.
  SourceNode toe;
  toe.name = "Toe";
  toe.parent = 1;
  rig.scene.nodes.push_back(toe);
  SourceChannel toeChannel;
  toeChannel.node = 2;
  toeChannel.positions = {{0, {0, -1, 0}}};
  toeChannel.curves.push_back(Drive(0, 0, Curve({Key(0, 3)}, {})));
  rig.scene.animations[0].channels.push_back(toeChannel);
  const SkeletonLayout layout = LayoutOf(rig.scene);
  PoseSampler sampler(rig.scene, rig.scene.animations[0], layout,
                      Space::kParent);
  EXPECT_EQ(1, sampler.IgnoredParts());
  EXPECT_EQ(5, sampler.IgnoredCurves());
  EXPECT_EQ(1, sampler.DroppedKeys());
  std::vector<BonePose> poses;
  sampler.Pose(0.5, &poses);
  const Transform hips = HipsModel(0.5);
  pose_math::ExpectRecord(RecordOf(poses[0]), pose_math::Record(hips, nullptr),
                          1e-6, "Hips");
}

TEST(PartsPose, ScaleCurvesHeldAtOneAreNoScale) {
  Rig rig = MakeRig();
  SourceChannel& channel = rig.scene.animations[0].channels[0];
  const int s = 3;  // Hips' "Lcl Scaling"
  channel.curves.push_back(Drive(
      s, 1, Curve({Key(0, 1), Key(2, 1)}, Extrapolation::kRepeat), {1, 1, 1}));
  const SkeletonLayout layout = LayoutOf(rig.scene);
  {
    PoseSampler sampler(rig.scene, rig.scene.animations[0], layout,
                        Space::kParent);
    EXPECT_EQ("", sampler.ScaledNode());
    EXPECT_EQ("", sampler.MirroredNode());
  }
  Edit(channel.curves.back().curves[1]).keys[1].value = -2;
  PoseSampler sampler(rig.scene, rig.scene.animations[0], layout,
                      Space::kParent);
  EXPECT_EQ("Hips", sampler.ScaledNode());
  EXPECT_EQ("Hips", sampler.MirroredNode());
  // Joint positions keep the scale: Knee hangs 2 below, scaled by y.
  std::vector<BonePose> poses;
  sampler.Pose(2, &poses);  // scale y at -2, no turn, x back at 0
  EXPECT_NEAR(0, poses[1].position[0], 1e-6);
  EXPECT_NEAR(4, std::fabs(poses[1].position[1]), 1e-6);
}

TEST(PartsPose, MatrixAndSkewPartsThatScaleAreNamed) {
  // One node made of a single <matrix> or <skew>: its columns (or its
  // angle) at rest, and optionally a curve that moves one number at a key.
  // A matrix scales when a column's length is not 1 and mirrors when its
  // determinant is negative (a mirror scales
  // by -1 too); a skew by a non-zero angle scales.
  struct Case {
    const char* what;
    TransformPart::Kind kind;
    std::vector<Vec3> rest;
    int curveProperty;  // -1: no curve
    int curveComponent;
    double keyValue;
    bool scaled;
    bool mirrored;
  };
  const double c = std::cos(0.3), s = std::sin(0.3);
  const Case cases[] = {
      {"rotation matrix",
       TransformPart::Kind::kMatrix,
       {{c, s, 0}, {-s, c, 0}, {0, 0, 1}, {4, 5, 6}},
       -1,
       0,
       0,
       false,
       false},
      {"matrix scaled at rest",
       TransformPart::Kind::kMatrix,
       {{2, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}},
       -1,
       0,
       0,
       true,
       false},
      {"matrix mirrored at rest",
       TransformPart::Kind::kMatrix,
       {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 0}},
       -1,
       0,
       0,
       true,
       true},
      {"matrix scaled at a key",
       TransformPart::Kind::kMatrix,
       {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}},
       1,
       1,
       3,
       true,
       false},
      {"matrix moved at a key",
       TransformPart::Kind::kMatrix,
       {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}},
       3,
       0,
       9,
       false,
       false},
      {"skew of no angle",
       TransformPart::Kind::kSkew,
       {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}},
       -1,
       0,
       0,
       false,
       false},
      {"skew by 30 degrees",
       TransformPart::Kind::kSkew,
       {{30, 0, 0}, {0, 1, 0}, {1, 0, 0}},
       -1,
       0,
       0,
       true,
       false},
      {"skew keyed to 20 degrees",
       TransformPart::Kind::kSkew,
       {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}},
       0,
       0,
       20,
       true,
       false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    SourceScene scene;
    SourceNode node;
    node.name = "Bent";
    for (size_t i = 0; i < test.rest.size(); ++i) {
      AddProperty(&node, "part" + std::to_string(i), test.rest[i]);
    }
    node.parts = {Part(test.kind, 0)};
    scene.nodes.push_back(node);
    SourceAnimation animation;
    SourceChannel channel;
    channel.node = 0;
    if (test.curveProperty >= 0) {
      const Vec3 own = test.rest[test.curveProperty];
      const double from = test.curveComponent == 0   ? own.x
                          : test.curveComponent == 1 ? own.y
                                                     : own.z;
      channel.curves.push_back(
          Drive(test.curveProperty, test.curveComponent,
                Curve({Key(0, from), Key(1, test.keyValue)}, {}), own));
    } else {
      channel.positions = {{0, {0, 0, 0}}};
    }
    animation.channels.push_back(channel);
    scene.animations.push_back(animation);
    const SkeletonLayout layout = LayoutOf(scene);
    PoseSampler sampler(scene, scene.animations[0], layout, Space::kParent);
    EXPECT_EQ(test.scaled ? "Bent" : "", sampler.ScaledNode());
    EXPECT_EQ(test.mirrored ? "Bent" : "", sampler.MirroredNode());
  }
}

}  // namespace
}  // namespace kin::host
