// FBX 5.x (5000, 5800): flat records. A binary file's header says 3000,
// FBXHeaderExtension/FBXVersion the version. Every `Model:` record stands
// at the top level, named "Bone01" (or "Bone01\0\1Model"):
//   - its children are the models its `Children:` list names, in order; a
//     model no list names is a top-level model (in file order);
//   - its rest translation, rotation and scaling are the `Default` values
//     of its `Channel: "Transform"` -> "T", "R", "S" -> "X", "Y", "Z" (the
//     files state no pivots, pre- or post-rotations or rotation order);
//   - it is a mesh when it holds `Vertices`, a camera or light when its
//     TypeFlags (or Type) says so; each `Link:` under a mesh names a joint
//     of its skin;
//   - the frame rate is the top-level `Settings:` record's FrameRate.
// Takes are as in 6.x files, models named alone, keys by the letters of
// their KeyVer (fbx_take_keys.cpp).
#include <cstdlib>
#include <stdexcept>

#include "fbx_scene_readers.h"

namespace fbx_reference {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& why) {
  throw std::runtime_error("fbx reference: " + what + ": " + why);
}

// The child `Channel: "<name>"` of `parent`, or nullptr.
const Node* ChannelOf(const Node& parent, const std::string& name) {
  for (const Node& child : parent.children) {
    if (child.name == "Channel" && !child.values.empty() &&
        child.values[0].kind == Value::Kind::kText &&
        child.values[0].text == name) {
      return &child;
    }
  }
  return nullptr;
}

std::string TextOf(const Node& node, const std::string& child) {
  const Node* found = node.Child(child);
  return found != nullptr && !found->values.empty() &&
                 found->values[0].kind == Value::Kind::kText
             ? found->values[0].text
             : std::string();
}

const char* const kParts[3][2] = {
    {"T", "Lcl Translation"}, {"R", "Lcl Rotation"}, {"S", "Lcl Scaling"}};
const char* const kAxes[3] = {"X", "Y", "Z"};

}  // namespace

Scene ReadScene5(const Document& document, const std::string& what) {
  Scene scene;
  const Node* header = document.Top("FBXHeaderExtension");
  const Node* version = header ? header->Child("FBXVersion") : nullptr;
  scene.version = version != nullptr ? static_cast<int>(version->IntegerAt(0))
                                     : document.version;
  if (scene.version != 5000 && scene.version != 5800) {
    Fail(what, "FBX version " + std::to_string(scene.version) +
                   " is not read by this reference");
  }
  const Node* settings = document.Top("Settings");
  const Node* rate = settings ? settings->Child("FrameRate") : nullptr;
  if (rate != nullptr && !rate->values.empty()) {
    scene.framesPerSecond =
        rate->values[0].kind == Value::Kind::kText
            ? std::strtod(rate->values[0].text.c_str(), nullptr)
            : rate->NumberAt(0);
  }
  if (scene.framesPerSecond <= 0 || rate == nullptr) {
    scene.framesPerSecond = 30;
    scene.notes.push_back("no frame rate: 30 frames per second");
  }

  std::map<std::string, int> modelIndex;  // by name
  std::vector<const Node*> records;
  for (const Node& node : document.top) {
    if (node.name != "Model") continue;
    Model model;
    model.name = ObjectName(node.TextAt(0));
    if (modelIndex.count(model.name)) {
      Fail(what, "two models named '" + model.name + "'");
    }
    const std::string type = TextOf(node, "Type");
    const std::string flags = TextOf(node, "TypeFlags");
    if (node.Child("Vertices") != nullptr) {
      model.kind = ModelKind::kMesh;
    } else if (type == "Camera" || flags == "Camera") {
      model.kind = ModelKind::kCamera;
    } else if (type == "Light" || flags == "Light") {
      model.kind = ModelKind::kLight;
    }
    // 5.x files state no inherit type; FBX's default is 1.
    model.properties["InheritType"] = {1};
    if (const Node* transform = ChannelOf(node, "Transform")) {
      for (const auto& part : kParts) {
        const Node* channel = ChannelOf(*transform, part[0]);
        if (channel == nullptr) continue;
        Vec3 rest = model.Vector(part[1]);
        for (int a = 0; a < 3; ++a) {
          const Node* axis = ChannelOf(*channel, kAxes[a]);
          const Node* d = axis ? axis->Child("Default") : nullptr;
          if (d != nullptr) rest[a] = d->NumberAt(0);
        }
        model.properties[part[1]] = {rest[0], rest[1], rest[2]};
      }
    }
    modelIndex[model.name] = static_cast<int>(scene.models.size());
    scene.models.push_back(model);
    records.push_back(&node);
  }
  const auto find = [&](const Value& name, const std::string& owner) {
    const auto found = name.kind == Value::Kind::kText
                           ? modelIndex.find(ObjectName(name.text))
                           : modelIndex.end();
    if (found == modelIndex.end()) {
      Fail(what, "model '" + owner + "' names a model the file does not have");
    }
    return found->second;
  };
  for (size_t m = 0; m < records.size(); ++m) {
    const std::string owner = scene.models[m].name;
    for (const Node& child : records[m]->children) {
      if (child.name == "Children") {
        for (const Value& name : child.values) {
          const int c = find(name, owner);
          if (scene.models[c].parent >= 0 || c == static_cast<int>(m)) {
            Fail(what, "model '" + scene.models[c].name + "' has two parents");
          }
          scene.models[c].parent = static_cast<int>(m);
          scene.models[m].children.push_back(c);
        }
      } else if (child.name == "Link" && !child.values.empty()) {
        scene.models[find(child.values[0], owner)].joint = true;
      }
    }
  }
  for (size_t m = 0; m < scene.models.size(); ++m) {
    if (scene.models[m].parent < 0) scene.roots.push_back(static_cast<int>(m));
  }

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
        const auto model = modelIndex.find(ObjectName(entry.TextAt(0)));
        if (model == modelIndex.end()) continue;
        const Node* transform = ChannelOf(entry, "Transform");
        if (transform == nullptr) continue;
        for (const auto& part : kParts) {
          const Node* channel = ChannelOf(*transform, part[0]);
          if (channel == nullptr) continue;
          CurveNode node;
          for (int a = 0; a < 3; ++a) {
            const Node* axis = ChannelOf(*channel, kAxes[a]);
            if (axis == nullptr) continue;
            if (const Node* d = axis->Child("Default")) {
              node.defaults[a] = d->NumberAt(0);
            }
            Curve curve =
                ReadTakeKeys(*axis, "take '" + stack.name + "', model '" +
                                        scene.models[model->second].name +
                                        "', " + part[0] + "." + kAxes[a]);
            if (!curve.Empty()) node.curves[a] = std::move(curve);
          }
          layer.nodes[{model->second, part[1]}] = std::move(node);
        }
      }
      stack.layers.push_back(std::move(layer));
      scene.stacks.push_back(std::move(stack));
    }
  }
  return scene;
}

}  // namespace fbx_reference
