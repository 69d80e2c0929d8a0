#include "host/import/gltf/gltf_importer.h"

#include "host/base/axes.h"
#include "host/base/frame_tolerance.h"
#include "host/import/gltf/gltf_animation.h"
#include "host/import/gltf/gltf_hierarchy.h"
#include "host/import/gltf/gltf_loader.h"

namespace kin::host {

Result<SourceScene> GltfImporter::Import(const std::string& path) const {
  try {
    Result<LoadedGltf> loaded = LoadGltf(path);
    if (!loaded) return std::move(loaded).error();
    const tinygltf::Model& model = loaded.value().model;

    SourceScene scene;
    // glTF fixes them for every file: +Y up, +Z to the front, right-handed,
    // in metres.
    scene.axes = YUpRightHanded();
    scene.unitMetres = 1.0;
    // Its key times are float32 seconds.
    scene.keyTimePrecision = kFloat32TimePrecision;
    scene.rateFromKeySpacing = true;
    scene.warnings = std::move(loaded.value().warnings);
    Result<std::vector<int>> sceneIndex = ReadGltfHierarchy(model, &scene);
    if (!sceneIndex) return std::move(sceneIndex).error();
    Result<std::vector<int>> joints =
        ReadGltfSkinJoints(model, sceneIndex.value(), &scene.warnings);
    if (!joints) return std::move(joints).error();
    scene.skinJoints = std::move(joints).value();

    const auto& channelIndices = loaded.value().channelIndices;
    for (size_t a = 0; a < model.animations.size(); ++a) {
      static const std::vector<int> kNone;
      Result<SourceAnimation> animation = ReadGltfAnimation(
          model, static_cast<int>(a),
          a < channelIndices.size() ? channelIndices[a] : kNone,
          sceneIndex.value(), &scene.warnings);
      if (!animation) return std::move(animation).error();
      if (a < loaded.value().kinExtras.size()) {
        ApplyGltfKinExtras(loaded.value().kinExtras[a], &animation.value());
      }
      scene.animations.push_back(std::move(animation).value());
    }
    return scene;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

}  // namespace kin::host
