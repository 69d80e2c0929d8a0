// The real binary FBX samples through kin's FBX reader, checked against the
// FBX transform formula with the files' own values, read from their binary
// records by the tests' reference document reader (reference/
// fbx_document.h), not by the reader under test: every model's transform from
// its parts and curves, at every frame of the stack's window where the formula
// can tell it (on a key, or where a curve holds one value). Built only when the
// samples folder exists.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "fbx_scene.h"
#include "fbx_test_scene.h"
#include "reference/fbx_document.h"
#include "scene_matrices.h"

namespace kin::host::fbx_test {
namespace {

using RecordNode = fbx_reference::Node;

namespace formula {

using fbx_testing::Curve;
using fbx_testing::Document;
using fbx_testing::kTicksPerSecond;
using fbx_testing::Model;

// The scene of the FBX file `bytes` (named `what`), as read by the tests'
// reference document reader, which must key at a fixed frame rate and hold
// one animation stack; false (with `*error`) otherwise.
bool ReadFormulaScene(const std::string& bytes, const std::string& what,
                      Document* document, std::string* error) {
  std::vector<RecordNode> top;
  try {
    top = fbx_reference::ReadDocument(bytes, what).top;
  } catch (const std::runtime_error& failure) {
    *error = failure.what();
    return false;
  }
  std::map<int64_t, Model> models;
  std::vector<int64_t> modelOrder;
  std::map<int64_t, Curve> curves;
  std::map<int64_t, bool> curveNodes;
  int stacks = 0;
  bool timeMode = false;
  // (child, parent, property) of every connection.
  std::vector<std::tuple<int64_t, int64_t, std::string>> links;
  for (const RecordNode& section : top) {
    for (const RecordNode& object : section.children) {
      const std::vector<fbx_reference::Value>& v = object.values;
      if (section.name == "GlobalSettings" && object.name == "Properties70") {
        // The time modes of fixed rates that divide FBX time evenly.
        const std::map<int64_t, int64_t> rates = {{3, 60}, {4, 50},  {5, 48},
                                                  {6, 30}, {10, 25}, {11, 24}};
        for (const RecordNode& p : object.children) {
          if (p.values.size() == 5 && p.values[0].text == "TimeMode" &&
              rates.count(p.values[4].integer)) {
            timeMode = true;
            document->ticksPerFrame =
                kTicksPerSecond / rates.at(p.values[4].integer);
          }
        }
      }
      if (section.name == "Connections" && object.name == "C" &&
          v.size() >= 3) {
        links.emplace_back(v[1].integer, v[2].integer,
                           v.size() > 3 ? v[3].text : "");
      }
      if (section.name != "Objects" || v.empty()) continue;
      const int64_t id = v[0].integer;
      const RecordNode* properties = object.Child("Properties70");
      if (object.name == "Model") {
        Model& model = models[id];
        model.id = id;
        model.name = v.size() > 1 ? v[1].text.substr(0, v[1].text.find('\0'))
                                  : std::string();
        modelOrder.push_back(id);
        for (const RecordNode& p :
             properties ? properties->children : std::vector<RecordNode>()) {
          if (p.values.empty()) continue;
          const std::string& name = p.values[0].text;
          if (name == "RotationOrder" && p.values.size() == 5) {
            model.rotationOrder = static_cast<int>(p.values[4].integer);
          } else if (p.values.size() == 7 &&
                     p.values[4].kind == fbx_reference::Value::Kind::kReal &&
                     (name.rfind("Lcl ", 0) == 0 ||
                      name.find("Pivot") != std::string::npos ||
                      name.find("Offset") != std::string::npos ||
                      name == "PreRotation" || name == "PostRotation" ||
                      name.rfind("Geometric", 0) == 0)) {
            model.vectors[name] = {p.values[4].real, p.values[5].real,
                                   p.values[6].real};
          }
        }
      } else if (object.name == "AnimationStack") {
        ++stacks;
        for (const RecordNode& p :
             properties ? properties->children : std::vector<RecordNode>()) {
          if (p.values.size() != 5) continue;
          if (p.values[0].text == "LocalStart") {
            document->start = p.values[4].integer;
          }
          if (p.values[0].text == "LocalStop") {
            document->stop = p.values[4].integer;
          }
        }
      } else if (object.name == "AnimationCurveNode") {
        curveNodes[id] = true;
      } else if (object.name == "AnimationCurve") {
        const RecordNode* times = object.Child("KeyTime");
        const RecordNode* values = object.Child("KeyValueFloat");
        if (times == nullptr || values == nullptr || times->values.empty() ||
            values->values.empty()) {
          *error = "a curve without keys";
          return false;
        }
        curves[id].times = times->values[0].integers;
        curves[id].values = values->values[0].reals;
      }
    }
  }
  if (!timeMode || stacks != 1) {
    *error = "not one stack at a fixed frame rate";
    return false;
  }
  // Curve -> curve node (by axis), curve node -> model (by property), model
  // -> model.
  std::map<int64_t, std::pair<int64_t, std::string>> targetOfCurveNode;
  for (const auto& [child, parent, property] : links) {
    if (curveNodes.count(child) && models.count(parent)) {
      targetOfCurveNode[child] = {parent, property};
    }
    // A model hangs from another model or the scene (0); a joint is also
    // a child of its skin's cluster, which is no parent of its transform.
    if (models.count(child) && property.empty() && models.count(parent)) {
      models[child].parent = parent;
    }
  }
  for (const auto& [child, parent, property] : links) {
    const auto target = targetOfCurveNode.find(parent);
    if (!curves.count(child) || target == targetOfCurveNode.end() ||
        property.size() != 3 || property.rfind("d|", 0) != 0) {
      continue;
    }
    Curve curve = curves[child];
    curve.property = target->second.second;
    curve.axis = property[2] - 'X';
    models[target->second.first].curves.push_back(curve);
  }
  // Parents before children, else in the file's order.
  std::map<int64_t, bool> placed;
  while (document->models.size() < modelOrder.size()) {
    const size_t before = document->models.size();
    for (int64_t id : modelOrder) {
      if (!placed[id] &&
          (models[id].parent == 0 || placed[models[id].parent])) {
        placed[id] = true;
        document->models.push_back(models[id]);
      }
    }
    if (document->models.size() == before) {
      *error = "models connected in a loop";
      return false;
    }
  }
  return true;
}

}  // namespace formula

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

// Compares every frame of the window that both the formula and the
// scene's keys can pose; returns how many it compared.
int CompareFrames(const fbx_testing::Document& document,
                  const SourceScene& scene) {
  const SourceAnimation& clip = scene.animations.at(0);
  int compared = 0;
  for (int64_t ticks = document.start; ticks <= document.stop;
       ticks += document.ticksPerFrame) {
    bool all = true;
    for (const fbx_testing::Model& model : document.models) {
      const auto expected = fbx_testing::LocalPose(model, ticks, 0);
      const int node = NodeNamed(scene, model.name);
      if (node <= 0) {
        ADD_FAILURE() << "no node '" << model.name << "'";
        return compared;
      }
      const auto actual = LocalOnKeys(scene, clip, node, Seconds(ticks));
      if (!expected || !actual) {
        all = false;
        continue;
      }
      SCOPED_TRACE(model.name + " at " + std::to_string(ticks) + " ticks");
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
          // Key values are single precision: a millionth of the size.
          const double size =
              std::max(1.0, std::fabs(expected->matrix.m[r][c]));
          EXPECT_NEAR(expected->matrix.m[r][c], (*actual)[r][c], 1e-6 * size)
              << "row " << r << ", column " << c;
        }
      }
    }
    compared += all;
  }
  return compared;
}

TEST(FbxFormulaSamples, MayaPivotsAndOffsetsFollowTheFbxFormula) {
  // Four top-level mesh nodes with rotation and scaling pivots and offsets
  // (and mirroring scalings), every curve keyed at frames 1 and 12.
  const std::string path =
      std::string(KIN_SAMPLES_DIR) + "/fbx/maya_pivot_offset_7700_binary.fbx";
  fbx_testing::Document document;
  std::string error;
  ASSERT_TRUE(formula::ReadFormulaScene(Bytes(path), path, &document, &error))
      << error;
  ASSERT_EQ(4u, document.models.size());
  const Result<SourceScene> scene = FbxImporter().Import(path);
  ASSERT_TRUE(scene.ok()) << scene.error().message;
  // The stack's window, frame 1 to 120 of the file, at 24 fps.
  const SourceAnimation& clip = scene.value().animations.at(0);
  EXPECT_EQ(Seconds(document.start), clip.startSeconds);
  EXPECT_EQ(Seconds(document.stop), clip.endSeconds.value_or(0));
  EXPECT_EQ(120, (document.stop - document.start) / document.ticksPerFrame + 1);
  // Frames 2 to 11 lie between the keys of curves that change there; the
  // other 110 are compared.
  EXPECT_EQ(110, CompareFrames(document, scene.value()));
}

TEST(FbxFormulaSamples, BlenderFilesFollowTheFbxFormulaOnTheirKeys) {
  // Skinned armatures scaled x100, read with their compressed arrays.
  for (const char* name : {"huesitos.fbx", "animation_with_skeleton.fbx"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(KIN_SAMPLES_DIR) + "/fbx/" + name;
    fbx_testing::Document document;
    std::string error;
    ASSERT_TRUE(formula::ReadFormulaScene(Bytes(path), path, &document, &error))
        << error;
    const Result<SourceScene> scene = FbxImporter().Import(path);
    ASSERT_TRUE(scene.ok()) << scene.error().message;
    // The first and last frames at least: before and after its keys every
    // curve holds.
    EXPECT_GE(CompareFrames(document, scene.value()), 2);
  }
}

}  // namespace
}  // namespace kin::host::fbx_test
