#include "bench/synthetic_fbx.h"

#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fbx_records.h"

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

using kin::test::fbx_records::AttrData;
using kin::test::fbx_records::DeflatedZeros;
using kin::test::fbx_records::Int;
using kin::test::fbx_records::Long;
using kin::test::fbx_records::Longs;
using kin::test::fbx_records::ObjectName;
using kin::test::fbx_records::Real;
using kin::test::fbx_records::Reals;
using kin::test::fbx_records::Record;
using kin::test::fbx_records::Text;
using kin::test::fbx_records::Value;

// ---- the scene ----

// P: name, type, label, flags, values...
void AddP(Record* properties70, const std::string& name,
          const std::string& type, std::vector<Value> values) {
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
  std::vector<Value> all{Text{name}, Text{type}, Text{std::move(label)},
                         Text{std::move(flags)}};
  for (Value& value : values) all.push_back(std::move(value));
  properties70->Add("P", std::move(all));
}

Record HeaderExtension() {
  Record header("FBXHeaderExtension");
  header.Add("FBXHeaderVersion", {Int{1003}});
  header.Add("FBXVersion", {Int{kVersion}});
  header.Add("Creator", {Text{"kin-import-bench synthetic skeleton"}});
  return header;
}

Record GlobalSettings(int64_t stopTicks) {
  Record settings("GlobalSettings");
  settings.Add("Version", {Int{1000}});
  Record& p = settings.Add("Properties70");
  AddP(&p, "UpAxis", "int", {Int{1}});
  AddP(&p, "UpAxisSign", "int", {Int{1}});
  AddP(&p, "FrontAxis", "int", {Int{2}});
  AddP(&p, "FrontAxisSign", "int", {Int{1}});
  AddP(&p, "CoordAxis", "int", {Int{0}});
  AddP(&p, "CoordAxisSign", "int", {Int{1}});
  AddP(&p, "UnitScaleFactor", "double", {Real{1.0}});
  AddP(&p, "TimeMode", "enum", {Int{6}});  // 30 frames per second
  AddP(&p, "TimeSpanStart", "KTime", {Long{0}});
  AddP(&p, "TimeSpanStop", "KTime", {Long{stopTicks}});
  return settings;
}

Record Definitions(const std::vector<std::pair<std::string, int32_t>>& counts) {
  Record definitions("Definitions");
  int32_t total = 0;
  for (const auto& entry : counts) total += entry.second;
  definitions.Add("Version", {Int{100}});
  definitions.Add("Count", {Int{total}});
  for (const auto& [type, count] : counts) {
    definitions.Add("ObjectType", {Text{type}}).Add("Count", {Int{count}});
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
Record Curve(int64_t id, bool rotation, int32_t bone, int component,
             int32_t frames) {
  Record curve("AnimationCurve",
               {Long{id}, ObjectName{"AnimCurve", ""}, Text{""}});
  curve.Add("Default", {Real{0.0}});
  curve.Add("KeyVer", {Int{4008}});
  Longs times{{}, 'l', true};
  Reals values{{}, 'f', true};
  times.v.reserve(static_cast<size_t>(frames));
  values.v.reserve(static_cast<size_t>(frames));
  for (int32_t frame = 0; frame < frames; ++frame) {
    times.v.push_back(frame * kTicksPerFrame);
    values.v.push_back(KeyValue(rotation, bone, component, frame));
  }
  curve.Add("KeyTime", {std::move(times)});
  curve.Add("KeyValueFloat", {std::move(values)});
  curve.Add("KeyAttrFlags", {Longs{{kCubicAutoKey}, 'i'}});
  curve.Add("KeyAttrDataFloat", {AttrData{{{true, 0, 0},
                                           {true, 0, 0},
                                           {true, 0, kDefaultWeights},
                                           {true, 0, 0}}}});
  curve.Add("KeyAttrRefCount", {Longs{{frames}, 'i'}});
  return curve;
}

// A bone: its LimbNode attribute and its model, connected to the model
// `parent` (0: the scene's root).
void AddBone(Record* objects, Record* connections, int64_t modelId,
             int64_t attributeId, int64_t parent, const std::string& name,
             double y) {
  Record& attribute = objects->Add(
      "NodeAttribute",
      {Long{attributeId}, ObjectName{"NodeAttribute", name}, Text{"LimbNode"}});
  AddP(&attribute.Add("Properties70"), "Size", "double", {Real{1.0}});
  attribute.Add("TypeFlags", {Text{"Skeleton"}});

  Record& model = objects->Add(
      "Model", {Long{modelId}, ObjectName{"Model", name}, Text{"LimbNode"}});
  model.Add("Version", {Int{232}});
  Record& p = model.Add("Properties70");
  AddP(&p, "Lcl Translation", "Lcl Translation",
       {Real{0.0}, Real{y}, Real{0.0}});
  AddP(&p, "Lcl Rotation", "Lcl Rotation", {Real{0.0}, Real{0.0}, Real{0.0}});
  model.Add("Culling", {Text{"CullingOff"}});
  connections->Add("C", {Text{"OO"}, Long{attributeId}, Long{modelId}});
  connections->Add("C", {Text{"OO"}, Long{modelId}, Long{parent}});
}

// An animation stack over `stopTicks` from 0.
Record& AddStack(Record* objects, int64_t id, int64_t stopTicks) {
  Record& stack =
      objects->Add("AnimationStack",
                   {Long{id}, ObjectName{"AnimStack", "Take 001"}, Text{""}});
  Record& window = stack.Add("Properties70");
  AddP(&window, "LocalStart", "KTime", {Long{0}});
  AddP(&window, "LocalStop", "KTime", {Long{stopTicks}});
  AddP(&window, "ReferenceStart", "KTime", {Long{0}});
  AddP(&window, "ReferenceStop", "KTime", {Long{stopTicks}});
  return stack;
}

// The top-level nodes up to Objects and Connections, both empty, last.
Record FileOf(int64_t stopTicks,
              const std::vector<std::pair<std::string, int32_t>>& counts) {
  Record file("");
  file.children.push_back(HeaderExtension());
  file.children.push_back(GlobalSettings(stopTicks));
  file.children.push_back(Definitions(counts));
  file.Add("Objects");
  file.Add("Connections");
  return file;
}

Record Scene(FbxShape shape) {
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

  Record file = FileOf(stopTicks, {{"GlobalSettings", 1},
                                   {"NodeAttribute", shape.bones},
                                   {"Model", shape.bones},
                                   {"AnimationStack", 1},
                                   {"AnimationLayer", 1},
                                   {"AnimationCurveNode", 2 * shape.bones},
                                   {"AnimationCurve", 6 * shape.bones}});
  // No more top-level nodes from here on: these references stay valid.
  Record& objects = file.children[file.children.size() - 2];
  Record& connections = file.children.back();
  const auto connect = [&connections](int64_t child, int64_t parent,
                                      const char* property = nullptr) {
    if (property == nullptr) {
      connections.Add("C", {Text{"OO"}, Long{child}, Long{parent}});
    } else {
      connections.Add("C",
                      {Text{"OP"}, Long{child}, Long{parent}, Text{property}});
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
           {Long{layerId}, ObjectName{"AnimLayer", "BaseLayer"}, Text{""}})
      .body = true;
  connect(layerId, stackId);

  static const char* const kCurveNodeNames[] = {"T", "R"};
  static const char* const kProperties[] = {"Lcl Translation", "Lcl Rotation"};
  static const char* const kComponents[] = {"d|X", "d|Y", "d|Z"};
  for (int64_t bone = 0; bone < bones; ++bone) {
    for (int which = 0; which < 2; ++which) {
      Record& curveNode = objects.Add(
          "AnimationCurveNode",
          {Long{curveNodeId(bone, which)},
           ObjectName{"AnimCurveNode", kCurveNodeNames[which]}, Text{""}});
      Record& p = curveNode.Add("Properties70");
      for (int component = 0; component < 3; ++component) {
        AddP(&p, kComponents[component], "Number",
             {Real{static_cast<double>(KeyValue(
                 which == 1, static_cast<int32_t>(bone), component, 0))}});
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
void AddSharedCurveLayer(Record* objects, Record* connections, int64_t id) {
  objects
      ->Add("AnimationLayer",
            {Long{id}, ObjectName{"AnimLayer", "L"}, Text{""}})
      .body = true;
  objects
      ->Add("AnimationCurveNode",
            {Long{id + 1}, ObjectName{"AnimCurveNode", "T"}, Text{""}})
      .body = true;
  connections->Add("C", {Text{"OO"}, Long{id}, Long{kHostileStack}});
  connections->Add("C", {Text{"OO"}, Long{id + 1}, Long{id}});
  connections->Add("C", {Text{"OP"}, Long{id + 1}, Long{kHostileModel},
                         Text{"Lcl Translation"}});
  connections->Add(
      "C", {Text{"OP"}, Long{kHostileCurve}, Long{id + 1}, Text{"d|X"}});
}

// A mesh of `floats` / 3 points, as real files carry: raw numbers kin
// never decodes, which give the file the size it needs.
void AddMesh(Record* objects, size_t floats) {
  Reals points{std::vector<double>(floats, 1.0), 'f'};
  objects
      ->Add("Geometry",
            {Long{kHostileMesh}, ObjectName{"Geometry", "mesh"}, Text{"Mesh"}})
      .Add("Vertices", {std::move(points)});
}

// The hostile curve of `kind`.
Record HostileCurve(HostileFbx kind) {
  if (kind == HostileFbx::kSharedCurve) {
    return Curve(kHostileCurve, false, 0, 0, kSharedCurveKeys);
  }
  Record curve = Curve(kHostileCurve, false, 0, 0, 2);
  if (kind == HostileFbx::kInflatingAttributes) {
    for (Record& child : curve.children) {
      if (child.name == "KeyAttrDataFloat") {
        child.values = {DeflatedZeros{'f', kInflatingFloats}};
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
  for (Record& child : curve.children) {
    for (const auto& [name, zeros] : kArrays) {
      if (child.name == name) child.values = {zeros};
    }
  }
  return curve;
}

Record HostileScene(HostileFbx kind) {
  const bool shared = kind == HostileFbx::kSharedCurve;
  const int32_t layers = shared ? kSharedCurveLayers : 1;
  const int64_t stopTicks =
      (shared ? kSharedCurveKeys - 1 : 1) * kTicksPerFrame;
  Record file = FileOf(stopTicks, {{"GlobalSettings", 1},
                                   {"NodeAttribute", 1},
                                   {"Model", 1},
                                   {"AnimationStack", 1},
                                   {"AnimationLayer", layers},
                                   {"AnimationCurveNode", layers},
                                   {"AnimationCurve", 1}});
  Record& objects = file.children[file.children.size() - 2];
  Record& connections = file.children.back();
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

}  // namespace

namespace {

// The file of the top-level records `file.children`: FBX 7.4 binary with
// the footer FBX writers put after the records (its id zeros), or ASCII
// in the compact layout.
std::string Binary(const Record& file) {
  std::string bytes =
      kin::test::fbx_records::BinaryFile(file.children, kVersion);
  kin::test::fbx_records::AppendFooter(&bytes, kVersion, std::string(16, '\0'),
                                       false);
  return bytes;
}

std::string Ascii(const Record& file) {
  return "; FBX 7.4.0 project file\n; written by kin-import-bench\n" +
         kin::test::fbx_records::AsciiRecords(
             file.children, kin::test::fbx_records::AsciiStyle::Compact());
}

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
  const Record file = Scene(shape);
  WriteFile(path,
            encoding == FbxEncoding::kBinary ? Binary(file) : Ascii(file));
}

void WriteHostileFbx(const std::string& path, HostileFbx kind) {
  WriteFile(path, Binary(HostileScene(kind)));
}

}  // namespace kin_bench
