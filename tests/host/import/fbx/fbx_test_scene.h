// Shorthands for the FBX scene tests: 7.x objects, properties, curves and
// connections as records of the tests' FBX toolkit
// (tests/support/fbx_records.h), a file of them in any of the
// encodings, and its import.
#ifndef KIN_TESTS_HOST_IMPORT_FBX_FBX_TEST_SCENE_H_
#define KIN_TESTS_HOST_IMPORT_FBX_FBX_TEST_SCENE_H_

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/import/fbx/fbx_importer.h"
#include "tests/support/fbx_records.h"

namespace kin::host::fbx_test {

using namespace kin::test::fbx_records;

// FBX time: ticks per second.
constexpr int64_t kSecond = 46186158000;

// Key attribute flags.
constexpr int32_t kConstant = 0x2;
constexpr int32_t kConstantNext = 0x102;
constexpr int32_t kLinear = 0x4;
constexpr int32_t kCubicUser = 0x408;
constexpr int32_t kCubicAuto = 0x108;
constexpr int32_t kCubicTcb = 0x208;
constexpr int32_t kTangentBreak = 0x800;
constexpr int32_t kClamp = 0x1000;
constexpr int32_t kTimeIndependent = 0x2000;
constexpr int32_t kClampProgressive = 0x4000;
constexpr int32_t kVelocities = 0x30000000;
constexpr int32_t kWeightedRight = 0x1000000;
constexpr int32_t kWeightedNextLeft = 0x2000000;

// A property of a 7.x object: P: name, type, label, flags, values.
inline Record P(const std::string& name, const std::string& type,
                std::vector<Value> values) {
  std::vector<Value> all = {Text{name}, Text{type}, Text{""}, Text{"A"}};
  for (Value& value : values) all.push_back(std::move(value));
  return N("P", std::move(all));
}
inline Record PVector(const std::string& name, double x, double y, double z) {
  return P(name, "Vector3D", {Real{x}, Real{y}, Real{z}});
}
inline Record PInt(const std::string& name, int32_t value) {
  return P(name, "enum", {Int{value}});
}
inline Record PReal(const std::string& name, double value) {
  return P(name, "Number", {Real{value}});
}
inline Record PTime(const std::string& name, int64_t ticks) {
  return P(name, "KTime", {Long{ticks}});
}

inline Record Properties(std::vector<Record> entries) {
  return N("Properties70", {}, std::move(entries));
}

// A 7.x object: Kind: id, "Class::name", "subclass" { Properties70 }.
inline Record Object(const std::string& kind, int64_t id,
                     const std::string& className, const std::string& name,
                     const std::string& subclass,
                     std::vector<Record> properties = {},
                     std::vector<Record> more = {}) {
  Record node =
      N(kind, {Long{id}, ObjectName{className, name}, Text{subclass}});
  if (!properties.empty()) node.Add(Properties(std::move(properties)));
  for (Record& child : more) node.Add(std::move(child));
  return node;
}

inline Record Model(int64_t id, const std::string& name,
                    std::vector<Record> properties = {},
                    const std::string& subclass = "LimbNode") {
  return Object("Model", id, "Model", name, subclass, std::move(properties));
}

inline Record OO(int64_t child, int64_t parent) {
  return N("C", {Text{"OO"}, Long{child}, Long{parent}});
}
inline Record OP(int64_t child, int64_t parent, const std::string& property) {
  return N("C", {Text{"OP"}, Long{child}, Long{parent}, Text{property}});
}

// One key of a curve as the file states it.
struct Key {
  int64_t ticks = 0;
  float value = 0;
  int32_t flags = kLinear;
  float data0 = 0;  // right slope, or tension
  float data1 = 0;  // next left slope, or continuity
  // The third data number: the packed weights (right in the low 16 bits,
  // next left in the high 16, in units of 1/9999), or for TCB the bias.
  uint16_t rightWeight = 3333;
  uint16_t nextLeftWeight = 3333;
  bool thirdIsNumber = false;
  float data2 = 0;
  uint32_t fourth = 0;  // the fourth data word's bits (velocities)
};

// An AnimationCurve with one attribute entry per key.
inline Record Curve(int64_t id, const std::vector<Key>& keys,
                    std::vector<Record> more = {}) {
  Longs times;
  Reals values;
  Longs flags;
  Longs refs;
  AttrData data;
  for (const Key& key : keys) {
    times.v.push_back(key.ticks);
    values.v.push_back(key.value);
    flags.v.push_back(key.flags);
    refs.v.push_back(1);
    data.v.push_back({false, key.data0, 0});
    data.v.push_back({false, key.data1, 0});
    if (key.thirdIsNumber) {
      data.v.push_back({false, key.data2, 0});
    } else {
      data.v.push_back({true, 0,
                        static_cast<uint32_t>(key.rightWeight) |
                            (static_cast<uint32_t>(key.nextLeftWeight) << 16)});
    }
    data.v.push_back({key.fourth != 0, 0, key.fourth});
  }
  Record curve = N(
      "AnimationCurve", {Long{id}, ObjectName{"AnimCurve", ""}, Text{""}},
      {N("Default", {Real{0}}), N("KeyVer", {Int{4009}}), N("KeyTime", {times}),
       N("KeyValueFloat", {values}), N("KeyAttrFlags", {flags}),
       N("KeyAttrDataFloat", {data}), N("KeyAttrRefCount", {refs})});
  for (Record& child : more) curve.Add(std::move(child));
  return curve;
}

inline Record CurveNode(int64_t id, const std::string& name, double x, double y,
                        double z) {
  return Object("AnimationCurveNode", id, "AnimCurveNode", name, "",
                {P("d|X", "Number", {Real{x}}), P("d|Y", "Number", {Real{y}}),
                 P("d|Z", "Number", {Real{z}})});
}

// The sections of a 7.x file.
struct File7 {
  std::vector<Record> globalProperties;  // P entries of GlobalSettings
  std::vector<Record> definitions;       // ObjectType nodes
  std::vector<Record> objects;
  std::vector<Record> connections;

  std::vector<Record> Top(int version) const {
    std::vector<Record> top;
    top.push_back(N(
        "FBXHeaderExtension", {},
        {N("FBXHeaderVersion", {Int{1003}}), N("FBXVersion", {Int{version}})}));
    top.push_back(N("GlobalSettings", {},
                    {N("Version", {Int{1000}}), Properties(globalProperties)}));
    top.push_back(N("Definitions", {}, definitions));
    top.push_back(N("Objects", {}, objects));
    top.push_back(N("Connections", {}, connections));
    return top;
  }
};

// A file whose one model, "Joint" (id 1), has its Lcl Translation X driven
// by `curve` (id 911) in one stack of one layer.
inline File7 OneCurveFile(Record curve) {
  File7 file;
  file.objects = {Model(1, "Joint"),
                  Object("AnimationStack", 900, "AnimStack", "Take", ""),
                  Object("AnimationLayer", 901, "AnimLayer", "Base", ""),
                  CurveNode(910, "T", 0, 0, 0), std::move(curve)};
  file.connections = {OO(1, 0), OO(901, 900), OO(910, 901),
                      OP(910, 1, "Lcl Translation"), OP(911, 910, "d|X")};
  return file;
}

// The ways a file is written: ASCII 7.4, binary 7.4 (32-bit offsets) and
// binary 7.5 (64-bit).
enum class Encoding { kAscii, kBinary7400, kBinary7500 };

inline const char* EncodingName(Encoding encoding) {
  switch (encoding) {
    case Encoding::kAscii:
      return "ascii";
    case Encoding::kBinary7400:
      return "binary7400";
    case Encoding::kBinary7500:
      return "binary7500";
  }
  return "";
}

inline std::string Write(const File7& file, Encoding encoding) {
  switch (encoding) {
    case Encoding::kAscii:
      return AsciiFile(file.Top(7400), 7400);
    case Encoding::kBinary7400:
      return BinaryFile(file.Top(7400), 7400);
    case Encoding::kBinary7500:
      return BinaryFile(file.Top(7500), 7500);
  }
  return "";
}

// The imported scene; fails the test when the import fails.
inline SourceScene MustImport(const std::string& bytes) {
  Result<SourceScene> scene = fbx::ReadFbxBytes(bytes);
  EXPECT_TRUE(scene.ok()) << scene.error().message;
  if (!scene.ok()) return {};
  return std::move(scene).value();
}

inline SourceScene MustImport(const File7& file, Encoding encoding) {
  SCOPED_TRACE(EncodingName(encoding));
  return MustImport(Write(file, encoding));
}

// The node named `name`, or -1.
inline int NodeNamed(const SourceScene& scene, const std::string& name) {
  for (size_t i = 0; i < scene.nodes.size(); ++i) {
    if (scene.nodes[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

// The curves of `node`'s property `property` on `layer` in `animation`, or
// null.
inline const PropertyCurves* CurvesOf(const SourceScene& scene,
                                      const SourceAnimation& animation,
                                      int node, const std::string& property,
                                      int layer = 0) {
  for (const SourceChannel& channel : animation.channels) {
    if (channel.node != node) continue;
    for (const PropertyCurves& curves : channel.curves) {
      if (curves.layer == layer &&
          scene.nodes[node].properties.at(curves.property).name == property) {
        return &curves;
      }
    }
  }
  return nullptr;
}

// Seconds of `ticks`, as the file's numbers give them.
inline double Seconds(int64_t ticks) {
  return static_cast<double>(ticks) / static_cast<double>(kSecond);
}

}  // namespace kin::host::fbx_test

#endif  // KIN_TESTS_HOST_IMPORT_FBX_FBX_TEST_SCENE_H_
