#include "host/import/collada/collada_importer.h"

#include <utility>

#include "base/whole_file.h"
#include "host/import/collada/collada_clips.h"
#include "host/import/collada/collada_file.h"
#include "host/import/collada/collada_nodes.h"

namespace kin::host {
namespace {

// COLLADA's axes, always right-handed: Y_UP is right +X, up +Y, front +Z;
// Z_UP is right +X, up +Z, front -Y; X_UP is up +X, right -Y, front +Z.
Axes AxesOf(const std::string& upAxis) {
  if (upAxis == "Z_UP") return ZUpRightHanded();
  if (upAxis == "X_UP") return Axes{{1, -1}, {0, 1}, {2, 1}};
  return YUpRightHanded();
}

Result<SourceScene> Read(const std::string& bytes) {
  Result<ColladaFile> parsed = ParseColladaFile(bytes);
  if (!parsed) return parsed.error();
  const ColladaFile& file = parsed.value();
  SourceScene scene;
  scene.warnings = file.warnings;
  Result<ColladaSceneNodes> nodes = BuildColladaNodes(file, &scene.warnings);
  if (!nodes) return nodes.error();
  scene.skinJoints = ColladaSkinJoints(file, nodes.value(), &scene.warnings);
  Result<std::vector<SourceAnimation>> clips =
      BuildColladaClips(file, nodes.value(), &scene.warnings);
  if (!clips) return clips.error();
  scene.animations = std::move(clips).value();
  scene.nodes = std::move(nodes.value().nodes);
  scene.rootFromImporter = true;
  scene.rateFromKeySpacing = true;
  scene.axes = AxesOf(file.upAxis);
  scene.unitMetres = file.unitMetres;
  return scene;
}

}  // namespace

Result<SourceScene> ReadColladaBytes(const std::string& bytes) {
  try {
    return Read(bytes);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

Result<SourceScene> ColladaImporter::Import(const std::string& path) const {
  return ParseWholeFile<SourceScene>(path, kMaxColladaFileBytes, "COLLADA",
                                     ReadColladaBytes);
}

}  // namespace kin::host
