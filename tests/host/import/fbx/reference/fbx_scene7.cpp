// FBX 7.x: objects with ids, linked by the Connections section.
#include <cstring>
#include <set>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "fbx_scene_readers.h"

namespace fbx_reference {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& why) {
  throw std::runtime_error("fbx reference: " + what + ": " + why);
}

// One record of the `Objects` section, kept under its integer id.
struct Object {
  const Node* node = nullptr;
  std::string type;     // the record's name: "Model", "AnimationCurve", ...
  std::string name;     // without its class
  std::string subtype;  // the third value: "LimbNode", "Cluster", ...
};

// One `C` record of `Connections`. `property` is set only when the record has a fourth value, as
// `OP` links to a property do.
struct Link {
  std::string kind;  // "OO", "OP", ...
  int64_t child = 0;
  int64_t parent = 0;
  std::string property;
};

using Properties = std::map<std::string, std::vector<double>>;

// The property templates of `Definitions`, by object type.
std::map<std::string, Properties> Templates(const Document& document) {
  // Each `ObjectType` record's `PropertyTemplate` properties are read into the map under that
  // type's name, e.g. "Model"; types without a template get no entry.
  std::map<std::string, Properties> templates;
  const Node* definitions = document.Top("Definitions");
  if (definitions == nullptr) return templates;
  for (const Node& type : definitions->children) {
    if (type.name != "ObjectType" || type.values.empty()) continue;
    for (const Node& t : type.children) {
      if (t.name == "PropertyTemplate") {
        ReadProperties(t.Child("Properties70"), &templates[type.TextAt(0)]);
      }
    }
  }
  return templates;
}

// Starts from a copy of the template for the object's type, if there is one, then reads the
// object's own `Properties70` into it.
Properties PropertiesOf(const Object& object,
                        const std::map<std::string, Properties>& templates) {
  Properties properties;
  const auto found = templates.find(object.type);
  if (found != templates.end()) properties = found->second;
  ReadProperties(object.node->Child("Properties70"), &properties);
  return properties;
}

// The four data words of a key attribute entry, as 32-bit patterns.
std::vector<uint32_t> DataWords(const Node& data) {
  // Raw float bit patterns are returned as they are. Otherwise each entry is rebuilt: an integer
  // array's values are truncated to 32 bits, and reals are narrowed to float and their bits
  // copied, so 1.0 becomes 0x3f800000.
  const Value& v = data.values.at(0);
  if (!v.floatBits.empty() || v.reals.empty()) return v.floatBits;
  std::vector<uint32_t> words;
  for (size_t i = 0; i < v.reals.size(); ++i) {
    if (v.integerArray) {
      words.push_back(static_cast<uint32_t>(v.integers[i]));
    } else {
      const float f = static_cast<float>(v.reals[i]);
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      words.push_back(bits);
    }
  }
  return words;
}

// Reinterprets the 32 bits as an IEEE float, then widens it to double.
double WordAsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// With no node, the default `Extrapolation` is returned. The mode is the first letter of a text
// Type, or the integer Type cast to a char.
Extrapolation ExtrapolationOf(const Node* node) {
  Extrapolation e;
  if (node == nullptr) return e;
  const Node* type = node->Child("Type");
  if (type != nullptr && !type->values.empty()) {
    const Value& v = type->values[0];
    e.mode = !v.text.empty() ? v.text[0] : static_cast<char>(v.integer);
  }
  const Node* repetition = node->Child("Repetition");
  if (repetition != nullptr && !repetition->values.empty()) {
    e.repetitions = static_cast<int>(repetition->IntegerAt(0));
  }
  return e;
}

// Each `KeyAttrFlags` entry, with its four data words, applies to the next `KeyAttrRefCount` keys.
// With counts {2, 3}, keys 0 and 1 take entry 0 and keys 2 to 4 take entry 1. Zero counts are
// stepped over by the inner loop.
Curve ReadCurve(const Node& node, const std::string& what) {
  const Node* times = node.Child("KeyTime");
  const Node* values = node.Child("KeyValueFloat");
  if (values == nullptr) values = node.Child("KeyValueDouble");
  const Node* flags = node.Child("KeyAttrFlags");
  const Node* data = node.Child("KeyAttrDataFloat");
  const Node* counts = node.Child("KeyAttrRefCount");
  if (times == nullptr || values == nullptr) Fail(what, "a curve without keys");
  const std::vector<int64_t> keyTimes = times->IntegersFrom(0);
  const std::vector<double> keyValues = values->RealsFrom(0);
  if (keyTimes.size() != keyValues.size()) {
    Fail(what, "KeyTime and KeyValueFloat differ in length");
  }
  std::vector<int64_t> keyFlags, refCounts;
  std::vector<uint32_t> words;
  if (flags != nullptr) keyFlags = flags->IntegersFrom(0);
  if (counts != nullptr) refCounts = counts->IntegersFrom(0);
  if (data != nullptr) words = DataWords(*data);
  // Keys without attributes get one linear entry with zero data covering all of them; with no keys
  // at all, every array stays empty and the checks pass.
  if (keyFlags.empty() && !keyTimes.empty()) {
    // No attributes: every key linear.
    keyFlags = {kLinear};
    refCounts = {static_cast<int64_t>(keyTimes.size())};
    words = {0, 0, 0, 0};
  }
  // Each attribute entry needs one reference count and four data words.
  if (refCounts.size() != keyFlags.size() ||
      words.size() != 4 * keyFlags.size()) {
    Fail(what, "key attribute arrays of different lengths");
  }
  std::vector<StoredKey> keys;
  size_t entry = 0;
  // `left` counts the keys the current entry still covers.
  int64_t left = refCounts.empty() ? 0 : refCounts[0];
  for (size_t k = 0; k < keyTimes.size(); ++k) {
    while (left <= 0) {
      if (++entry >= refCounts.size()) {
        Fail(what, "KeyAttrRefCount covers fewer keys than KeyTime");
      }
      left = refCounts[entry];
    }
    --left;
    StoredKey key;
    key.time = keyTimes[k];
    key.value = keyValues[k];
    key.flags = static_cast<uint32_t>(keyFlags[entry]);
    key.rightData = WordAsFloat(words[4 * entry]);
    key.nextLeftData = WordAsFloat(words[4 * entry + 1]);
    // The third word is read two ways: as a float for the TCB bias, and as two 16-bit weights over
    // 9999. The low half gives the right weight and the high half the next key's left weight, so
    // 0x0D050D05 gives 3333/9999, about 0.333, for both.
    const uint32_t packed = words[4 * entry + 2];
    key.tcbBias = WordAsFloat(packed);
    key.rightWeight = (packed & 0xffff) / 9999.0;
    key.nextLeftWeight = (packed >> 16) / 9999.0;
    keys.push_back(key);
  }
  return Curve(std::move(keys),
               ExtrapolationOf(node.Child("Pre-Extrapolation")),
               ExtrapolationOf(node.Child("Post-Extrapolation")), what);
}

using Window = std::pair<int64_t, int64_t>;  // start, stop (ticks)

// The LocalTime of each take in the file's Takes section, by name.
std::map<std::string, Window> TakeWindows(const Document& document) {
  // A record that is not a named Take, or lacks `LocalTime`, is skipped. A repeated take name
  // keeps the last window.
  std::map<std::string, Window> windows;
  const Node* takes = document.Top("Takes");
  if (takes == nullptr) return windows;
  for (const Node& take : takes->children) {
    const Node* time = take.Child("LocalTime");
    if (take.name != "Take" || take.values.empty() || time == nullptr) continue;
    windows[take.TextAt(0)] = {time->IntegerAt(0), time->IntegerAt(1)};
  }
  return windows;
}

// A stack's window: the first of its LocalStart/LocalStop, its take's
// LocalTime, its ReferenceStart/ReferenceStop and the file's time span
// whose ends differ (fbx_scene.h).
Window StackWindow(const std::string& name, const Properties& stack,
                   const std::map<std::string, Window>& takes,
                   const Properties& settings) {
  // A missing property reads as tick 0.
  const auto time = [](const Properties& p, const char* property) {
    const auto found = p.find(property);
    return found == p.end() ? 0 : static_cast<int64_t>(found->second[0]);
  };
  const auto pair = [&](const Properties& p, const char* start,
                        const char* stop) {
    return Window{time(p, start), time(p, stop)};
  };
  std::vector<Window> candidates{pair(stack, "LocalStart", "LocalStop")};
  const auto take = takes.find(name);
  if (take != takes.end()) candidates.push_back(take->second);
  candidates.push_back(pair(stack, "ReferenceStart", "ReferenceStop"));
  candidates.push_back(pair(settings, "TimeSpanStart", "TimeSpanStop"));
  // Candidates are tried in order, and the first whose ends differ wins, even if stop precedes
  // start. With no Local or Reference properties, a take `LocalTime` of {0, 1000} gives {0, 1000}.
  // If every candidate has equal ends, the LocalStart/LocalStop pair is returned.
  for (const Window& window : candidates) {
    if (window.first != window.second) return window;
  }
  return candidates.front();
}

// Maps a curve property to a `CurveNode` slot: d|X, d|Y and d|Z give 0 to 2, any other "d|" name
// gives 0, and anything else gives -1.
int ComponentOf(const std::string& property) {
  if (property == "d|X") return 0;
  if (property == "d|Y") return 1;
  if (property == "d|Z") return 2;
  if (property.rfind("d|", 0) == 0) return 0;  // d|Weight, d|Visibility ...
  return -1;
}

}  // namespace

// Reads objects and connections once, then builds models and their hierarchy, curves, curve nodes,
// layers and stacks in that order. Each stage looks up the earlier ones by object id.
Scene ReadScene7(const Document& document, const std::string& what) {
  Scene scene;
  scene.version = document.version;
  scene.framesPerSecond = FrameRateOf(document.Top("GlobalSettings"));
  if (scene.framesPerSecond <= 0) {
    scene.framesPerSecond = 30;
    scene.notes.push_back("no time mode: 30 frames per second");
  }
  const std::map<std::string, Properties> templates = Templates(document);

  // Objects by id, in file order.
  std::map<int64_t, Object> objects;
  std::vector<int64_t> order;
  if (const Node* section = document.Top("Objects")) {
    for (const Node& node : section->children) {
      // Only records whose first value is an integer id become objects; name and subtype stay
      // empty when their values are absent or not text.
      if (node.values.empty() || node.values[0].kind != Value::Kind::kInteger) {
        continue;
      }
      Object object;
      object.node = &node;
      object.type = node.name;
      if (node.values.size() > 1 && node.values[1].kind == Value::Kind::kText) {
        object.name = ObjectName(node.values[1].text);
      }
      if (node.values.size() > 2 && node.values[2].kind == Value::Kind::kText) {
        object.subtype = node.values[2].text;
      }
      objects[node.values[0].integer] = object;
      order.push_back(node.values[0].integer);
    }
  }
  std::vector<Link> links;
  if (const Node* section = document.Top("Connections")) {
    for (const Node& c : section->children) {
      // Records named other than `C`, or with fewer than three values, are skipped.
      if (c.name != "C" || c.values.size() < 3) continue;
      Link link{c.TextAt(0), c.IntegerAt(1), c.IntegerAt(2), ""};
      if (c.values.size() > 3) link.property = c.TextAt(3);
      links.push_back(link);
    }
  }
  // Models.
  std::map<int64_t, int> modelIndex;
  for (int64_t id : order) {
    const Object& object = objects[id];
    if (object.type != "Model") continue;
    Model model;
    model.name = object.name;
    model.properties = PropertiesOf(object, templates);
    if (object.subtype == "Mesh") model.kind = ModelKind::kMesh;
    if (object.subtype == "Camera") model.kind = ModelKind::kCamera;
    if (object.subtype == "Light") model.kind = ModelKind::kLight;
    modelIndex[id] = static_cast<int>(scene.models.size());
    scene.models.push_back(model);
  }
  // All Cluster deformers are known before any link is read, so connection order does not matter
  // for joints.
  std::set<int64_t> clusters;
  for (const auto& [id, object] : objects) {
    if (object.type == "Deformer" && object.subtype == "Cluster") {
      clusters.insert(id);
    }
  }
  std::vector<char> placed(scene.models.size(), 0);
  for (const Link& link : links) {
    if (link.kind != "OO") continue;
    const auto child = modelIndex.find(link.child);
    const auto parentModel = modelIndex.find(link.parent);
    if (child != modelIndex.end()) {
      Model& model = scene.models[child->second];
      // A parent id of 0 stands for the scene root; a cluster parent marks the child as a skin
      // joint.
      if (parentModel != modelIndex.end() || link.parent == 0) {
        if (placed[child->second]) {
          Fail(what, "model '" + model.name + "' has two parents");
        }
        placed[child->second] = 1;
        if (link.parent == 0) {
          scene.roots.push_back(child->second);
        } else {
          model.parent = parentModel->second;
          scene.models[parentModel->second].children.push_back(child->second);
        }
      } else if (clusters.count(link.parent)) {
        model.joint = true;
      }
    }
    // What is attached to a model tells what it is.
    if (parentModel != modelIndex.end()) {
      Model& model = scene.models[parentModel->second];
      const auto found = objects.find(link.child);
      if (found != objects.end()) {
        const Object& attached = found->second;
        if (attached.type == "Geometry") model.kind = ModelKind::kMesh;
        if (attached.type == "NodeAttribute" && attached.subtype == "Camera") {
          model.kind = ModelKind::kCamera;
        }
        if (attached.type == "NodeAttribute" && attached.subtype == "Light") {
          model.kind = ModelKind::kLight;
        }
      }
    }
  }
  for (size_t m = 0; m < scene.models.size(); ++m) {
    if (!placed[m]) {
      scene.notes.push_back("model '" + scene.models[m].name +
                            "' is connected to no parent: left out");
    }
    NoteTransformLimits(scene.models[m], &scene.notes);
  }
  // A cycle among the models would leave some unreachable from the roots.
  {
    // Walks down from the roots and fails once more models have been visited than exist.
    size_t reached = 0;
    std::vector<int> open = scene.roots;
    while (!open.empty()) {
      const int m = open.back();
      open.pop_back();
      if (++reached > scene.models.size()) Fail(what, "models in a cycle");
      for (int c : scene.models[m].children) open.push_back(c);
    }
  }

  // Curves, curve nodes, layers, stacks.
  std::map<int64_t, Curve> curves;
  // Every AnimationCurve is read, even one no curve node uses, so a malformed one fails the whole
  // scene.
  for (int64_t id : order) {
    const Object& object = objects[id];
    if (object.type == "AnimationCurve") {
      curves[id] =
          ReadCurve(*object.node, "AnimationCurve " + std::to_string(id));
    }
  }
  std::map<int64_t, CurveNode> curveNodes;
  for (int64_t id : order) {
    const Object& object = objects[id];
    if (object.type != "AnimationCurveNode") continue;
    // Defaults come from the curve node's own `Properties70` only; no template is applied.
    CurveNode& node = curveNodes[id];
    Properties defaults;
    ReadProperties(object.node->Child("Properties70"), &defaults);
    for (const auto& [name, values] : defaults) {
      const int component = ComponentOf(name);
      if (component >= 0) node.defaults[component] = values[0];
    }
  }
  // An `OP` link from a curve to a curve node fills the slot named by its property, such as d|Y to
  // slot 1. Empty curves are skipped.
  for (const Link& link : links) {
    if (link.kind == "OP" && curves.count(link.child) &&
        curveNodes.count(link.parent)) {
      const int component = ComponentOf(link.property);
      if (component < 0) continue;
      if (!curves[link.child].Empty()) {
        curveNodes[link.parent].curves[component] = curves[link.child];
      }
    }
  }
  std::map<int64_t, Layer> layers;
  for (int64_t id : order) {
    const Object& object = objects[id];
    if (object.type != "AnimationLayer") continue;
    const Properties p = PropertiesOf(object, templates);
    Layer& layer = layers[id];
    layer.name = object.name;
    const auto number = [&](const char* name, double fallback) {
      const auto found = p.find(name);
      return found == p.end() ? fallback : found->second[0];
    };
    // Missing layer properties take these defaults: weight 100, and 0 for mute, solo, blend mode
    // and both accumulation modes.
    layer.weight = number("Weight", 100);
    layer.mute = number("Mute", 0) != 0;
    layer.solo = number("Solo", 0) != 0;
    layer.blendMode = static_cast<int>(number("BlendMode", 0));
    layer.rotationAccumulation =
        static_cast<int>(number("RotationAccumulationMode", 0));
    layer.scaleAccumulation =
        static_cast<int>(number("ScaleAccumulationMode", 0));
  }
  // Curve node -> layer, and curve node -> the property it drives.
  std::map<int64_t, int64_t> layerOfNode;
  // A curve node linked `OO` to several layers keeps the last of them.
  for (const Link& link : links) {
    if (link.kind == "OO" && curveNodes.count(link.child) &&
        layers.count(link.parent)) {
      layerOfNode[link.child] = link.parent;
    }
  }
  // A curve node driving a model property enters its layer's `nodes` under the model index and
  // property name, e.g. "Lcl Rotation". A node with no layer is dropped.
  for (const Link& link : links) {
    if (link.kind != "OP" || !curveNodes.count(link.child)) continue;
    const auto layer = layerOfNode.find(link.child);
    const auto model = modelIndex.find(link.parent);
    if (layer != layerOfNode.end() && model != modelIndex.end()) {
      layers[layer->second].nodes[{model->second, link.property}] =
          curveNodes[link.child];
    }
    // A layer's own animated weight.
    const auto weighted = layers.find(link.parent);
    if (weighted != layers.end() && link.property == "Weight") {
      const CurveNode& node = curveNodes[link.child];
      if (node.curves[0]) weighted->second.weightCurve = node.curves[0];
    }
  }
  const std::map<std::string, Window> takeWindows = TakeWindows(document);
  // `GlobalSettings` properties supply the TimeSpan pair, the last fallback of `StackWindow`.
  Properties settings;
  if (const Node* global = document.Top("GlobalSettings")) {
    ReadProperties(global->Child("Properties70"), &settings);
  }
  for (int64_t id : order) {
    const Object& object = objects[id];
    if (object.type != "AnimationStack") continue;
    const Properties p = PropertiesOf(object, templates);
    Stack stack;
    stack.name = object.name;
    std::tie(stack.start, stack.stop) =
        StackWindow(stack.name, p, takeWindows, settings);
    // Layers are copied into the stack in link order. This comes after every layer is complete,
    // and a layer linked to two stacks appears in both.
    for (const Link& link : links) {
      if (link.kind == "OO" && link.parent == id && layers.count(link.child)) {
        stack.layers.push_back(layers[link.child]);
      }
    }
    // An empty or reversed window is only noted; the stack is still kept.
    if (stack.stop <= stack.start) {
      scene.notes.push_back("stack '" + stack.name +
                            "' has an empty window (LocalStart " +
                            std::to_string(stack.start) + ", LocalStop " +
                            std::to_string(stack.stop) + ")");
    }
    scene.stacks.push_back(std::move(stack));
  }
  return scene;
}

}  // namespace fbx_reference
