// What the tests' FBX reference takes from a file, in plain data: the models
// (nodes) with their transform properties and their tree, which of them
// are skin joints, and every animation stack (FBX 7.x) or take (FBX 6.x
// and 5.x) with its layers and curves. `ReadScene` fills it from any of
// them (5.x: fbx_scene5.cpp).
//
// FBX 7.x (the `Objects` and `Connections` sections):
//   - Model objects; a model's parent is the model (or the scene root, id 0)
//     an "OO" connection links it to, its children come in the order of
//     those connections. A model is a mesh when its type is "Mesh" or a
//     Geometry is connected to it, a camera or light when its type, or that
//     of a NodeAttribute connected to it, is "Camera" or "Light".
//   - Properties70 `P:` records (name, type, label, flags, values), over the
//     property templates of `Definitions` for that object type, over the
//     FBX defaults (scaling 1, everything else 0).
//   - A Deformer of type "Cluster" names its joint: the model connected to
//     it ("OO", the model as child).
//   - AnimationStack -> AnimationLayer ("OO", layers in connection order) ->
//     AnimationCurveNode ("OO" to the layer, "OP" to a model's property) ->
//     AnimationCurve ("OP" with "d|X", "d|Y", "d|Z"). A curve node's
//     Properties70 "d|X" ... give the value of each component no curve
//     drives. A layer's Weight, Mute, Solo, BlendMode,
//     RotationAccumulationMode, ScaleAccumulationMode come from its
//     properties (over the template); a curve node on its "Weight" property
//     animates the weight.
//   - A stack's window (the clip's span) is its LocalStart and LocalStop
//     (each 0 when absent, as MotionBuilder writes stacks starting at 0).
//     Where they are equal (both absent or zero included) it is the
//     LocalTime of the take of the same name in the file's `Takes` section,
//     else the stack's ReferenceStart and ReferenceStop, else
//     GlobalSettings' TimeSpanStart and TimeSpanStop: the window the FBX
//     SDK (2019.2) gives such a stack, as a converter built on it showed.
//   - AnimationCurve: KeyTime (ticks), KeyValueFloat, KeyAttrFlags,
//     KeyAttrDataFloat (four 32-bit words per entry: written as floats in
//     binary files and as the words' integer bits in ASCII ones),
//     KeyAttrRefCount (how many consecutive keys share each flags/data
//     entry), Pre-Extrapolation and Post-Extrapolation.
// FBX 6.x:
//   - Models are named ("Model::Hips"), connections name them ("Connect:
//     "OO", child, parent", "Model::Scene" being the root), properties are
//     Properties60 `Property:` records (name, type, flags, values).
//   - Each Take is a clip (its LocalTime the window) with one layer: per
//     model, `Channel: "Transform"` holds channels "T", "R", "S", each with
//     "X", "Y", "Z" channels of keys. A key is its time, its value and a
//     letter: "C" constant, then "s" (hold) or "n" (take the next value);
//     "L" linear; "U" cubic, then "s" and the right and next-left slopes
//     (user tangents) or "a" alone (auto tangents), then "n" (weights a
//     third), "a" and the right and next-left weights, or "r" and the right
//     weight; or "t" and the tension, continuity and bias of a TCB key,
//     with no weights. (As the 6.x samples store them: the Maya sample's
//     7.x copy carries the same keys as flags and data words, weights as
//     1/9999 counts to the 6.x decimals.) Other letters are refused.
//   - An "a" key is auto, time-independent and clamp progressive (flags
//     0x6108: flat at the first and last key and at local extremes, the
//     slope through the neighbours shortened elsewhere): the rule chosen
//     for these keys, which store no mode of their own (the FBX SDK's own
//     reading of 6.1 files does not follow it).
#ifndef KIN_TESTS_HOST_IMPORT_FBX_REFERENCE_FBX_SCENE_H_
#define KIN_TESTS_HOST_IMPORT_FBX_REFERENCE_FBX_SCENE_H_

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fbx_curve.h"
#include "fbx_document.h"
#include "fbx_math.h"

namespace fbx_reference {

enum class ModelKind { kPlain, kMesh, kCamera, kLight };

struct Model {
  std::string name;  // without the class ("Hips")
  int parent = -1;   // index into the models; -1: the scene root
  std::vector<int> children;
  ModelKind kind = ModelKind::kPlain;
  bool joint = false;  // the joint of a skin cluster
  // Every numeric property, its values (a vector property has three).
  std::map<std::string, std::vector<double>> properties;

  Vec3 Vector(const std::string& property) const;  // FBX default if absent
  double Number(const std::string& property, double fallback) const;
};

// The curves one layer gives one property of one model.
struct CurveNode {
  std::array<std::optional<Curve>, 3> curves;
  std::array<std::optional<double>, 3> defaults;  // "d|X" ...
};

struct Layer {
  std::string name;
  double weight = 100;  // percent
  std::optional<Curve> weightCurve;
  bool mute = false;
  bool solo = false;
  int blendMode = 0;             // 0 additive, 1 override, 2 passthrough
  int rotationAccumulation = 0;  // 0 by layer, 1 by channel
  int scaleAccumulation = 0;     // 0 multiply, 1 additive
  // (model index, property name) -> its curves in this layer
  std::map<std::pair<int, std::string>, CurveNode> nodes;
};

struct Stack {
  std::string name;
  int64_t start = 0;  // ticks
  int64_t stop = 0;
  std::vector<Layer> layers;
};

struct Scene {
  int version = 0;
  double framesPerSecond = 30;
  std::vector<Model> models;
  std::vector<int> roots;  // the top-level models, in order
  std::vector<Stack> stacks;
  // What was read but is not honoured, for the tests to report.
  std::vector<std::string> notes;
};

// Reads the scene of `document`. Throws std::runtime_error (naming `what`)
// on what this reference does not read.
Scene ReadScene(const Document& document, const std::string& what);

// FBX time modes (GlobalSettings TimeMode) as frames per second; 0 for the
// custom rate (mode 14) and for unknown modes.
double TimeModeRate(int mode);

}  // namespace fbx_reference

#endif  // KIN_TESTS_HOST_IMPORT_FBX_REFERENCE_FBX_SCENE_H_
