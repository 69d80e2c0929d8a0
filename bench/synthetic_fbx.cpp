#include "bench/synthetic_fbx.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace kin_bench {
namespace {

constexpr int64_t kTicksPerSecond = 46186158000;
constexpr int64_t kTicksPerFrame = kTicksPerSecond / 30;
constexpr int32_t kVersion = 7400;
constexpr double kPi = 3.14159265358979323846;
// Cubic, automatic tangents, time-independent, clamped progressively: the
// flags Maya gives its keys.
constexpr int32_t kCubicAutoKey = 0x6108;
// The attribute data of such a key: both slopes 0 (computed by the reader)
// and the default weights and velocities, packed as FBX packs them.
constexpr uint32_t kDefaultWeights = 0x0D050505;

// An object's class and name: "Model::bone1" in ASCII, "bone1\0\1Model" in
// binary.
struct ObjectName {
  std::string className;
  std::string name;
};

template <typename T>
struct Array {
  std::vector<T> values;
  bool deflate = false;
};

// A float array that ASCII files write as the floats' 32-bit patterns, as
// FBX writes KeyAttrDataFloat.
struct FloatBits {
  std::vector<float> values;
};

// A deflated array of `count` zero elements of `type` (b i l f d), deflated
// as it is written, so that no array of that size is ever held. Binary
// files only.
struct DeflatedZeros {
  char type = 'f';
  uint32_t count = 0;
};

using Property = std::variant<int32_t, int64_t, double, std::string, ObjectName,
                              Array<int32_t>, Array<int64_t>, Array<float>,
                              FloatBits, DeflatedZeros>;

struct Node {
  explicit Node(std::string nodeName, std::vector<Property> values = {})
      : name(std::move(nodeName)), properties(std::move(values)) {}

  std::string name;
  std::vector<Property> properties;
  std::vector<Node> children;
  // Written with a body (`{ }` in ASCII, a closing null record in binary)
  // even when it has no children, as FBX writes its objects.
  bool body = false;

  bool HasBody() const { return body || !children.empty(); }

  Node& Add(std::string childName, std::vector<Property> values = {}) {
    children.emplace_back(std::move(childName), std::move(values));
    return children.back();
  }
};

uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float FromBits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// ---- the scene ----

// P: name, type, label, flags, values...
void AddP(Node* properties70, const std::string& name, const std::string& type,
          std::vector<Property> values) {
  // The label and flags FBX writers give each type; animatable ones "A".
  std::string label;
  std::string flags;
  if (type == "int") {
    label = "Integer";
  } else if (type == "KTime") {
    label = "Time";
  } else if (type == "double") {
    label = "Number";
  } else if (type != "enum") {
    flags = "A";
  }
  std::vector<Property> all{name, type, std::move(label), std::move(flags)};
  for (Property& value : values) all.push_back(std::move(value));
  properties70->Add("P", std::move(all));
}

Node HeaderExtension() {
  Node header("FBXHeaderExtension");
  header.Add("FBXHeaderVersion", {int32_t{1003}});
  header.Add("FBXVersion", {int32_t{kVersion}});
  header.Add("Creator", {std::string("kin-import-bench synthetic skeleton")});
  return header;
}

Node GlobalSettings(int64_t stopTicks) {
  Node settings("GlobalSettings");
  settings.Add("Version", {int32_t{1000}});
  Node& p = settings.Add("Properties70");
  AddP(&p, "UpAxis", "int", {int32_t{1}});
  AddP(&p, "UpAxisSign", "int", {int32_t{1}});
  AddP(&p, "FrontAxis", "int", {int32_t{2}});
  AddP(&p, "FrontAxisSign", "int", {int32_t{1}});
  AddP(&p, "CoordAxis", "int", {int32_t{0}});
  AddP(&p, "CoordAxisSign", "int", {int32_t{1}});
  AddP(&p, "UnitScaleFactor", "double", {1.0});
  AddP(&p, "TimeMode", "enum", {int32_t{6}});  // 30 frames per second
  AddP(&p, "TimeSpanStart", "KTime", {int64_t{0}});
  AddP(&p, "TimeSpanStop", "KTime", {stopTicks});
  return settings;
}

Node Definitions(const std::vector<std::pair<std::string, int32_t>>& counts) {
  Node definitions("Definitions");
  int32_t total = 0;
  for (const auto& entry : counts) total += entry.second;
  definitions.Add("Version", {int32_t{100}});
  definitions.Add("Count", {total});
  for (const auto& [type, count] : counts) {
    definitions.Add("ObjectType", {type}).Add("Count", {count});
  }
  return definitions;
}

// A smooth wave per bone and component: translations move a unit or two
// about the rest position, rotations swing by up to 40 degrees.
float KeyValue(bool rotation, int32_t bone, int component, int32_t frame) {
  const double period = (rotation ? 40.0 : 55.0) + bone % 17 + 3 * component;
  const double phase = 0.7 * component + 0.3 * bone;
  const double wave = std::sin(2 * kPi * frame / period + phase);
  if (rotation) return static_cast<float>(40 * wave);
  const double rest = component == 1 ? 10.0 : 0.0;
  return static_cast<float>(rest + 1.5 * wave);
}

// A curve of `frames` cubic keys with automatic tangents, one a frame, its
// key times and values deflated.
Node Curve(int64_t id, bool rotation, int32_t bone, int component,
           int32_t frames) {
  Node curve("AnimationCurve",
             {id, ObjectName{"AnimCurve", ""}, std::string()});
  curve.Add("Default", {0.0});
  curve.Add("KeyVer", {int32_t{4008}});
  Array<int64_t> times{{}, true};
  Array<float> values{{}, true};
  times.values.reserve(static_cast<size_t>(frames));
  values.values.reserve(static_cast<size_t>(frames));
  for (int32_t frame = 0; frame < frames; ++frame) {
    times.values.push_back(frame * kTicksPerFrame);
    values.values.push_back(KeyValue(rotation, bone, component, frame));
  }
  curve.Add("KeyTime", {std::move(times)});
  curve.Add("KeyValueFloat", {std::move(values)});
  curve.Add("KeyAttrFlags", {Array<int32_t>{{kCubicAutoKey}, false}});
  curve.Add("KeyAttrDataFloat",
            {FloatBits{{0.0f, 0.0f, FromBits(kDefaultWeights), 0.0f}}});
  curve.Add("KeyAttrRefCount", {Array<int32_t>{{frames}, false}});
  return curve;
}

// A bone: its LimbNode attribute and its model, connected to the model
// `parent` (0: the scene's root).
void AddBone(Node* objects, Node* connections, int64_t modelId,
             int64_t attributeId, int64_t parent, const std::string& name,
             double y) {
  Node& attribute = objects->Add(
      "NodeAttribute",
      {attributeId, ObjectName{"NodeAttribute", name}, "LimbNode"});
  AddP(&attribute.Add("Properties70"), "Size", "double", {1.0});
  attribute.Add("TypeFlags", {std::string("Skeleton")});

  Node& model =
      objects->Add("Model", {modelId, ObjectName{"Model", name}, "LimbNode"});
  model.Add("Version", {int32_t{232}});
  Node& p = model.Add("Properties70");
  AddP(&p, "Lcl Translation", "Lcl Translation", {0.0, y, 0.0});
  AddP(&p, "Lcl Rotation", "Lcl Rotation", {0.0, 0.0, 0.0});
  model.Add("Culling", {std::string("CullingOff")});
  connections->Add("C", {std::string("OO"), attributeId, modelId});
  connections->Add("C", {std::string("OO"), modelId, parent});
}

// An animation stack over `stopTicks` from 0.
Node& AddStack(Node* objects, int64_t id, int64_t stopTicks) {
  Node& stack =
      objects->Add("AnimationStack",
                   {id, ObjectName{"AnimStack", "Take 001"}, std::string()});
  Node& window = stack.Add("Properties70");
  AddP(&window, "LocalStart", "KTime", {int64_t{0}});
  AddP(&window, "LocalStop", "KTime", {stopTicks});
  AddP(&window, "ReferenceStart", "KTime", {int64_t{0}});
  AddP(&window, "ReferenceStop", "KTime", {stopTicks});
  return stack;
}

// The top-level nodes up to Objects and Connections, both empty, last.
Node FileOf(int64_t stopTicks,
            const std::vector<std::pair<std::string, int32_t>>& counts) {
  Node file("");
  file.children.push_back(HeaderExtension());
  file.children.push_back(GlobalSettings(stopTicks));
  file.children.push_back(Definitions(counts));
  file.Add("Objects");
  file.Add("Connections");
  return file;
}

Node Scene(FbxShape shape) {
  const int64_t stopTicks = (shape.frames - 1) * kTicksPerFrame;
  const auto bones = static_cast<int64_t>(shape.bones);
  const auto modelId = [](int64_t bone) { return 100000000000 + bone; };
  const auto attributeId = [](int64_t bone) { return 200000000000 + bone; };
  const int64_t stackId = 300000000000;
  const int64_t layerId = 300000000001;
  const auto curveNodeId = [](int64_t bone, int which) {
    return 400000000000 + 2 * bone + which;
  };
  const auto curveId = [](int64_t bone, int which, int component) {
    return 500000000000 + 6 * bone + 3 * which + component;
  };

  Node file = FileOf(stopTicks, {{"GlobalSettings", 1},
                                 {"NodeAttribute", shape.bones},
                                 {"Model", shape.bones},
                                 {"AnimationStack", 1},
                                 {"AnimationLayer", 1},
                                 {"AnimationCurveNode", 2 * shape.bones},
                                 {"AnimationCurve", 6 * shape.bones}});
  // No more top-level nodes from here on: these references stay valid.
  Node& objects = file.children[file.children.size() - 2];
  Node& connections = file.children.back();
  const auto connect = [&connections](int64_t child, int64_t parent,
                                      const char* property = nullptr) {
    if (property == nullptr) {
      connections.Add("C", {std::string("OO"), child, parent});
    } else {
      connections.Add(
          "C", {std::string("OP"), child, parent, std::string(property)});
    }
  };

  for (int64_t bone = 0; bone < bones; ++bone) {
    AddBone(&objects, &connections, modelId(bone), attributeId(bone),
            bone == 0 ? 0 : modelId((bone - 1) / 4),
            "bone" + std::to_string(bone), bone == 0 ? 0.0 : 10.0);
  }

  AddStack(&objects, stackId, stopTicks);
  objects
      .Add("AnimationLayer",
           {layerId, ObjectName{"AnimLayer", "BaseLayer"}, std::string()})
      .body = true;
  connect(layerId, stackId);

  static const char* const kCurveNodeNames[] = {"T", "R"};
  static const char* const kProperties[] = {"Lcl Translation", "Lcl Rotation"};
  static const char* const kComponents[] = {"d|X", "d|Y", "d|Z"};
  for (int64_t bone = 0; bone < bones; ++bone) {
    for (int which = 0; which < 2; ++which) {
      Node& curveNode = objects.Add(
          "AnimationCurveNode",
          {curveNodeId(bone, which),
           ObjectName{"AnimCurveNode", kCurveNodeNames[which]}, std::string()});
      Node& p = curveNode.Add("Properties70");
      for (int component = 0; component < 3; ++component) {
        AddP(&p, kComponents[component], "Number",
             {static_cast<double>(KeyValue(
                 which == 1, static_cast<int32_t>(bone), component, 0))});
      }
      connect(curveNodeId(bone, which), layerId);
      connect(curveNodeId(bone, which), modelId(bone), kProperties[which]);
      for (int component = 0; component < 3; ++component) {
        objects.children.push_back(Curve(curveId(bone, which, component),
                                         which == 1, static_cast<int32_t>(bone),
                                         component, shape.frames));
        connect(curveId(bone, which, component), curveNodeId(bone, which),
                kComponents[component]);
      }
    }
  }
  return file;
}

// ---- the hostile files ----

constexpr int64_t kHostileModel = 100;
constexpr int64_t kHostileAttribute = 101;
constexpr int64_t kHostileStack = 102;
constexpr int64_t kHostileCurve = 103;
constexpr int64_t kHostileMesh = 104;
constexpr int32_t kSharedCurveKeys = 10000;
constexpr int32_t kSharedCurveLayers = 1500;
constexpr uint32_t kInflatingFloats = 235000000;
constexpr uint32_t kKeysAtTheBound = 950000;

// A layer `id` on the stack, and a curve node `id + 1` in it on the bone's
// Lcl Translation whose X is the hostile curve.
void AddSharedCurveLayer(Node* objects, Node* connections, int64_t id) {
  objects
      ->Add("AnimationLayer", {id, ObjectName{"AnimLayer", "L"}, std::string()})
      .body = true;
  objects
      ->Add("AnimationCurveNode",
            {id + 1, ObjectName{"AnimCurveNode", "T"}, std::string()})
      .body = true;
  connections->Add("C", {std::string("OO"), id, kHostileStack});
  connections->Add("C", {std::string("OO"), id + 1, id});
  connections->Add("C", {std::string("OP"), id + 1, kHostileModel,
                         std::string("Lcl Translation")});
  connections->Add(
      "C", {std::string("OP"), kHostileCurve, id + 1, std::string("d|X")});
}

// A mesh of `floats` / 3 points, as real files carry: raw numbers kin
// never decodes, which give the file the size it needs.
void AddMesh(Node* objects, size_t floats) {
  Array<float> points{std::vector<float>(floats, 1.0f), false};
  objects
      ->Add("Geometry",
            {kHostileMesh, ObjectName{"Geometry", "mesh"}, std::string("Mesh")})
      .Add("Vertices", {std::move(points)});
}

// The hostile curve of `kind`.
Node HostileCurve(HostileFbx kind) {
  if (kind == HostileFbx::kSharedCurve) {
    return Curve(kHostileCurve, false, 0, 0, kSharedCurveKeys);
  }
  Node curve = Curve(kHostileCurve, false, 0, 0, 2);
  if (kind == HostileFbx::kInflatingAttributes) {
    for (Node& child : curve.children) {
      if (child.name == "KeyAttrDataFloat") {
        child.properties = {DeflatedZeros{'f', kInflatingFloats}};
      }
    }
    return curve;
  }
  // Every array states a key (or a run, or four numbers a run) for each
  // of its keys, all zeros.
  const std::pair<const char*, DeflatedZeros> kArrays[] = {
      {"KeyTime", {'l', kKeysAtTheBound}},
      {"KeyValueFloat", {'f', kKeysAtTheBound}},
      {"KeyAttrFlags", {'i', kKeysAtTheBound}},
      {"KeyAttrDataFloat", {'f', 4 * kKeysAtTheBound}},
      {"KeyAttrRefCount", {'i', kKeysAtTheBound}}};
  for (Node& child : curve.children) {
    for (const auto& [name, zeros] : kArrays) {
      if (child.name == name) child.properties = {zeros};
    }
  }
  return curve;
}

Node HostileScene(HostileFbx kind) {
  const bool shared = kind == HostileFbx::kSharedCurve;
  const int32_t layers = shared ? kSharedCurveLayers : 1;
  const int64_t stopTicks =
      (shared ? kSharedCurveKeys - 1 : 1) * kTicksPerFrame;
  Node file = FileOf(stopTicks, {{"GlobalSettings", 1},
                                 {"NodeAttribute", 1},
                                 {"Model", 1},
                                 {"AnimationStack", 1},
                                 {"AnimationLayer", layers},
                                 {"AnimationCurveNode", layers},
                                 {"AnimationCurve", 1}});
  Node& objects = file.children[file.children.size() - 2];
  Node& connections = file.children.back();
  AddBone(&objects, &connections, kHostileModel, kHostileAttribute, 0, "bone0",
          0.0);
  AddStack(&objects, kHostileStack, stopTicks);
  objects.children.push_back(HostileCurve(kind));
  // 72 KB take the first file to 990 KB, where kin allowed an attribute
  // array 256 floats a byte of the file; 940 KB take the third to 975 KB,
  // so that its keys are what a file of its size may hold.
  if (kind == HostileFbx::kInflatingAttributes) AddMesh(&objects, 18000);
  if (kind == HostileFbx::kKeysAtTheBound) AddMesh(&objects, 235000);
  for (int32_t layer = 0; layer < layers; ++layer) {
    AddSharedCurveLayer(&objects, &connections, 1000 + 2 * int64_t{layer});
  }
  return file;
}

// ---- binary ----

class BinaryWriter {
 public:
  std::string Write(const Node& file) {
    out_.assign("Kaydara FBX Binary  ", 20);
    out_.push_back('\0');
    out_.push_back('\x1a');
    out_.push_back('\0');
    U32(kVersion);
    for (const Node& node : file.children) Record(node);
    NullRecord();
    Footer();
    return std::move(out_);
  }

 private:
  void U32(uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      out_.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
  }
  void U64(uint64_t value) {
    U32(static_cast<uint32_t>(value));
    U32(static_cast<uint32_t>(value >> 32));
  }
  void PatchU32(size_t at, uint64_t value) {
    if (value > UINT32_MAX) {
      throw std::invalid_argument(
          "the synthetic file passes 4 GiB, which a 7.4 file cannot address");
    }
    for (int i = 0; i < 4; ++i) {
      out_[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    }
  }
  void NullRecord() { out_.append(13, '\0'); }

  void Record(const Node& node) {
    const size_t start = out_.size();
    U32(0);  // end offset, patched
    U32(static_cast<uint32_t>(node.properties.size()));
    U32(0);  // property bytes, patched
    out_.push_back(static_cast<char>(node.name.size()));
    out_ += node.name;
    const size_t propertiesStart = out_.size();
    for (const Property& property : node.properties) Write(property);
    PatchU32(start + 8, out_.size() - propertiesStart);
    for (const Node& child : node.children) Record(child);
    if (node.HasBody()) NullRecord();
    PatchU32(start, out_.size());
  }

  template <typename T>
  void Elements(char type, const std::vector<T>& values, bool deflate) {
    out_.push_back(type);
    U32(static_cast<uint32_t>(values.size()));
    const auto* raw = reinterpret_cast<const Bytef*>(values.data());
    const uLong rawSize = static_cast<uLong>(values.size() * sizeof(T));
    if (!deflate) {
      U32(0);
      U32(static_cast<uint32_t>(rawSize));
      out_.append(reinterpret_cast<const char*>(raw), rawSize);
      return;
    }
    std::vector<Bytef> packed(compressBound(rawSize));
    uLongf packedSize = static_cast<uLongf>(packed.size());
    if (compress2(packed.data(), &packedSize, raw, rawSize,
                  Z_DEFAULT_COMPRESSION) != Z_OK) {
      throw std::runtime_error("zlib could not deflate an array");
    }
    U32(1);
    U32(static_cast<uint32_t>(packedSize));
    out_.append(reinterpret_cast<const char*>(packed.data()), packedSize);
  }

  // `zeros` deflated as it is written, a megabyte of zeros at a time.
  void Zeros(const DeflatedZeros& zeros) {
    const uint64_t elementSize = zeros.type == 'b'                        ? 1
                                 : zeros.type == 'i' || zeros.type == 'f' ? 4
                                                                          : 8;
    out_.push_back(zeros.type);
    U32(zeros.count);
    U32(1);
    const size_t sizeAt = out_.size();
    U32(0);  // the deflated size, patched
    const size_t dataStart = out_.size();
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) {
      throw std::runtime_error("zlib could not start deflating");
    }
    std::vector<Bytef> input(size_t{1} << 20, 0);
    std::vector<Bytef> output(size_t{1} << 16);
    uint64_t left = zeros.count * elementSize;
    int result = Z_OK;
    while (result != Z_STREAM_END) {
      if (stream.avail_in == 0 && left > 0) {
        const uint64_t take = std::min<uint64_t>(left, input.size());
        stream.next_in = input.data();
        stream.avail_in = static_cast<uInt>(take);
        left -= take;
      }
      stream.next_out = output.data();
      stream.avail_out = static_cast<uInt>(output.size());
      result = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
      if (result == Z_STREAM_ERROR) {
        deflateEnd(&stream);
        throw std::runtime_error("zlib could not deflate an array");
      }
      out_.append(reinterpret_cast<const char*>(output.data()),
                  output.size() - stream.avail_out);
    }
    deflateEnd(&stream);
    PatchU32(sizeAt, out_.size() - dataStart);
  }

  void Write(const Property& property) {
    if (const auto* value = std::get_if<int32_t>(&property)) {
      out_.push_back('I');
      U32(static_cast<uint32_t>(*value));
    } else if (const auto* value = std::get_if<int64_t>(&property)) {
      out_.push_back('L');
      U64(static_cast<uint64_t>(*value));
    } else if (const auto* value = std::get_if<double>(&property)) {
      out_.push_back('D');
      uint64_t bits;
      std::memcpy(&bits, value, sizeof bits);
      U64(bits);
    } else if (const auto* value = std::get_if<std::string>(&property)) {
      out_.push_back('S');
      U32(static_cast<uint32_t>(value->size()));
      out_ += *value;
    } else if (const auto* value = std::get_if<ObjectName>(&property)) {
      out_.push_back('S');
      U32(static_cast<uint32_t>(value->name.size() + 2 +
                                value->className.size()));
      out_ += value->name;
      out_.push_back('\0');
      out_.push_back('\x01');
      out_ += value->className;
    } else if (const auto* value = std::get_if<Array<int32_t>>(&property)) {
      Elements('i', value->values, value->deflate);
    } else if (const auto* value = std::get_if<Array<int64_t>>(&property)) {
      Elements('l', value->values, value->deflate);
    } else if (const auto* value = std::get_if<Array<float>>(&property)) {
      Elements('f', value->values, value->deflate);
    } else if (const auto* value = std::get_if<FloatBits>(&property)) {
      Elements('f', value->values, false);
    } else if (const auto* value = std::get_if<DeflatedZeros>(&property)) {
      Zeros(*value);
    }
  }

  // What FBX writers put after the top-level null record; readers take the
  // file as ending at that record.
  void Footer() {
    out_.append(16, '\0');
    out_.append((16 - out_.size() % 16) % 16, '\0');
    U32(0);
    U32(kVersion);
    out_.append(120, '\0');
    static const unsigned char kClosing[16] = {
        0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
        0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};
    out_.append(reinterpret_cast<const char*>(kClosing), sizeof kClosing);
  }

  std::string out_;
};

// ---- ASCII ----

class AsciiWriter {
 public:
  std::string Write(const Node& file) {
    out_ = "; FBX 7.4.0 project file\n";
    out_ += "; written by kin-import-bench\n";
    for (const Node& node : file.children) Record(node, 0);
    return std::move(out_);
  }

 private:
  template <typename T>
  void Number(T value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out_.append(text, result.ptr);
  }

  template <typename T>
  void Elements(const std::vector<T>& values) {
    out_ += "*";
    Number(values.size());
    out_ += " {\n";
    out_ += "a: ";
    for (size_t i = 0; i < values.size(); ++i) {
      if (i > 0) out_ += ',';
      Number(values[i]);
    }
    out_ += "\n}";
  }

  void Write(const Property& property) {
    if (const auto* value = std::get_if<int32_t>(&property)) {
      Number(*value);
    } else if (const auto* value = std::get_if<int64_t>(&property)) {
      Number(*value);
    } else if (const auto* value = std::get_if<double>(&property)) {
      Number(*value);
    } else if (const auto* value = std::get_if<std::string>(&property)) {
      out_ += '"' + *value + '"';
    } else if (const auto* value = std::get_if<ObjectName>(&property)) {
      out_ += '"' + value->className + "::" + value->name + '"';
    } else if (const auto* value = std::get_if<Array<int32_t>>(&property)) {
      Elements(value->values);
    } else if (const auto* value = std::get_if<Array<int64_t>>(&property)) {
      Elements(value->values);
    } else if (const auto* value = std::get_if<Array<float>>(&property)) {
      Elements(value->values);
    } else if (const auto* value = std::get_if<FloatBits>(&property)) {
      std::vector<uint32_t> bits;
      for (float number : value->values) bits.push_back(Bits(number));
      Elements(bits);
    } else if (std::holds_alternative<DeflatedZeros>(property)) {
      throw std::invalid_argument("deflated arrays are binary only");
    }
  }

  void Record(const Node& node, int depth) {
    out_.append(static_cast<size_t>(depth), '\t');
    out_ += node.name;
    out_ += ": ";
    for (size_t i = 0; i < node.properties.size(); ++i) {
      if (i > 0) out_ += ", ";
      Write(node.properties[i]);
    }
    if (node.HasBody()) {
      out_ += node.properties.empty() ? "{\n" : " {\n";
      for (const Node& child : node.children) Record(child, depth + 1);
      out_.append(static_cast<size_t>(depth), '\t');
      out_ += '}';
    }
    out_ += '\n';
  }

  std::string out_;
};

}  // namespace

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::out | std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (out.fail()) throw std::runtime_error("cannot write " + path);
}

}  // namespace

void WriteSyntheticFbx(const std::string& path, FbxShape shape,
                       FbxEncoding encoding) {
  if (shape.bones < 1 || shape.frames < 2 || shape.bones > 100000 ||
      shape.frames > 10000000) {
    throw std::invalid_argument(
        "a synthetic FBX file needs 1 to 100,000 "
        "bones and 2 to 10,000,000 frames");
  }
  const Node file = Scene(shape);
  WriteFile(path, encoding == FbxEncoding::kBinary ? BinaryWriter().Write(file)
                                                   : AsciiWriter().Write(file));
}

void WriteHostileFbx(const std::string& path, HostileFbx kind) {
  WriteFile(path, BinaryWriter().Write(HostileScene(kind)));
}

}  // namespace kin_bench
