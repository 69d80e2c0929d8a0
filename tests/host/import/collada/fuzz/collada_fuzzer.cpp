// libFuzzer target for kin's COLLADA reader: the input is read as a whole
// .dae document into the plain-data scene. Built with -DKIN_FUZZ=ON and
// clang++.
//
// Every input must end in an invalid-input error with a message, or in a
// scene that keeps the scene's promises: nodes parents first under the
// importer's root, every part's properties, every curve's property and
// every joint in range, finite numbers everywhere; never an exception, a
// crash, a hang or a sanitizer report.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/import/collada/collada_importer.h"
#include "host/source/transform_parts.h"

namespace {

using namespace kin::host;

bool Finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

std::string CheckCurve(const ScalarCurve& curve) {
  if (curve.keys.empty()) return "a curve without keys";
  for (const CurveKey& key : curve.keys) {
    if (!std::isfinite(key.time) || !std::isfinite(key.value) ||
        !std::isfinite(key.leftTime) || !std::isfinite(key.leftValue) ||
        !std::isfinite(key.rightTime) || !std::isfinite(key.rightValue)) {
      return "a key with a number that is not finite";
    }
  }
  return "";
}

std::string CheckScene(const SourceScene& scene) {
  const int count = static_cast<int>(scene.nodes.size());
  if (count == 0 || !scene.rootFromImporter || scene.nodes[0].parent != -1) {
    return "no importer's root";
  }
  if (!scene.axes || !scene.unitMetres || !(*scene.unitMetres > 0)) {
    return "no axes or unit";
  }
  for (int i = 1; i < count; ++i) {
    const SourceNode& node = scene.nodes[i];
    if (node.parent < 0 || node.parent >= i) return "a parent after its child";
    if (node.name.empty()) return "a node without a name";
    if (!Finite(node.position) || !Finite(node.scale)) {
      return "a rest transform that is not finite";
    }
    const int properties = static_cast<int>(node.properties.size());
    for (const TransformPart& part : node.parts) {
      if (part.property < 0 ||
          part.property > properties - PartPropertyCount(part.kind)) {
        return "a part whose properties do not exist";
      }
    }
    for (const NodeProperty& property : node.properties) {
      if (!Finite(property.value)) return "a property that is not finite";
    }
  }
  for (const int joint : scene.skinJoints) {
    if (joint <= 0 || joint >= count) return "a joint that is no node";
  }
  for (const SourceAnimation& clip : scene.animations) {
    if (!std::isfinite(clip.startSeconds) ||
        (clip.endSeconds && !std::isfinite(*clip.endSeconds))) {
      return "a window that is not finite";
    }
    if (!clip.layers.empty()) return "layers COLLADA does not have";
    for (const SourceChannel& channel : clip.channels) {
      if (channel.node <= 0 || channel.node >= count) {
        return "a channel on no node";
      }
      const SourceNode& node = scene.nodes[channel.node];
      for (const PropertyCurves& curves : channel.curves) {
        if (curves.property < 0 ||
            curves.property >= static_cast<int>(node.properties.size())) {
          return "curves on a property the node does not have";
        }
        if (curves.layer != 0) return "curves on a layer";
        for (const auto& curve : curves.curves) {
          if (!curve) continue;
          const std::string broken = CheckCurve(*curve);
          if (!broken.empty()) return broken;
        }
      }
    }
  }
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kin::Result<SourceScene> scene =
      ReadColladaBytes(std::string(reinterpret_cast<const char*>(data), size));
  std::string broken;
  if (scene.ok()) {
    broken = CheckScene(scene.value());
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
