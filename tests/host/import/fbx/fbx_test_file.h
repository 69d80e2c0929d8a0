// FBX files described in code for the tests of the FBX reference (and of
// `kin export`): models with their transform properties, skins, and
// animation stacks of layers of curves, written as FBX 7.x ASCII, as FBX 7.x
// binary (32-bit record offsets for 7400, 64-bit for 7500, arrays plain or
// deflated), as FBX 6.1 ASCII with takes (one layer per take), or as FBX
// 5.x flat records, binary or ASCII, with takes.
//
// The 7.x files declare every object type they hold in `Definitions`, as
// FBX writers do (the FBX converter of the tests' second referee skips the
// objects of an undeclared type). A key's flags and data words can be given
// as FBX stores them (TCB, velocities, auto biases), and a stack's window
// can be left to its take in a `Takes` section.
//
// The writer builds a tree of the tests' FBX records first
// (tests/support/fbx_records.h) and then encodes it, so that the three
// encodings hold the same content. It shares no code with the reference it
// feeds.
#ifndef KIN_TESTS_HOST_IMPORT_FBX_FBX_TEST_FILE_H_
#define KIN_TESTS_HOST_IMPORT_FBX_FBX_TEST_FILE_H_

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fbx_records.h"

namespace fbx_test_file {

constexpr int64_t kTicksPerSecond = 46186158000;

// Key flags as FBX writes them.
enum : uint32_t {
  kConstant = 0x2,
  kLinear = 0x4,
  kCubic = 0x8,
  kNext = 0x100,  // constant: take the next key's value
  kAuto = 0x100,  // cubic: tangents from the neighbours
  kUser = 0x400,
  kClamp = 0x1000,
  kTimeIndependent = 0x2000,
  kClampProgressive = 0x4000,
  kWeightedRight = 0x1000000,
  kWeightedNextLeft = 0x2000000,
};

struct Key {
  int64_t ticks = 0;
  double value = 0;
  uint32_t flags = kLinear;
  double right = 0;     // right slope (values per second) or auto bias
  double nextLeft = 0;  // the next key's left slope, or its auto bias
  double rightWeight = 1.0 / 3;
  double nextLeftWeight = 1.0 / 3;
  // The four data words as written (7.x), in place of the three above: TCB
  // parameters, velocities, biases beyond the slopes' meaning.
  std::optional<std::array<uint32_t, 4>> words = std::nullopt;
};

// The bits of `f`, for a data word that holds a float.
inline uint32_t FloatWord(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

inline int64_t Frames(double frames, double fps = 24) {
  return std::llround(frames * static_cast<double>(kTicksPerSecond) / fps);
}
inline Key Linear(int64_t ticks, double value) {
  return {ticks, value, kLinear};
}
inline Key Constant(int64_t ticks, double value, bool next = false) {
  return {ticks, value, kConstant | (next ? uint32_t{kNext} : 0u)};
}
inline Key Cubic(int64_t ticks, double value, double right, double nextLeft) {
  return {ticks, value, kCubic | kUser, right, nextLeft};
}

struct CurveSpec {
  std::vector<Key> keys;
  char pre = 'C';
  int preRepetitions = -1;
  char post = 'C';
  int postRepetitions = -1;
  bool writeExtrapolation = false;  // write Pre-/Post-Extrapolation records
};

// The curves of one layer for one property of one model.
struct CurveNodeSpec {
  int model = 0;
  std::string property = "Lcl Translation";
  std::array<std::optional<CurveSpec>, 3> curves;
  std::array<double, 3> defaults{0, 0, 0};
};

struct LayerSpec {
  std::string name = "Layer";
  std::optional<double> weight;  // percent; absent: the template's 100
  std::optional<CurveSpec> weightCurve;
  int blendMode = 0;
  int rotationAccumulation = 0;
  int scaleAccumulation = 0;
  bool mute = false;
  bool solo = false;
  std::vector<CurveNodeSpec> nodes;
};

struct StackSpec {
  std::string name = "Take";
  int64_t start = 0;  // ticks
  int64_t stop = 0;
  std::vector<LayerSpec> layers;
  // 7.x: the window not in the stack (no LocalStart, LocalStop) but in the
  // LocalTime of its take in a `Takes` section.
  bool windowInTake = false;
};

using Vec3 = std::array<double, 3>;

struct ModelSpec {
  explicit ModelSpec(std::string n, int p = -1, std::string t = "LimbNode")
      : name(std::move(n)), parent(p), type(std::move(t)) {}
  std::string name;
  int parent = -1;                // index into the models; -1: the scene root
  std::string type = "LimbNode";  // "Null", "Mesh", "Camera", "Light", ...
  std::map<std::string, Vec3> vectors;    // "Lcl Translation", "PreRotation"
  std::map<std::string, double> numbers;  // "RotationOrder", ...
  bool joint = false;                     // a joint of the file's one skin
};

struct SceneSpec {
  std::vector<ModelSpec> models;
  std::vector<StackSpec> stacks;
  int timeMode = 11;  // 24 frames per second
  double customFrameRate = -1;
  // RotationActive as the model template gives it (1: models that set no
  // RotationActive of their own use pre/post rotation and rotation order).
  int templateRotationActive = 0;
  // 6.1: every key list starts on the line after `Key:` (as Blender's FBX
  // 6.1 writer puts it).
  bool keysOnNextLine = false;
};

// ---- The record tree.

using kin::test::fbx_records::AsciiNumber;
using kin::test::fbx_records::AsciiStyle;
using kin::test::fbx_records::AttrData;
using kin::test::fbx_records::AttrItem;
using kin::test::fbx_records::Longs;
using kin::test::fbx_records::Reals;
using kin::test::fbx_records::Record;
using kin::test::fbx_records::Text;
using kin::test::fbx_records::Value;

// A key data word as a float of its bits, which ASCII files write as a
// signed integer and binary files as they are.
inline AttrItem DataWord(uint32_t bits) {
  AttrItem item;
  std::memcpy(&item.number, &bits, 4);
  return item;
}

// FBX object names: "Class::Name" in ASCII, "Name\0\1Class" in binary.
inline std::string ObjectName(const std::string& name, const std::string& cls,
                              bool binary) {
  return binary ? name + std::string("\0\1", 2) + cls : cls + "::" + name;
}

inline Record& Property(Record& p70, const std::string& name,
                        const std::string& type, const std::string& flags,
                        const std::vector<double>& values, bool integer) {
  Record& p = p70.Add("P").S(name).S(type).S("").S(flags);
  for (double v : values) {
    if (integer && type == "KTime") {
      p.L(static_cast<int64_t>(v));
    } else if (integer) {
      p.I(static_cast<int32_t>(v));
    } else {
      p.D(v);
    }
  }
  return p;
}

// The file id, creation time and footer id of a binary file.
inline const std::string kBinaryFileId(
    "\x28\xb3\x2a\xeb\xb6\x24\xcc\xc2\xbf\xc8\xb0\x2a\xa9\x2b\xfc\xf1", 16);
inline const std::string kBinaryCreationTime = "1970-01-01 10:00:00:000";
inline const std::string kBinaryFooterId(
    "\xfa\xbc\xab\x09\xd0\xc8\xd4\x66\xb1\x76\xfb\x83\x1c\xf7\x26\x7e", 16);

// The records of an FBX 7.x file.
inline std::vector<Record> Records7(const SceneSpec& scene, bool binary) {
  std::vector<Record> top;
  Record header{"FBXHeaderExtension"};
  header.Add("FBXHeaderVersion").I(1003);
  header.Add("FBXVersion").I(binary ? 7400 : 7400);
  top.push_back(header);
  if (binary) {
    // The file id and creation time that the footer's id goes with (the
    // fixed pair FBX writers use when they cannot compute one; the FBX SDK
    // reads no binary file without them).
    top.emplace_back("FileId");
    top.back().R(kBinaryFileId);
    top.emplace_back("CreationTime");
    top.back().S(kBinaryCreationTime);
    top.emplace_back("Creator");
    top.back().S("kin tests");
  }

  Record settings{"GlobalSettings"};
  settings.Add("Version").I(1000);
  Record& sp = settings.Add("Properties70");
  Property(sp, "UnitScaleFactor", "double", "", {1}, false);
  Property(sp, "TimeMode", "enum", "", {static_cast<double>(scene.timeMode)},
           true);
  Property(sp, "CustomFrameRate", "double", "", {scene.customFrameRate}, false);
  top.push_back(settings);

  Record definitions{"Definitions"};
  definitions.Add("Version").I(100);
  {
    Record& model = definitions.Add("ObjectType").S("Model");
    model.Add("Count").I(static_cast<int64_t>(scene.models.size()));
    Record& p = model.Add("PropertyTemplate").S("FbxNode").Add("Properties70");
    Property(p, "RotationActive", "bool", "",
             {static_cast<double>(scene.templateRotationActive)}, true);
    Property(p, "InheritType", "enum", "", {1}, true);
    Property(p, "Lcl Scaling", "Lcl Scaling", "A", {1, 1, 1}, false);
    Record& layer = definitions.Add("ObjectType").S("AnimationLayer");
    Record& lp =
        layer.Add("PropertyTemplate").S("FbxAnimLayer").Add("Properties70");
    Property(lp, "Weight", "Number", "A", {100}, false);
    Property(lp, "BlendMode", "enum", "", {0}, true);
  }

  Record objects{"Objects"};
  objects.body = true;
  Record connections{"Connections"};
  connections.body = true;
  const auto connect = [&](int64_t child, int64_t parent,
                           const std::string& property = "") {
    Record& c = connections.Add("C").S(property.empty() ? "OO" : "OP");
    c.L(child).L(parent);
    if (!property.empty()) c.S(property);
  };
  const auto modelId = [](size_t m) {
    return int64_t{1000 + static_cast<int64_t>(m)};
  };
  int64_t next = 100000;
  bool skinned = false;
  for (size_t m = 0; m < scene.models.size(); ++m) {
    const ModelSpec& described = scene.models[m];
    Record& model = objects.Add("Model")
                        .L(modelId(m))
                        .S(ObjectName(described.name, "Model", binary))
                        .S(described.type);
    model.Add("Version").I(232);
    Record& p = model.Add("Properties70");
    for (const auto& [name, value] : described.numbers) {
      Property(p, name, "enum", "", {value}, true);
    }
    for (const auto& [name, v] : described.vectors) {
      const bool local = name.rfind("Lcl ", 0) == 0;
      Property(p, name, local ? name : "Vector3D", local ? "A" : "",
               {v[0], v[1], v[2]}, false);
    }
    connect(modelId(m), described.parent < 0 ? 0 : modelId(described.parent));
    skinned = skinned || described.joint;
    if (described.type == "Camera" || described.type == "Light") {
      const int64_t attribute = next++;
      objects.Add("NodeAttribute")
          .L(attribute)
          .S(ObjectName("", "NodeAttribute", binary))
          .S(described.type)
          .body = true;
      connect(attribute, modelId(m));
    }
  }
  if (skinned) {
    // One skin on the first mesh (or a mesh of its own) over every joint.
    int mesh = -1;
    for (size_t m = 0; m < scene.models.size(); ++m) {
      if (scene.models[m].type == "Mesh" && mesh < 0)
        mesh = static_cast<int>(m);
    }
    const int64_t geometry = next++, skin = next++;
    objects.Add("Geometry")
        .L(geometry)
        .S(ObjectName("", "Geometry", binary))
        .S("Mesh")
        .body = true;
    objects.Add("Deformer")
        .L(skin)
        .S(ObjectName("", "Deformer", binary))
        .S("Skin")
        .body = true;
    if (mesh >= 0) connect(geometry, modelId(mesh));
    connect(skin, geometry);
    for (size_t m = 0; m < scene.models.size(); ++m) {
      if (!scene.models[m].joint) continue;
      const int64_t cluster = next++;
      objects.Add("Deformer")
          .L(cluster)
          .S(ObjectName("", "SubDeformer", binary))
          .S("Cluster")
          .body = true;
      connect(cluster, skin);
      connect(modelId(m), cluster);
    }
  }

  const auto writeCurve = [&](const CurveSpec& curve) {
    const int64_t id = next++;
    Record& c = objects.Add("AnimationCurve")
                    .L(id)
                    .S(ObjectName("", "AnimCurve", binary))
                    .S("");
    c.Add("Default").D(0);
    c.Add("KeyVer").I(4009);
    Longs times, flags{{}, 'i'}, counts{{}, 'i'};
    Reals values{{}, 'f'};
    AttrData data;
    for (const Key& k : curve.keys) {
      times.v.push_back(k.ticks);
      values.v.push_back(static_cast<float>(k.value));
      flags.v.push_back(k.flags);
      counts.v.push_back(1);
      if (k.words) {
        for (uint32_t word : *k.words) data.v.push_back(DataWord(word));
        continue;
      }
      data.v.push_back(DataWord(FloatWord(static_cast<float>(k.right))));
      data.v.push_back(DataWord(FloatWord(static_cast<float>(k.nextLeft))));
      const uint32_t packed =
          static_cast<uint32_t>(std::lround(k.rightWeight * 9999)) |
          (static_cast<uint32_t>(std::lround(k.nextLeftWeight * 9999)) << 16);
      data.v.push_back(DataWord(packed));
      data.v.push_back(DataWord(0));
    }
    c.Add("KeyTime").Push(times);
    c.Add("KeyValueFloat").Push(values);
    c.Add("KeyAttrFlags").Push(flags);
    c.Add("KeyAttrDataFloat").Push(data);
    c.Add("KeyAttrRefCount").Push(counts);
    if (curve.writeExtrapolation) {
      Record& pre = c.Add("Pre-Extrapolation");
      pre.Add("Type").C(curve.pre);
      pre.Add("Repetition").I(curve.preRepetitions);
      Record& post = c.Add("Post-Extrapolation");
      post.Add("Type").C(curve.post);
      post.Add("Repetition").I(curve.postRepetitions);
    }
    return id;
  };
  static const char* kComponents[3] = {"d|X", "d|Y", "d|Z"};
  for (size_t s = 0; s < scene.stacks.size(); ++s) {
    const StackSpec& stack = scene.stacks[s];
    const int64_t stackId = next++;
    Record& st = objects.Add("AnimationStack")
                     .L(stackId)
                     .S(ObjectName(stack.name, "AnimStack", binary))
                     .S("");
    Record& sp7 = st.Add("Properties70");
    sp7.body = true;
    if (!stack.windowInTake) {
      Property(sp7, "LocalStart", "KTime", "",
               {static_cast<double>(stack.start)}, true);
      Property(sp7, "LocalStop", "KTime", "", {static_cast<double>(stack.stop)},
               true);
    }
    for (const LayerSpec& layer : stack.layers) {
      const int64_t layerId = next++;
      Record& l = objects.Add("AnimationLayer")
                      .L(layerId)
                      .S(ObjectName(layer.name, "AnimLayer", binary))
                      .S("");
      Record& lp = l.Add("Properties70");
      if (layer.weight)
        Property(lp, "Weight", "Number", "A", {*layer.weight}, false);
      if (layer.mute) Property(lp, "Mute", "bool", "", {1}, true);
      if (layer.solo) Property(lp, "Solo", "bool", "", {1}, true);
      if (layer.blendMode) {
        Property(lp, "BlendMode", "enum", "", {double(layer.blendMode)}, true);
      }
      if (layer.rotationAccumulation) {
        Property(lp, "RotationAccumulationMode", "enum", "",
                 {double(layer.rotationAccumulation)}, true);
      }
      if (layer.scaleAccumulation) {
        Property(lp, "ScaleAccumulationMode", "enum", "",
                 {double(layer.scaleAccumulation)}, true);
      }
      connect(layerId, stackId);
      if (layer.weightCurve) {
        const int64_t nodeId = next++;
        Record& n = objects.Add("AnimationCurveNode")
                        .L(nodeId)
                        .S(ObjectName("Weight", "AnimCurveNode", binary))
                        .S("");
        Property(n.Add("Properties70"), "d|Weight", "Number", "A",
                 {layer.weight.value_or(100)}, false);
        connect(nodeId, layerId);
        connect(nodeId, layerId, "Weight");
        connect(writeCurve(*layer.weightCurve), nodeId, "d|Weight");
      }
      for (const CurveNodeSpec& node : layer.nodes) {
        const int64_t nodeId = next++;
        Record& n = objects.Add("AnimationCurveNode")
                        .L(nodeId)
                        .S(ObjectName(node.property.substr(0, 1),
                                      "AnimCurveNode", binary))
                        .S("");
        Record& np = n.Add("Properties70");
        for (int a = 0; a < 3; ++a) {
          Property(np, kComponents[a], "Number", "A", {node.defaults[a]},
                   false);
        }
        connect(nodeId, layerId);
        connect(nodeId, modelId(node.model), node.property);
        for (int a = 0; a < 3; ++a) {
          if (node.curves[a]) {
            connect(writeCurve(*node.curves[a]), nodeId, kComponents[a]);
          }
        }
      }
    }
  }
  // Every other object type, counted (the model and layer templates are
  // declared above).
  std::map<std::string, int64_t> counts;
  for (const Record& object : objects.children) ++counts[object.name];
  for (const auto& [type, count] : counts) {
    if (type == "Model") continue;
    if (type == "AnimationLayer") {
      for (Record& declared : definitions.children) {
        if (declared.name == "ObjectType" &&
            std::get<Text>(declared.values[0]).v == type) {
          declared.children.insert(declared.children.begin(), Record("Count"));
          declared.children.front().I(count);
        }
      }
      continue;
    }
    definitions.Add("ObjectType").S(type).Add("Count").I(count);
  }
  top.push_back(definitions);
  top.push_back(objects);
  top.push_back(connections);
  // The takes of the stacks that leave their window to them.
  Record takes{"Takes"};
  for (const StackSpec& stack : scene.stacks) {
    if (!stack.windowInTake) continue;
    Record& take = takes.Add("Take").S(stack.name);
    take.Add("FileName").S(stack.name + ".tak");
    take.Add("LocalTime").L(stack.start).L(stack.stop);
    take.Add("ReferenceTime").L(stack.start).L(stack.stop);
  }
  if (!takes.children.empty()) {
    takes.children.insert(takes.children.begin(), Record("Current"));
    takes.children.front().S(std::get<Text>(takes.children[1].values[0]).v);
    top.push_back(takes);
  }
  return top;
}

// ---- The encodings of 7.x.

inline std::string Ascii7(const SceneSpec& scene) {
  return kin::test::fbx_records::AsciiFile(Records7(scene, false), 7400,
                                           AsciiStyle::AsGiven());
}

// `records` as a binary file of `version`, with the footer FBX writers
// put after the records.
inline std::string BinaryWithFooter(const std::vector<Record>& records,
                                    uint32_t version) {
  std::string file = kin::test::fbx_records::BinaryFile(records, version);
  kin::test::fbx_records::AppendFooter(&file, version, kBinaryFooterId, true);
  return file;
}

// Arrays raw, or deflated with `deflate`.
inline std::string Binary7(const SceneSpec& scene, int version, bool deflate) {
  std::vector<Record> records = Records7(scene, true);
  if (deflate) kin::test::fbx_records::DeflateEveryArray(&records);
  return BinaryWithFooter(records, static_cast<uint32_t>(version));
}

// ---- FBX 6.1 ASCII: named objects, one layer per take.

inline std::string Ascii6(const SceneSpec& scene) {
  std::ostringstream out;
  out << "; FBX 6.1.0 project file\nFBXHeaderExtension:  {\n"
         "\tFBXHeaderVersion: 1003\n\tFBXVersion: 6100\n}\n"
      << "Definitions:  {\n\tVersion: 100\n\tCount: 2\n"
      << "\tObjectType: \"Model\" {\n\t\tCount: " << scene.models.size()
      << "\n\t}\n\tObjectType: \"GlobalSettings\" {\n\t\tCount: 1\n\t}\n}\n"
      << "Objects:  {\n";
  for (const ModelSpec& m : scene.models) {
    out << "\tModel: \"Model::" << m.name << "\", \"" << m.type
        << "\" {\n\t\tVersion: 232\n\t\tProperties60:  {\n";
    out << "\t\t\tProperty: \"RotationActive\", \"bool\", \"\","
        << (m.numbers.count("RotationActive") ? m.numbers.at("RotationActive")
                                              : scene.templateRotationActive)
        << "\n";
    for (const auto& [name, value] : m.numbers) {
      if (name == "RotationActive") continue;
      out << "\t\t\tProperty: \"" << name << "\", \"enum\", \"\"," << value
          << "\n";
    }
    for (const auto& [name, v] : m.vectors) {
      out << "\t\t\tProperty: \"" << name << "\", \"Vector3D\", \"\","
          << AsciiNumber(v[0]) << "," << AsciiNumber(v[1]) << ","
          << AsciiNumber(v[2]) << "\n";
    }
    out << "\t\t}\n\t}\n";
  }
  out << "\tGlobalSettings:  {\n\t\tVersion: 1000\n\t\tProperties60:  {\n"
      << "\t\t\tProperty: \"TimeMode\", \"enum\", \"\"," << scene.timeMode
      << "\n"
      << "\t\t\tProperty: \"CustomFrameRate\", \"double\", \"\","
      << AsciiNumber(scene.customFrameRate) << "\n\t\t}\n\t}\n}\n";
  out << "Connections:  {\n";
  for (const ModelSpec& m : scene.models) {
    out << "\tConnect: \"OO\", \"Model::" << m.name << "\", \"Model::"
        << (m.parent < 0 ? std::string("Scene") : scene.models[m.parent].name)
        << "\"\n";
  }
  out << "}\nTakes:  {\n\tCurrent: \"\"\n";
  static const char* kParts[3][2] = {
      {"Lcl Translation", "T"}, {"Lcl Rotation", "R"}, {"Lcl Scaling", "S"}};
  for (const StackSpec& stack : scene.stacks) {
    out << "\tTake: \"" << stack.name << "\" {\n\t\tLocalTime: " << stack.start
        << "," << stack.stop << "\n";
    for (size_t m = 0; m < scene.models.size(); ++m) {
      std::ostringstream channels;
      for (const LayerSpec& layer : stack.layers) {
        for (const auto& part : kParts) {
          for (const CurveNodeSpec& node : layer.nodes) {
            if (node.model != static_cast<int>(m) || node.property != part[0]) {
              continue;
            }
            channels << "\t\t\t\tChannel: \"" << part[1] << "\" {\n";
            for (int a = 0; a < 3; ++a) {
              channels << "\t\t\t\t\tChannel: \""
                       << "XYZ"[a] << "\" {\n"
                       << "\t\t\t\t\t\tDefault: "
                       << AsciiNumber(node.defaults[a]) << "\n";
              if (node.curves[a]) {
                const auto& keys = node.curves[a]->keys;
                channels << "\t\t\t\t\t\tKeyVer: 4005\n\t\t\t\t\t\tKeyCount: "
                         << keys.size() << "\n\t\t\t\t\t\tKey: "
                         << (scene.keysOnNextLine ? "\n\t\t\t\t\t\t" : "");
                for (size_t k = 0; k < keys.size(); ++k) {
                  const Key& key = keys[k];
                  channels << (k ? "\n\t\t\t\t\t\t," : "") << key.ticks << ","
                           << AsciiNumber(key.value) << ",";
                  if (key.flags & kConstant) {
                    channels << "C," << ((key.flags & kNext) ? "n" : "s");
                  } else if (key.flags & kCubic) {
                    channels << "U,s," << AsciiNumber(key.right) << ","
                             << AsciiNumber(key.nextLeft) << ",";
                    if (key.flags & (kWeightedRight | kWeightedNextLeft)) {
                      // Weights in the 1/9999 steps FBX keeps them in.
                      channels
                          << "a,"
                          << AsciiNumber(std::round(key.rightWeight * 9999) /
                                         9999)
                          << ","
                          << AsciiNumber(std::round(key.nextLeftWeight * 9999) /
                                         9999);
                    } else {
                      channels << "n";
                    }
                  } else {
                    channels << "L";
                  }
                }
                channels << "\n";
              }
              channels << "\t\t\t\t\t}\n";
            }
            channels << "\t\t\t\t}\n";
          }
        }
      }
      if (channels.str().empty()) continue;
      out << "\t\tModel: \"Model::" << scene.models[m].name
          << "\" {\n\t\t\tVersion: 1.1\n\t\t\tChannel: \"Transform\" {\n"
          << channels.str() << "\t\t\t}\n\t\t}\n";
    }
    out << "\t}\n";
  }
  out << "}\n";
  return out.str();
}

// ---- FBX 5.x: flat records, one layer per take.

// How a 5.x file is written.
struct Flat5 {
  int version = 5000;         // FBXHeaderExtension/FBXVersion: 5000 or 5800
  int keyVersion = 4002;      // the takes' KeyVer: 4002 (5000) or 4005
  bool classInNames = false;  // "Hips\0\1Model" where "Hips" would do
};

// The top-level records of a 5.x file of `scene`: the header extension, a
// `Model` per model (Type and TypeFlags from its type; a "Mesh" holds
// `Vertices` and, when the scene has joints, one `Link` per joint; its rest
// Lcl Translation, Rotation and Scaling as Transform channel defaults, its
// other vectors and numbers left out, as 5.x files have no place for them;
// `Children` naming its children), the takes and the `Settings` (FrameRate
// 24, or the custom rate; beside it TimeMode 3, which 5.x files write for
// 30 frames per second and later versions' table reads as 60).
inline std::vector<Record> Records5(const SceneSpec& scene, const Flat5& flat) {
  const auto name = [&](const std::string& model) {
    return flat.classInNames ? ObjectName(model, "Model", true) : model;
  };
  static const char* kParts[3][2] = {
      {"Lcl Translation", "T"}, {"Lcl Rotation", "R"}, {"Lcl Scaling", "S"}};
  std::vector<Record> top;
  Record header{"FBXHeaderExtension"};
  header.Add("FBXHeaderVersion").I(1000);
  header.Add("FBXVersion").I(flat.version);
  top.push_back(header);
  bool skinned = false;
  for (const ModelSpec& m : scene.models) skinned = skinned || m.joint;
  for (size_t index = 0; index < scene.models.size(); ++index) {
    const ModelSpec& m = scene.models[index];
    Record& model = top.emplace_back("Model");
    model.S(name(m.name));
    model.Add("Version").I(194);
    const bool limb = m.type == "LimbNode";
    if (m.type != "Mesh") {
      model.Add("Type").S(m.type);
      model.Add("TypeFlags").S(limb ? "Skeleton" : m.type);
    }
    Record& transform = model.Add("Channel").S("Transform");
    for (const auto& part : kParts) {
      const auto found = m.vectors.find(part[0]);
      const double fallback = std::string(part[1]) == "S" ? 1 : 0;
      Record& channel = transform.Add("Channel").S(part[1]);
      for (int a = 0; a < 3; ++a) {
        channel.Add("Channel")
            .S(std::string(1, "XYZ"[a]))
            .Add("Default")
            .D(found != m.vectors.end() ? found->second[a] : fallback);
      }
      channel.Add("LayerType").I(1);
    }
    if (m.type == "Mesh") {
      Record& vertices = model.Add("Vertices");
      for (double v : {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0}) {
        vertices.D(v);
      }
      for (size_t j = 0; skinned && j < scene.models.size(); ++j) {
        if (!scene.models[j].joint) continue;
        Record& link = model.Add("Link").S(name(scene.models[j].name));
        link.Add("Indexes").I(0);
        link.Add("Weights").D(1);
        Record& bind = link.Add("TransformLink");
        for (int i = 0; i < 16; ++i) bind.D(i % 5 == 0 ? 1 : 0);
      }
      skinned = false;  // one skin
    }
    Record children{"Children"};
    for (const ModelSpec& child : scene.models) {
      if (child.parent == static_cast<int>(index)) children.S(name(child.name));
    }
    if (!children.values.empty()) model.children.push_back(children);
  }

  Record& takes = top.emplace_back("Takes");
  takes.Add("Current").S(scene.stacks.empty() ? "" : scene.stacks[0].name);
  for (const StackSpec& stack : scene.stacks) {
    Record& take = takes.Add("Take").S(stack.name);
    take.Add("FileName").S(stack.name + ".tak");
    take.Add("LocalTime").L(stack.start).L(stack.stop);
    take.Add("ReferenceTime").L(stack.start).L(stack.stop);
    for (size_t index = 0; index < scene.models.size(); ++index) {
      Record entry{"Model"};
      entry.S(name(scene.models[index].name));
      entry.Add("Version").D(1.1);
      Record transform{"Channel"};
      transform.S("Transform");
      for (const LayerSpec& layer : stack.layers) {
        for (const auto& part : kParts) {
          for (const CurveNodeSpec& node : layer.nodes) {
            if (node.model != static_cast<int>(index) ||
                node.property != part[0]) {
              continue;
            }
            Record& channel = transform.Add("Channel").S(part[1]);
            for (int a = 0; a < 3; ++a) {
              Record& axis = channel.Add("Channel").S(std::string(1, "XYZ"[a]));
              axis.Add("Default").D(node.defaults[a]);
              if (!node.curves[a]) continue;
              const std::vector<Key>& keys = node.curves[a]->keys;
              axis.Add("KeyVer").I(flat.keyVersion);
              axis.Add("KeyCount").I(static_cast<int64_t>(keys.size()));
              Record& list = axis.Add("Key");
              for (const Key& key : keys) {
                list.L(key.ticks).D(key.value);
                if (key.flags & kConstant) {
                  list.C('C');
                  if (flat.keyVersion >= 4004) {
                    list.C((key.flags & kNext) ? 'n' : 's');
                  }
                } else if (key.flags & kCubic) {
                  list.C('U').C('s').D(key.right).D(key.nextLeft);
                  // Weights in the 1/9999 steps FBX keeps them in.
                  const double right =
                      std::round(key.rightWeight * 9999) / 9999;
                  const double left =
                      std::round(key.nextLeftWeight * 9999) / 9999;
                  const bool r = (key.flags & kWeightedRight) != 0;
                  const bool l = (key.flags & kWeightedNextLeft) != 0;
                  if (r && l) {
                    list.C('a').D(right).D(left);
                  } else if (r) {
                    list.C('r').D(right);
                  } else if (l) {
                    list.C('l').D(left);
                  } else {
                    list.C('n');
                  }
                } else {
                  list.C('L');
                }
              }
            }
          }
        }
      }
      if (transform.children.empty()) continue;
      entry.children.push_back(transform);
      take.children.push_back(entry);
    }
  }

  Record& settings = top.emplace_back("Settings");
  settings.Add("TimeMode").I(3);
  settings.Add("FrameRate")
      .S(AsciiNumber(scene.customFrameRate > 0 ? scene.customFrameRate : 24));
  return top;
}

// A 5.x file of `records`: binary (the version word 3000) or ASCII (with
// the "; FBX 5.0.0 project file" line of `version`).
inline std::string Binary5(const std::vector<Record>& records) {
  return BinaryWithFooter(records, 3000);
}
inline std::string Ascii5(const std::vector<Record>& records, int version) {
  std::ostringstream out;
  out << "; FBX " << version / 1000 << "." << version % 1000 / 100
      << ".0 project file\n";
  return out.str() +
         kin::test::fbx_records::AsciiRecords(records, AsciiStyle::AsGiven());
}

}  // namespace fbx_test_file

#endif  // KIN_TESTS_HOST_IMPORT_FBX_FBX_TEST_FILE_H_
