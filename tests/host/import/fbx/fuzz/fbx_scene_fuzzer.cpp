// libFuzzer target for kin's FBX scene reader on its parser: the input is
// read as a whole FBX file into the plain-data scene. Built with
// -DKIN_FUZZ=ON and clang++.
//
// Every input must end in an invalid-input error with a message, or in a
// scene that keeps every scene's promises (scene_promises.h) and an FBX
// scene's: a root of the importer's, a window end on every clip, every
// curve's keys in increasing time; never an exception, a crash, a hang or
// a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/import/fbx/fbx_importer.h"
#include "host/source/scene_promises.h"

namespace {

using namespace kin::host;

// What an FBX scene promises beyond every scene's promises: a root of the
// importer's, a window end on every clip, and every curve's keys at times
// that increase (never two at one time).
std::string CheckFbxScene(const SourceScene& scene) {
  if (!scene.rootFromImporter) return "no importer's root";
  const auto increasing = [](const SharedCurve& curve) {
    for (size_t k = 1; curve && k < curve->keys.size(); ++k) {
      if (!(curve->keys[k].time > curve->keys[k - 1].time)) return false;
    }
    return true;
  };
  for (const SourceAnimation& clip : scene.animations) {
    if (!clip.endSeconds) return "a clip without a window end";
    for (const SourceLayer& layer : clip.layers) {
      if (!increasing(layer.weightCurve))
        return "key times that do not increase";
    }
    for (const SourceChannel& channel : clip.channels) {
      for (const PropertyCurves& curves : channel.curves) {
        for (const SharedCurve& curve : curves.curves) {
          if (!increasing(curve)) return "key times that do not increase";
        }
      }
    }
  }
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kin::Result<SourceScene> scene =
      fbx::ReadFbxBytes(std::string(reinterpret_cast<const char*>(data), size));
  std::string broken;
  if (scene.ok()) {
    const kin::Status promises = CheckScenePromises(scene.value());
    broken = promises ? CheckFbxScene(scene.value()) : promises.error().message;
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
