#include "host/import/fbx/fbx_importer.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "host/import/fbx/fbx_animation.h"
#include "host/import/fbx/fbx_curve_store.h"
#include "host/import/fbx/fbx_curves.h"
#include "host/import/fbx/fbx_flat_rest.h"
#include "host/import/fbx/fbx_global_settings.h"
#include "host/import/fbx/fbx_nodes.h"
#include "host/import/fbx/fbx_objects.h"
#include "host/import/fbx/fbx_skin.h"

namespace kin::host::fbx {
namespace {

// The most elements one array may decode to: far more than any real file
// of its size holds (even deflated), far less than a hostile count.
size_t MaxElements(const Document& document) {
  constexpr size_t kFloor = 1 << 16;
  constexpr size_t kPerByte = 64;
  const size_t size = document.bytes().size();
  return std::max(kFloor,
                  size > SIZE_MAX / kPerByte ? SIZE_MAX : size * kPerByte);
}

std::string Curves(int count) {
  return std::to_string(count) + (count == 1 ? " curve" : " curves");
}

void WarnOfNotes(const CurveNotes& notes, std::vector<std::string>* warnings) {
  if (notes.unstatedInterpolation > 0) {
    warnings->push_back(Curves(notes.unstatedInterpolation) +
                        " have keys whose flags state no interpolation: "
                        "they are drawn as FBX's default key, cubic with "
                        "automatic tangents");
  }
  if (notes.unknownExtrapolation > 0) {
    warnings->push_back(Curves(notes.unknownExtrapolation) +
                        " state an extrapolation kin does not know: they "
                        "hold their end keys' values");
  }
}

Result<SourceScene> Read(const Document& document) {
  SourceScene scene;
  const GlobalSettings settings = ReadGlobalSettings(document, &scene.warnings);
  Result<ObjectGraph> graph = ObjectGraph::Read(document);
  if (!graph) return graph.error();
  Result<SceneNodes> nodes = ReadSceneNodes(graph.value(), &scene.warnings);
  if (!nodes) return nodes.error();
  if (graph.value().flat()) {
    Status rest =
        ReadFlatRestTransforms(document, graph.value(), &nodes.value());
    if (!rest) return std::move(rest).error();
  }

  CurveNotes notes;
  CurveStore curves(document, graph.value(), &notes);
  ClipContext context;
  context.document = &document;
  context.graph = &graph.value();
  context.nodes = &nodes.value();
  context.settings = &settings;
  context.maxElements = MaxElements(document);
  context.curves = &curves;
  context.notes = &notes;
  context.warnings = &scene.warnings;
  Result<std::vector<AnimationDraft>> drafts =
      graph.value().legacy() ? ReadTakes(context) : ReadStacks(context);
  if (!drafts) return drafts.error();
  WarnOfNotes(notes, &scene.warnings);

  scene.animations =
      FinishAnimations(std::move(drafts).value(), &nodes.value());
  scene.skinJoints = ReadSkinJoints(graph.value(), nodes.value().nodeOf);
  scene.nodes = std::move(nodes.value().nodes);
  scene.rootFromImporter = true;
  scene.frameRate = settings.frameRate;
  scene.axes = settings.axes;
  scene.unitMetres = settings.unitMetres;
  return scene;
}

}  // namespace

Result<SourceScene> ReadFbxScene(const Document& document) {
  try {
    return Read(document);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

Result<SourceScene> ReadFbxBytes(std::string bytes) {
  Result<std::unique_ptr<Document>> document =
      Document::Parse(std::move(bytes));
  if (!document) return document.error();
  return ReadFbxScene(*document.value());
}

}  // namespace kin::host::fbx

namespace kin::host {

Result<SourceScene> FbxImporter::Import(const std::string& path) const {
  Result<std::unique_ptr<fbx::Document>> document = fbx::Document::Load(path);
  if (!document) return document.error();
  return fbx::ReadFbxScene(*document.value());
}

}  // namespace kin::host
