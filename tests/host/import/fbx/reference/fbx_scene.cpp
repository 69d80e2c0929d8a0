#include "fbx_scene.h"

#include <stdexcept>

#include "fbx_scene_readers.h"

namespace fbx_reference {

Vec3 Model::Vector(const std::string& property) const {
  const auto found = properties.find(property);
  if (found != properties.end() && found->second.size() >= 3) {
    return {found->second[0], found->second[1], found->second[2]};
  }
  const bool scaling =
      property == "Lcl Scaling" || property == "GeometricScaling";
  return scaling ? Vec3{1, 1, 1} : Vec3{0, 0, 0};
}

double Model::Number(const std::string& property, double fallback) const {
  const auto found = properties.find(property);
  if (found != properties.end() && !found->second.empty()) {
    return found->second[0];
  }
  return fallback;
}

double TimeModeRate(int mode) {
  switch (mode) {
    case 0:  // the default mode: 30 frames per second
    case 6:
    case 7:
      return 30;
    case 1:
      return 120;
    case 2:
      return 100;
    case 3:
      return 60;
    case 4:
      return 50;
    case 5:
      return 48;
    case 8:
    case 9:
      return 30000.0 / 1001;
    case 10:
      return 25;
    case 11:
      return 24;
    case 12:
      return 1000;
    case 13:
      return 24000.0 / 1001;
    case 15:
      return 96;
    case 16:
      return 72;
    case 17:
      return 60000.0 / 1001;
    case 18:
      return 120000.0 / 1001;
    default:
      return 0;
  }
}

Scene ReadScene(const Document& document, const std::string& what) {
  if (document.version >= 7000) return ReadScene7(document, what);
  if (document.version >= 6000) return ReadScene6(document, what);
  // FBX 5.x: binary files say 3000 in their header.
  if (document.version == 3000 || document.version >= 5000) {
    return ReadScene5(document, what);
  }
  throw std::runtime_error("fbx reference: " + what + ": FBX version " +
                           std::to_string(document.version) +
                           " is older than this reference reads");
}

}  // namespace fbx_reference
