// libFuzzer target for kin's IQM reader: the input is read as a whole IQM
// file (`ReadIqmScene`). Built with -DKIN_FUZZ=ON and clang++.
//
// Every input must end in an invalid-input error with a message, or in a
// scene that keeps every scene's promises (scene_promises.h) and an IQM
// scene's (a root of the importer's, a rate on every clip, one channel per
// pose, every part keyed from time 0 on);
// never an exception, a crash, a hang or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/import/iqm/iqm_importer.h"
#include "host/source/scene_promises.h"

namespace {

using namespace kin::host;

template <typename Key>
bool StartsAtZero(const std::vector<Key>& keys) {
  return !keys.empty() && keys.front().time >= 0;
}

// What an IQM scene promises beyond every scene's promises: a root of the
// importer's, a rate on every clip, one channel per pose, and every part of
// a channel keyed from time 0 on.
std::string CheckIqmScene(const SourceScene& scene) {
  if (!scene.rootFromImporter) return "no root of the importer as node 0";
  for (const SourceAnimation& clip : scene.animations) {
    if (!clip.frameRate) return "a clip without a usable rate";
    if (clip.channels.size() + 1 != scene.nodes.size()) {
      return "not one channel per pose";
    }
    for (const SourceChannel& channel : clip.channels) {
      if (!StartsAtZero(channel.positions) ||
          !StartsAtZero(channel.rotations) || !StartsAtZero(channel.scales)) {
        return "a part without a key, or keyed before time 0";
      }
    }
  }
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kin::Result<SourceScene> scene =
      ReadIqmScene(std::string_view(reinterpret_cast<const char*>(data), size));
  std::string broken;
  if (scene.ok()) {
    const kin::Status promises = CheckScenePromises(scene.value());
    broken = promises ? CheckIqmScene(scene.value()) : promises.error().message;
  } else if (scene.error().kind != kin::ErrorKind::kInvalidInput ||
             scene.error().message.empty()) {
    broken = "a failure that is not invalid input with a message: " +
             scene.error().message;
  }
  if (!broken.empty()) {
    std::fprintf(stderr, "broken rule: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
