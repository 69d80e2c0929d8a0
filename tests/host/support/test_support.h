// Helpers for the host tests: the shared temporary directory per test, a
// fake importer that serves scenes built in code, and scene-building
// shorthands.
#ifndef KIN_TESTS_HOST_SUPPORT_TEST_SUPPORT_H_
#define KIN_TESTS_HOST_SUPPORT_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "host/source/importer.h"
#include "host/source/source_scene.h"
#include "tests/support/temp_dir.h"

namespace kin::host::testing {

// A directory made for one test and removed with everything in it at the
// end.
using TempDir = test_files::TempDir;

// Serves a fixed scene (or failure) per file name (the path's last part);
// unknown names fail to import. `beforeImport` runs first when set.
class FakeImporter : public Importer {
 public:
  Result<SourceScene> Import(const std::string& path) const override {
    if (beforeImport) beforeImport(path);
    const std::string name = std::filesystem::path(path).filename().string();
    const auto found = scenes.find(name);
    if (found != scenes.end()) return found->second;
    return InvalidInput("fake importer knows no '" + name + "'");
  }

  // Whether the runner may give several inputs to one child process.
  bool ChecksEveryRead(const std::string&) const override {
    return checksEveryRead;
  }

  void Add(const std::string& name, const SourceScene& scene) {
    scenes[name] = scene;
  }

  std::map<std::string, SourceScene> scenes;
  std::function<void(const std::string&)> beforeImport;
  bool checksEveryRead = false;
};

inline Quat AxisAngle(double x, double y, double z, double degrees) {
  const double half = degrees * M_PI / 360;
  const double s = std::sin(half);
  return {std::cos(half), x * s, y * s, z * s};
}

// Adds a node; returns its index.
inline int AddNode(SourceScene* scene, const std::string& name, int parent,
                   Vec3 position = {}, Quat rotation = {}) {
  SourceNode node;
  node.name = name;
  node.parent = parent;
  node.position = position;
  node.rotation = rotation;
  scene->nodes.push_back(node);
  return static_cast<int>(scene->nodes.size()) - 1;
}

// A channel on `node` with two position keys from `from` to `to` over
// `seconds`, and a constant rotation key.
inline SourceChannel MovingChannel(int node, Vec3 from, Vec3 to,
                                   double seconds) {
  SourceChannel channel;
  channel.node = node;
  channel.positions = {{0, from}, {seconds, to}};
  channel.rotations = {{0, Quat{}}};
  return channel;
}

// A small walking rig: Hips > Spine > Head (> EndSite_Head), Hips > Leg;
// every joint animated over one second; Hips moves 0 to (10, 0, 0).
inline SourceScene WalkScene() {
  SourceScene scene;
  const int hips = AddNode(&scene, "Hips", -1);
  const int spine = AddNode(&scene, "Spine", hips, {0, 1, 0});
  const int head = AddNode(&scene, "Head", spine, {0, 1, 0});
  AddNode(&scene, "EndSite_Head", head, {0, 0.5, 0});
  const int leg = AddNode(&scene, "Leg", hips, {0, -1, 0});
  SourceAnimation animation;
  animation.name = "walk";
  animation.durationSeconds = 1;
  animation.ticksPerSecond = 30;
  animation.channels.push_back(MovingChannel(hips, {0, 0, 0}, {10, 0, 0}, 1));
  for (int node : {spine, head, leg}) {
    SourceChannel channel;
    channel.node = node;
    channel.rotations = {{0, Quat{}}, {1, AxisAngle(0, 0, 1, 90)}};
    animation.channels.push_back(channel);
  }
  scene.animations.push_back(animation);
  scene.frameRate = 30;
  return scene;
}

// Polls `done` until it holds or ten seconds pass; returns whether it held.
inline bool WaitFor(const std::function<bool()>& done) {
  const auto limit =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace kin::host::testing

#endif  // KIN_TESTS_HOST_SUPPORT_TEST_SUPPORT_H_
