// libFuzzer target for kin's COLLADA reader: the input is read as a whole
// .dae document into the plain-data scene. Built with -DKIN_FUZZ=ON and
// clang++.
//
// Every input must end in an invalid-input error with a message, or in a
// scene that keeps every scene's promises (scene_promises.h) and a COLLADA
// scene's: a root of the importer's, the file's axes and unit, a name on
// every node, no layers; never an exception, a crash, a hang or a
// sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/import/collada/collada_importer.h"
#include "host/source/scene_promises.h"
#include "host/source/transform_parts.h"

namespace {

using namespace kin::host;

// What a COLLADA scene promises beyond every scene's promises: a root of
// the importer's, the file's axes and unit, a name on every node, and no
// layers.
std::string CheckColladaScene(const SourceScene& scene) {
  if (!scene.rootFromImporter) return "no importer's root";
  if (!scene.axes || !scene.unitMetres) return "no axes or unit";
  for (size_t i = 1; i < scene.nodes.size(); ++i) {
    if (scene.nodes[i].name.empty()) return "a node without a name";
  }
  for (const SourceAnimation& clip : scene.animations) {
    if (!clip.layers.empty()) return "layers COLLADA does not have";
  }
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kin::Result<SourceScene> scene =
      ReadColladaBytes(std::string(reinterpret_cast<const char*>(data), size));
  std::string broken;
  if (scene.ok()) {
    const kin::Status promises = CheckScenePromises(scene.value());
    broken =
        promises ? CheckColladaScene(scene.value()) : promises.error().message;
  } else if (scene.error().kind != kin::ErrorKind::kInvalidInput ||
             scene.error().message.empty()) {
    broken = "a failure that is not invalid input with a message";
  }
  if (!broken.empty()) {
    std::fprintf(stderr, "broken rule: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
