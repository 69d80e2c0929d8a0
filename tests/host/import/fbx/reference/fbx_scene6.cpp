// FBX 6.x: objects linked by name, animation in takes.
#include <cstdlib>
#include <set>
#include <stdexcept>

#include "fbx_scene_readers.h"

namespace fbx_reference {
namespace {

// Every failure in this reader is thrown as a `std::runtime_error`, with `what` naming the source
// and `why` the fault, so no partial `Scene` is ever returned.
[[noreturn]] void Fail(const std::string& what, const std::string& why) {
  throw std::runtime_error("fbx reference: " + what + ": " + why);
}

// A connection whose parent's name, after `ObjectName`, is exactly "Scene" makes its child a
// top-level model.
bool IsSceneRoot(const std::string& raw) { return ObjectName(raw) == "Scene"; }

}  // namespace

// Reads frame rate and models from `Objects`, parents and skin joints from `OO` connections, then
// takes. It throws on duplicate model names, on a model given two parents and on bad take keys.
Scene ReadScene6(const Document& document, const std::string& what) {
  Scene scene;
  scene.version = document.version;
  // FBX 6 keeps its GlobalSettings among the objects.
  const Node* objectList = document.Top("Objects");
  const Node* settings =
      objectList ? objectList->Child("GlobalSettings") : nullptr;
  // The frame rate is looked up in `Objects/GlobalSettings` first, then in a top-level
  // `GlobalSettings`; a non-positive result falls through to `Version5/Settings/FrameRate`.
  scene.framesPerSecond =
      FrameRateOf(settings ? settings : document.Top("GlobalSettings"));
  if (scene.framesPerSecond <= 0) {
    const Node* v5 = document.Top("Version5");
    const Node* v5Settings = v5 ? v5->Child("Settings") : nullptr;
    const Node* rate = v5Settings ? v5Settings->Child("FrameRate") : nullptr;
    if (rate != nullptr && !rate->values.empty()) {
      // A text FrameRate is parsed with `strtod`, so unreadable text gives 0 and ends in the 30
      // fps fallback below.
      scene.framesPerSecond =
          rate->values[0].kind == Value::Kind::kText
              ? std::strtod(rate->values[0].text.c_str(), nullptr)
              : rate->NumberAt(0);
    }
  }
  if (scene.framesPerSecond <= 0) {
    scene.framesPerSecond = 30;
    scene.notes.push_back("no frame rate: 30 frames per second");
  }

  // Keys are the raw, class-qualified names, because `Connect` records and take entries name
  // objects that way.
  std::map<std::string, int> modelIndex;  // by raw name
  std::set<std::string> clusters;
  if (const Node* objects = document.Top("Objects")) {
    for (const Node& node : objects->children) {
      if (node.values.empty() || node.values[0].kind != Value::Kind::kText) {
        continue;
      }
      const std::string& raw = node.values[0].text;
      const std::string subtype =
          node.values.size() > 1 && node.values[1].kind == Value::Kind::kText
              ? node.values[1].text
              : "";
      // Cluster names are gathered in the same pass as the models. Connections are read only
      // afterwards, so a cluster may come after its joints in `Objects`.
      if (node.name == "Deformer" && subtype == "Cluster") clusters.insert(raw);
      if (node.name != "Model") continue;
      Model model;
      model.name = ObjectName(raw);
      // Properties come only from `Properties60`; a subtype other than Mesh, Camera or Light
      // leaves `Model`'s default kind.
      ReadProperties(node.Child("Properties60"), &model.properties);
      if (subtype == "Mesh") model.kind = ModelKind::kMesh;
      if (subtype == "Camera") model.kind = ModelKind::kCamera;
      if (subtype == "Light") model.kind = ModelKind::kLight;
      if (modelIndex.count(raw)) Fail(what, "two models named '" + raw + "'");
      modelIndex[raw] = static_cast<int>(scene.models.size());
      scene.models.push_back(model);
    }
  }
  // `placed` marks models that got a parent, whether a model or the scene root, so a second parent
  // can be detected.
  std::vector<char> placed(scene.models.size(), 0);
  if (const Node* connections = document.Top("Connections")) {
    for (const Node& c : connections->children) {
      // Only `OO` connections with at least three values count, and only when the child is a known
      // model; other children are skipped.
      if (c.name != "Connect" || c.values.size() < 3 || c.TextAt(0) != "OO") {
        continue;
      }
      const auto child = modelIndex.find(c.TextAt(1));
      if (child == modelIndex.end()) continue;
      const std::string& parent = c.TextAt(2);
      const auto parentModel = modelIndex.find(parent);
      Model& model = scene.models[child->second];
      // A model or scene-root parent places the child, and a cluster parent marks it as a skin
      // joint. Any other parent is ignored.
      if (parentModel != modelIndex.end() || IsSceneRoot(parent)) {
        if (placed[child->second]) {
          Fail(what, "model '" + model.name + "' has two parents");
        }
        placed[child->second] = 1;
        // Roots keep the order of their connections, not file order.
        if (parentModel == modelIndex.end()) {
          scene.roots.push_back(child->second);
        } else {
          model.parent = parentModel->second;
          scene.models[parentModel->second].children.push_back(child->second);
        }
      } else if (clusters.count(parent)) {
        model.joint = true;
      }
    }
  }
  for (size_t m = 0; m < scene.models.size(); ++m) {
    // An unplaced model stays in `scene.models`, but it is in neither `roots` nor any `children`,
    // so a walk from the roots never reaches it.
    if (!placed[m]) {
      scene.notes.push_back("model '" + scene.models[m].name +
                            "' is connected to no parent: left out");
    }
    NoteTransformLimits(scene.models[m], &scene.notes);
  }

  static const char* kParts[3][2] = {
      {"T", "Lcl Translation"}, {"R", "Lcl Rotation"}, {"S", "Lcl Scaling"}};
  static const char* kAxes[3] = {"X", "Y", "Z"};
  if (const Node* takes = document.Top("Takes")) {
    for (const Node& take : takes->children) {
      if (take.name != "Take" || take.values.empty()) continue;
      Stack stack;
      stack.name = take.TextAt(0);
      if (const Node* window = take.Child("LocalTime")) {
        stack.start = window->IntegerAt(0);
        stack.stop = window->IntegerAt(1);
      }
      Layer layer;
      layer.name = stack.name;
      for (const Node& entry : take.children) {
        if (entry.name != "Model" || entry.values.empty()) continue;
        const auto model = modelIndex.find(entry.TextAt(0));
        if (model == modelIndex.end()) continue;
        const Node* transform = nullptr;
        // If a take entry holds several Transform channels, the last one wins.
        for (const Node& channel : entry.children) {
          if (channel.name == "Channel" && !channel.values.empty() &&
              channel.TextAt(0) == "Transform") {
            transform = &channel;
          }
        }
        if (transform == nullptr) continue;
        // Each part channel is matched against T, R and S. A matched part writes one `CurveNode`
        // keyed by model index and property name, so a repeated part replaces the earlier one.
        // Axes other than X, Y and Z are ignored, and missing axes keep `CurveNode`'s defaults.
        for (const Node& part : transform->children) {
          if (part.name != "Channel" || part.values.empty()) continue;
          for (const auto& names : kParts) {
            if (part.TextAt(0) != names[0]) continue;
            CurveNode node;
            for (const Node& axis : part.children) {
              if (axis.name != "Channel" || axis.values.empty()) continue;
              for (int a = 0; a < 3; ++a) {
                if (axis.TextAt(0) != kAxes[a]) continue;
                if (const Node* d = axis.Child("Default")) {
                  node.defaults[a] = d->NumberAt(0);
                }
                // For example "take 'Take 001', model 'Bone01', R.X", which labels key errors from
                // `ReadTakeKeys`.
                const std::string curveName = "take '" + stack.name +
                                              "', model '" +
                                              scene.models[model->second].name +
                                              "', " + names[0] + "." + kAxes[a];
                Curve curve = ReadTakeKeys(axis, curveName);
                // An empty curve is not stored, but its Default value above still is.
                if (!curve.Empty()) node.curves[a] = std::move(curve);
              }
            }
            layer.nodes[{model->second, names[1]}] = std::move(node);
          }
        }
      }
      // Each take becomes a stack holding exactly one layer that shares the take's name.
      stack.layers.push_back(std::move(layer));
      scene.stacks.push_back(std::move(stack));
    }
  }
  return scene;
}

}  // namespace fbx_reference
