// Layers blended by weight: the base layer, additive, override and
// override-passthrough layers at weights 0, 0.5 and 1, a stack of them,
// rotations by channel and by layer (a case where the two differ), scales
// multiplied and added, and an animated weight. Expected values are worked
// out by hand or with rotation matrices built here.
#include "host/pose/layer_blend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/source/transform_parts.h"
#include "pose_math.h"

namespace kin::host {
namespace {

using pose_math::Rotation;
using pose_math::Transform;

SourceLayer Layer(
    LayerBlend blend, double weight,
    RotationAccumulation rotation = RotationAccumulation::kByLayer,
    ScaleAccumulation scale = ScaleAccumulation::kMultiply) {
  SourceLayer layer;
  layer.blend = blend;
  layer.weight = weight;
  layer.rotation = rotation;
  layer.scale = scale;
  return layer;
}

// A layer's curve set giving the constant `value` (no curves).
PropertyCurves Set(int layer, Vec3 value) {
  PropertyCurves set;
  set.property = 0;
  set.layer = layer;
  set.value = value;
  return set;
}

SharedCurve Line(double t0, double v0, double t1, double v1) {
  ScalarCurve curve;
  CurveKey a, b;
  a.time = t0;
  a.value = v0;
  b.time = t1;
  b.value = v1;
  curve.keys = {a, b};
  return std::make_shared<const ScalarCurve>(std::move(curve));
}

Vec3 Blend(const Vec3& own, PropertyKind kind,
           const std::vector<SourceLayer>& layers,
           const std::vector<PropertyCurves>& sets, double time = 0) {
  return BlendLayers(own, kind, EulerOrder::kXyz, layers, sets.data(),
                     sets.size(), time);
}

const SourceLayer kBase = Layer(LayerBlend::kAdditive, 1);

TEST(LayerBlend, WithoutCurvesTheNodesOwnValueHolds) {
  const Vec3 v = Blend({1, 2, 3}, PropertyKind::kVector, {}, {});
  EXPECT_EQ(1, v.x);
  EXPECT_EQ(3, v.z);
}

TEST(LayerBlend, TheBaseLayerGivesTheValueWhateverItsWeightAndMode) {
  PropertyCurves base = Set(0, {5, 6, 7});
  base.curves[0] = Line(0, 0, 1, 10);
  for (const SourceLayer& layer : {kBase, Layer(LayerBlend::kOverride, 0),
                                   Layer(LayerBlend::kAdditive, 0.25)}) {
    const Vec3 v =
        Blend({1, 2, 3}, PropertyKind::kVector, {layer}, {base}, 0.5);
    EXPECT_DOUBLE_EQ(5, v.x);  // the curve, halfway
    EXPECT_EQ(6, v.y);         // the set's own value for y
  }
  // With no layers at all, the one layer is the base.
  EXPECT_DOUBLE_EQ(5, Blend({}, PropertyKind::kVector, {}, {base}, 0.5).x);
}

TEST(LayerBlend, EachModeAtWeightsZeroHalfAndOne) {
  // Nothing below but the node's own 10; the layer's value is 4.
  struct Case {
    LayerBlend blend;
    double weight, value;
  } cases[] = {
      {LayerBlend::kAdditive, 0, 10},
      {LayerBlend::kAdditive, 0.5, 12},
      {LayerBlend::kAdditive, 1, 14},
      {LayerBlend::kOverride, 0, 0},
      {LayerBlend::kOverride, 0.5, 2},
      {LayerBlend::kOverride, 1, 4},
      {LayerBlend::kOverridePassthrough, 0, 10},
      {LayerBlend::kOverridePassthrough, 0.5, 7},
      {LayerBlend::kOverridePassthrough, 1, 4},
  };
  for (const Case& c : cases) {
    const Vec3 v =
        Blend({10, 0, 0}, PropertyKind::kVector,
              {kBase, Layer(c.blend, c.weight)}, {Set(1, {4, 0, 0})});
    EXPECT_DOUBLE_EQ(c.value, v.x)
        << "mode " << static_cast<int>(c.blend) << ", weight " << c.weight;
  }
}

TEST(LayerBlend, LayersStackBottomFirst) {
  const std::vector<SourceLayer> layers = {
      kBase, Layer(LayerBlend::kAdditive, 1),
      Layer(LayerBlend::kOverridePassthrough, 0.5),
      Layer(LayerBlend::kAdditive, 0.5), Layer(LayerBlend::kOverride, 1)};
  std::vector<PropertyCurves> sets = {Set(0, {1, 0, 0}), Set(1, {2, 0, 0}),
                                      Set(2, {9, 0, 0}), Set(3, {4, 0, 0})};
  // 1, + 2 = 3, halfway to 9 = 6, + 4 / 2 = 8.
  EXPECT_DOUBLE_EQ(8, Blend({}, PropertyKind::kVector, layers, sets).x);
  sets.push_back(Set(4, {-5, 0, 0}));  // an opaque layer on top
  EXPECT_DOUBLE_EQ(-5, Blend({}, PropertyKind::kVector, layers, sets).x);
  // A set of a layer the clip does not have is left out.
  sets.back().layer = 5;
  EXPECT_DOUBLE_EQ(8, Blend({}, PropertyKind::kVector, layers, sets).x);
}

// The rotation matrix of Euler angles (x, y, z) in the order xyz.
Transform Xyz(const Vec3& a) {
  return Rotation(0, 0, 1, a.z) * Rotation(0, 1, 0, a.y) *
         Rotation(1, 0, 0, a.x);
}

// `a` turned part way, `t` of the rotation from `a` to `b`: about the axis
// of a^T b by t of its angle.
Transform PartWay(const Transform& a, const Transform& b, double t) {
  Transform relative;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      relative.m[i][j] = 0;
      for (int k = 0; k < 3; ++k) relative.m[i][j] += a.m[k][i] * b.m[k][j];
    }
  }
  const auto& r = relative.m;
  const double angle =
      std::acos(std::clamp((r[0][0] + r[1][1] + r[2][2] - 1) / 2, -1.0, 1.0));
  const double axis[3] = {r[2][1] - r[1][2], r[0][2] - r[2][0],
                          r[1][0] - r[0][1]};
  return a * Rotation(axis[0], axis[1], axis[2], t * angle * 180 / M_PI);
}

void ExpectRotation(const Transform& expected, const Vec3& angles,
                    const std::string& where) {
  const Affine actual =
      FromTrs({}, EulerToQuat(angles, EulerOrder::kXyz), {1, 1, 1});
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(expected.m[i][j], actual.m[i][j], 1e-9)
          << where << ": element " << i << j;
    }
  }
}

TEST(LayerBlend, RotationsByChannelAddAnglesByLayerComposeTurns) {
  // Below: 90 degrees about x. The layer: 90 about y, at weight 0.5 and 1.
  const Vec3 below{90, 0, 0};
  const Vec3 turn{0, 90, 0};
  for (double w : {0.5, 1.0}) {
    const std::string at = "weight " + std::to_string(w);
    const auto blend = [&](LayerBlend mode, RotationAccumulation accumulation) {
      return Blend(below, PropertyKind::kRotation,
                   {kBase, Layer(mode, w, accumulation)}, {Set(1, turn)});
    };
    // By channel: the angles as numbers.
    const Vec3 byChannel =
        blend(LayerBlend::kAdditive, RotationAccumulation::kByChannel);
    EXPECT_DOUBLE_EQ(90, byChannel.x);
    EXPECT_DOUBLE_EQ(90 * w, byChannel.y);
    ExpectRotation(Rotation(0, 1, 0, 90 * w) * Rotation(1, 0, 0, 90), byChannel,
                   "by channel, " + at);
    // By layer: the layer's turn, scaled, applied before the one below. A
    // different rotation from the one by channel.
    ExpectRotation(Rotation(1, 0, 0, 90) * Rotation(0, 1, 0, 90 * w),
                   blend(LayerBlend::kAdditive, RotationAccumulation::kByLayer),
                   "by layer, " + at);
    ExpectRotation(Rotation(0, 1, 0, 90 * w),
                   blend(LayerBlend::kOverride, RotationAccumulation::kByLayer),
                   "override by layer, " + at);
    ExpectRotation(
        PartWay(Xyz(below), Xyz(turn), w),
        blend(LayerBlend::kOverridePassthrough, RotationAccumulation::kByLayer),
        "passthrough by layer, " + at);
    const Vec3 passthrough = blend(LayerBlend::kOverridePassthrough,
                                   RotationAccumulation::kByChannel);
    EXPECT_DOUBLE_EQ(90 * (1 - w), passthrough.x);
    EXPECT_DOUBLE_EQ(90 * w, passthrough.y);
  }
}

TEST(LayerBlend, ScalesMultiplyOrAdd) {
  // Below: 2 on every axis; the layer: 4, 0.25, -1; weight 0.5.
  const double r = std::sqrt(2.0);
  struct Case {
    LayerBlend blend;
    ScaleAccumulation scale;
    Vec3 value;
  } cases[] = {
      {LayerBlend::kAdditive, ScaleAccumulation::kMultiply, {4, 1, -2}},
      {LayerBlend::kAdditive, ScaleAccumulation::kAdditive, {4, 2.125, 1.5}},
      {LayerBlend::kOverride, ScaleAccumulation::kMultiply, {2, 0.5, -1}},
      {LayerBlend::kOverride, ScaleAccumulation::kAdditive, {2, 0.125, -0.5}},
      {LayerBlend::kOverridePassthrough,
       ScaleAccumulation::kMultiply,
       {2 * r, 0.5 * r, -r}},
      {LayerBlend::kOverridePassthrough,
       ScaleAccumulation::kAdditive,
       {3, 1.125, 0.5}},
  };
  for (const Case& c : cases) {
    const Vec3 v = Blend(
        {2, 2, 2}, PropertyKind::kScale,
        {kBase, Layer(c.blend, 0.5, RotationAccumulation::kByLayer, c.scale)},
        {Set(1, {4, 0.25, -1})});
    const std::string where =
        "mode " + std::to_string(static_cast<int>(c.blend)) + ", scale " +
        std::to_string(static_cast<int>(c.scale));
    EXPECT_NEAR(c.value.x, v.x, 1e-12) << where;
    EXPECT_NEAR(c.value.y, v.y, 1e-12) << where;
    EXPECT_NEAR(c.value.z, v.z, 1e-12) << where;
  }
  // A translation is never multiplied, whatever the layer's scale mode.
  const Vec3 moved = Blend({2, 2, 2}, PropertyKind::kVector,
                           {kBase, Layer(LayerBlend::kAdditive, 0.5)},
                           {Set(1, {4, 0.25, -1})});
  EXPECT_DOUBLE_EQ(4, moved.x);
}

TEST(LayerBlend, AnAnimatedWeightIsClampedIntoZeroToOne) {
  SourceLayer layer = Layer(LayerBlend::kAdditive, 0.9);
  layer.weightCurve = Line(0, -1, 2, 3);  // -1 to 3 over two seconds
  const std::vector<SourceLayer> layers = {kBase, layer};
  struct Case {
    double time, weight;
  } cases[] = {{0.25, 0}, {0.5, 0}, {0.75, 0.5}, {1, 1}, {1.5, 1}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(c.weight, LayerWeight(layer, c.time)) << c.time;
    EXPECT_DOUBLE_EQ(1 + 10 * c.weight,
                     Blend({1, 0, 0}, PropertyKind::kVector, layers,
                           {Set(1, {10, 0, 0})}, c.time)
                         .x)
        << c.time;
  }
  // Without curve keys the weight itself holds, also clamped.
  layer.weightCurve = std::make_shared<const ScalarCurve>();
  EXPECT_DOUBLE_EQ(0.9, LayerWeight(layer, 1));
  EXPECT_EQ(1, LayerWeight(Layer(LayerBlend::kAdditive, 7), 0));
  EXPECT_EQ(0, LayerWeight(Layer(LayerBlend::kAdditive, std::nan("")), 0));
}

}  // namespace
}  // namespace kin::host
