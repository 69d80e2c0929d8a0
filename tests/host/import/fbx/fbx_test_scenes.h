// Small animated FBX scenes, described with fbx_test_file.h, each leaning on
// one part of FBX animation: weighted cubic and constant keys, every
// extrapolation mode, blended layers, the six rotation orders, pivots with
// pre- and post-rotation, a skin with end joints and a mesh, and a skin as
// FBX 5.x files hold one.
#ifndef KIN_TESTS_HOST_IMPORT_FBX_FBX_TEST_SCENES_H_
#define KIN_TESTS_HOST_IMPORT_FBX_FBX_TEST_SCENES_H_

#include <string>
#include <vector>

#include "fbx_test_file.h"

namespace fbx_test_scenes {

using namespace fbx_test_file;  // NOLINT: the scene vocabulary

// A hip and a spine: a rotation pivot, rotation order ZXY, a weighted cubic
// key, a constant key, two stacks; with `layered`, a second layer at 40%.
inline SceneSpec Rig(bool layered) {
  SceneSpec scene;
  ModelSpec hips("Hips");
  hips.vectors["RotationPivot"] = {0.5, 0, 0};
  hips.numbers["RotationActive"] = 1;
  hips.numbers["RotationOrder"] = 4;
  scene.models.push_back(hips);
  ModelSpec spine("Spine", 0);
  spine.vectors["Lcl Translation"] = {0, 3, 0};
  scene.models.push_back(spine);
  Key weighted = Cubic(0, 0, 30, -10);
  weighted.flags |= kWeightedRight | kWeightedNextLeft;
  weighted.rightWeight = 0.2;
  weighted.nextLeftWeight = 0.6;
  for (int s = 0; s < 2; ++s) {
    LayerSpec base;
    CurveNodeSpec t;
    t.curves[0] = CurveSpec{
        {weighted, Constant(Frames(12), 2 + s), Linear(Frames(30), -1)}};
    t.curves[2] = CurveSpec{{Linear(0, 1), Linear(Frames(24), 4)}};
    CurveNodeSpec r;
    r.property = "Lcl Rotation";
    r.curves[1] = CurveSpec{{Cubic(0, 10, 0, 90), Cubic(Frames(30), 80, 0, 0)}};
    CurveNodeSpec turn;
    turn.model = 1;
    turn.property = "Lcl Rotation";
    turn.curves[0] =
        CurveSpec{{Linear(0, 0), Linear(Frames(30), 45 * (s + 1))}};
    base.nodes = {t, r, turn};
    std::vector<LayerSpec> layers = {base};
    if (layered) {
      LayerSpec top;
      top.name = "Top";
      top.weight = 40;
      CurveNodeSpec more;
      more.model = 1;
      more.property = "Lcl Rotation";
      more.curves[2] = CurveSpec{{Linear(0, 20), Linear(Frames(30), -20)}};
      top.nodes = {more};
      layers.push_back(top);
    }
    scene.stacks.push_back({"Clip" + std::to_string(s), 0, Frames(30), layers});
  }
  return scene;
}

// One node per extrapolation mode, its X keyed over frames 10 to 20 and
// the clip running from frame -10 to 50. (Here and below each curve node's
// defaults are the values the model holds, as exporters write them: where
// the two differ the curve node's apply, which the reference's own tests
// show.)
inline SceneSpec Extrapolated() {
  SceneSpec scene;
  ModelSpec root("Root", -1, "Null");
  scene.models.push_back(root);
  LayerSpec layer;
  const char modes[] = {'C', 'R', 'M', 'K', 'A'};
  for (int i = 0; i < 5; ++i) {
    ModelSpec model(std::string("Mode") + modes[i], 0);
    model.vectors["Lcl Translation"] = {0, static_cast<double>(i), 0};
    scene.models.push_back(model);
    CurveSpec curve{{Cubic(Frames(10), 0, 0, 30), Linear(Frames(20), 5)}};
    curve.pre = modes[(i + 2) % 5];
    curve.post = modes[i];
    curve.postRepetitions = i == 1 ? 2 : -1;
    curve.writeExtrapolation = true;
    CurveNodeSpec node;
    node.model = i + 1;
    node.curves[0] = curve;
    node.defaults = {0, static_cast<double>(i), 0};
    layer.nodes.push_back(node);
  }
  scene.stacks.push_back({"Loop", Frames(-10), Frames(50), {layer}});
  return scene;
}

// A base layer and a second one in blend mode `mode` at weight `weight`,
// on translation, rotation (by layer or by channel) and scaling (multiplied
// or added), with an end node to show the scaling.
inline SceneSpec Layered(int mode, double weight, int rotationAccumulation,
                         int scaleAccumulation) {
  SceneSpec scene;
  scene.models.emplace_back("Arm");
  ModelSpec hand("Hand", 0);
  hand.vectors["Lcl Translation"] = {2, 0, 0};
  scene.models.push_back(hand);
  const auto node = [](int model, const std::string& property,
                       std::array<CurveSpec, 3> curves) {
    CurveNodeSpec n;
    n.model = model;
    n.property = property;
    for (int a = 0; a < 3; ++a) n.curves[a] = curves[a];
    if (property == "Lcl Scaling") n.defaults = {1, 1, 1};
    return n;
  };
  const auto ramp = [](double from, double to) {
    return CurveSpec{{Linear(0, from), Linear(Frames(24), to)}};
  };
  LayerSpec base;
  base.name = "Base";
  base.nodes = {
      node(0, "Lcl Translation", {ramp(0, 4), ramp(1, 1), ramp(0, 0)}),
      node(0, "Lcl Rotation", {ramp(0, 60), ramp(0, 0), ramp(10, 10)}),
      node(0, "Lcl Scaling", {ramp(1, 2), ramp(1, 1), ramp(1, 1)}),
      node(1, "Lcl Translation", {ramp(2, 2), ramp(0, 0), ramp(0, 0)})};
  LayerSpec top;
  top.name = "Top";
  top.blendMode = mode;
  top.weight = weight;
  top.rotationAccumulation = rotationAccumulation;
  top.scaleAccumulation = scaleAccumulation;
  top.nodes = {node(0, "Lcl Translation", {ramp(2, 2), ramp(0, 3), ramp(1, 1)}),
               node(0, "Lcl Rotation", {ramp(0, 0), ramp(0, 90), ramp(5, 5)}),
               node(0, "Lcl Scaling", {ramp(1, 3), ramp(1, 1), ramp(1, 1)})};
  scene.stacks.push_back({"Blend", 0, Frames(24), {base, top}});
  return scene;
}

// Six nodes under a root, one per rotation order, all turning through the
// same three angles.
inline SceneSpec RotationOrders() {
  SceneSpec scene;
  scene.models.emplace_back("Root", -1, "Null");
  LayerSpec layer;
  for (int order = 0; order < 6; ++order) {
    ModelSpec node("Order" + std::to_string(order), 0);
    node.numbers["RotationActive"] = 1;
    node.numbers["RotationOrder"] = order;
    node.vectors["Lcl Translation"] = {static_cast<double>(order), 0, 0};
    scene.models.push_back(node);
    CurveNodeSpec r;
    r.model = order + 1;
    r.property = "Lcl Rotation";
    r.curves[0] = CurveSpec{{Linear(0, 0), Linear(Frames(24), 80)}};
    r.curves[1] = CurveSpec{{Linear(0, 0), Linear(Frames(24), -50)}};
    r.curves[2] = CurveSpec{{Linear(0, 0), Linear(Frames(24), 120)}};
    layer.nodes.push_back(r);
  }
  scene.stacks.push_back({"Turn", 0, Frames(24), {layer}});
  return scene;
}

// Pivots, offsets, pre- and post-rotation, a geometric transform, and a
// child to carry them down.
inline SceneSpec Pivots() {
  SceneSpec scene;
  ModelSpec node("Door");
  node.numbers["RotationActive"] = 1;
  node.vectors = {
      {"RotationPivot", {1, 0, 2}},        {"RotationOffset", {0, 1, 0}},
      {"ScalingPivot", {-1, 0, 0}},        {"ScalingOffset", {0, 0, 1}},
      {"PreRotation", {0, 30, 0}},         {"PostRotation", {10, 0, 0}},
      {"GeometricTranslation", {5, 5, 5}}, {"Lcl Scaling", {2, 2, 2}}};
  scene.models.push_back(node);
  ModelSpec handle("Handle", 0);
  handle.vectors["Lcl Translation"] = {1, 1, 0};
  scene.models.push_back(handle);
  LayerSpec layer;
  CurveNodeSpec r;
  r.property = "Lcl Rotation";
  r.curves[2] = CurveSpec{{Cubic(0, 0, 0, 0), Cubic(Frames(24), 120, 0, 0)}};
  CurveNodeSpec t;
  t.model = 1;
  t.curves[1] = CurveSpec{{Linear(0, 1), Linear(Frames(24), 2)}};
  t.defaults = {1, 1, 0};  // what the model holds
  layer.nodes = {r, t};
  scene.stacks.push_back({"Swing", 0, Frames(24), {layer}});
  return scene;
}

// A skinned chain with an unweighted end joint, a mesh and a camera.
inline SceneSpec Skinned() {
  SceneSpec scene;
  scene.models.emplace_back("Body", -1, "Mesh");
  ModelSpec hips("Hips");
  hips.joint = true;
  hips.vectors["Lcl Translation"] = {0, 1, 0};
  scene.models.push_back(hips);
  ModelSpec thigh("Thigh", 1);
  thigh.joint = true;
  thigh.vectors["Lcl Translation"] = {0.3, -0.2, 0};
  scene.models.push_back(thigh);
  ModelSpec end("ThighEnd", 2);
  end.vectors["Lcl Translation"] = {0, -0.5, 0};
  scene.models.push_back(end);
  scene.models.emplace_back("Eye", 1, "Camera");
  LayerSpec layer;
  CurveNodeSpec r;
  r.model = 2;
  r.property = "Lcl Rotation";
  r.curves[0] = CurveSpec{{Cubic(0, -20, 0, 0), Cubic(Frames(12), 40, 0, 0),
                           Cubic(Frames(24), -20, 0, 0)}};
  CurveNodeSpec t;
  t.model = 1;
  t.curves[1] = CurveSpec{
      {Constant(0, 1), Constant(Frames(12), 1.2), Linear(Frames(24), 1)}};
  t.defaults = {0, 1, 0};  // what the model holds
  layer.nodes = {r, t};
  scene.stacks.push_back({"Walk", 0, Frames(24), {layer}});
  return scene;
}

// A skinned chain as FBX 5.x files hold one (no pivots, offsets or rotation
// orders): a mesh, a camera, rest rotations, keys of the kinds 5.x takes
// write (cubic with a weighted right or next-left handle, constant,
// linear), and a take of no length. Every number is one a float holds, so
// that the 7.x copy (which stores keys as floats) reads as the 5.x one.
inline SceneSpec Flat() {
  SceneSpec scene;
  scene.models.emplace_back("Body", -1, "Mesh");
  ModelSpec hips("Hips");
  hips.joint = true;
  hips.vectors["Lcl Translation"] = {0, 1, 0};
  hips.vectors["Lcl Rotation"] = {0, 90, 0};
  scene.models.push_back(hips);
  ModelSpec thigh("Thigh", 1);
  thigh.joint = true;
  thigh.vectors["Lcl Translation"] = {0.25, -0.5, 0};
  thigh.vectors["Lcl Rotation"] = {10, 0, 0};
  thigh.vectors["Lcl Scaling"] = {1, 1.5, 1};
  scene.models.push_back(thigh);
  ModelSpec end("ThighEnd", 2, "Null");
  end.vectors["Lcl Translation"] = {0, -0.5, 0};
  scene.models.push_back(end);
  scene.models.emplace_back("Eye", 1, "Camera");
  Key out = Cubic(0, -20, 0, 0);
  out.flags |= kWeightedRight;
  out.rightWeight = 0.25;
  Key back = Cubic(Frames(12), 40, 30, -10);
  back.flags |= kWeightedNextLeft;
  back.nextLeftWeight = 0.5;
  CurveNodeSpec r;
  r.model = 2;
  r.property = "Lcl Rotation";
  r.curves[0] = CurveSpec{{out, back, Linear(Frames(24), -20)}};
  r.defaults = {10, 0, 0};  // what the model holds
  CurveNodeSpec t;
  t.model = 1;
  t.curves[1] = CurveSpec{
      {Constant(0, 1), Constant(Frames(12), 1.25), Linear(Frames(24), 1)}};
  t.defaults = {0, 1, 0};
  CurveNodeSpec turn;
  turn.model = 1;
  turn.property = "Lcl Rotation";
  turn.curves[2] = CurveSpec{{Linear(0, 0), Linear(Frames(24), 45)}};
  turn.defaults = {0, 90, 0};
  LayerSpec layer;
  layer.nodes = {r, t, turn};
  scene.stacks.push_back({"Walk", 0, Frames(24), {layer}});
  scene.stacks.push_back({"(internal)", 0, 0, {}});
  return scene;
}

}  // namespace fbx_test_scenes

#endif  // KIN_TESTS_HOST_IMPORT_FBX_FBX_TEST_SCENES_H_
