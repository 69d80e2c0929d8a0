// libFuzzer target for kin's BVH reader: the input is written to a file
// and imported as a whole BVH file (header, then every row checked), and
// an imported file is then posed through the pose sampler, which reads its
// rows again from the file. Built with -DKIN_FUZZ=ON and clang++.
//
// Every input must end in an invalid-input error with a message, or in a
// scene that keeps every scene's promises (scene_promises.h) and a BVH
// scene's (its ROOT joint as node 0, one animation, rows on every channel)
// and whose poses are all finite and read without an error; never
// an exception, a crash, a hang or a sanitizer report.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "host/import/bvh/bvh_importer.h"
#include "host/pose/pose_sampler.h"
#include "host/pose/skeleton_layout.h"
#include "host/source/scene_promises.h"

namespace {

using namespace kin::host;

// The most poses sampled per input.
constexpr int kMostPoses = 96;

// The directory of this process's own under the temporary directory, and
// the file each input is written to in it; both removed at exit.
std::string& InputDirectory() {
  static std::string directory;
  return directory;
}

void RemoveInputDirectory() {
  std::error_code error;
  std::filesystem::remove_all(InputDirectory(), error);
}

const std::string& InputPath() {
  static const std::string path = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kin-bvh-fuzz-XXXXXX")
            .string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("cannot make a temporary directory");
      std::abort();
    }
    InputDirectory() = pattern;
    std::atexit(RemoveInputDirectory);
    return pattern + "/input.bvh";
  }();
  return path;
}

void WriteInput(const uint8_t* data, size_t size) {
  const int fd =
      open(InputPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  for (size_t done = 0; done < size;) {
    const ssize_t wrote = write(fd, data + done, size - done);
    if (wrote <= 0) std::abort();
    done += static_cast<size_t>(wrote);
  }
  close(fd);
}

// What a BVH scene promises beyond every scene's promises: its ROOT joint
// as node 0, one animation, and key rows on every channel.
std::string CheckBvhScene(const SourceScene& scene) {
  if (scene.rootFromImporter) return "no ROOT joint as node 0";
  if (scene.animations.size() != 1) return "not one animation";
  for (const SourceChannel& channel : scene.animations[0].channels) {
    if (channel.rows == nullptr) return "a channel without rows";
  }
  return "";
}

bool Finite(const float* values, int count) {
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

// Poses the scene's clip at rows and between them, each bone in its
// parent's space (the rows' own values, finite all); empty when every pose
// is finite and every row read as it was imported.
std::string CheckPoses(const SourceScene& scene) {
  std::vector<std::string> warnings;
  const kin::Result<SkeletonLayout> layout =
      BuildSkeletonLayout(scene, &warnings);
  if (!layout) return "";  // nothing to pose, said in an error
  const SourceAnimation& clip = scene.animations[0];
  const PoseSampler sampler(scene, clip, layout.value(), Space::kParent);
  const double rate = scene.frameRate.value_or(30);
  const int64_t rows =
      clip.channels.empty() ? 1 : clip.channels[0].rows->Count();
  std::vector<BonePose> poses;
  for (int i = 0; i < kMostPoses; ++i) {
    // Every row of a short file, then rows spread over a long one, each
    // also a third of the way to the next; and one past the end.
    const int64_t row = rows <= kMostPoses / 2
                            ? i / 2 % rows
                            : rows * (i / 2) / (kMostPoses / 2);
    const double seconds = (static_cast<double>(row) + (i % 2) / 3.0) / rate;
    sampler.Pose(
        i + 1 == kMostPoses ? static_cast<double>(rows) / rate + 1 : seconds,
        &poses);
    for (const BonePose& pose : poses) {
      if (!Finite(pose.position, 3) || !Finite(pose.rotation, 4)) {
        return "a pose that is not finite";
      }
    }
  }
  const kin::Status keys = sampler.CheckKeys();
  if (!keys) return "rows that no longer read: " + keys.error().message;
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteInput(data, size);
  const kin::Result<SourceScene> scene = BvhImporter().Import(InputPath());
  std::string broken;
  if (scene.ok()) {
    const kin::Status promises = CheckScenePromises(scene.value());
    broken = promises ? CheckBvhScene(scene.value()) : promises.error().message;
    if (broken.empty()) broken = CheckPoses(scene.value());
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
