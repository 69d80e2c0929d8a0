// Small FBX scenes for the tests that judge kin against the second referee
// (referee_check.h), described with fbx_test_file.h, each leaning on what
// the samples hold too little of: auto tangents on uneven key spacing, TCB
// keys, split tangents with velocities, auto tangents with biases, inherit
// types 0 and 2 below scaled models, a 7.x stack whose window is in its
// take, and FBX 6.1 keys that start on the line after `Key:`.
#ifndef KIN_TESTS_HOST_IMPORT_FBX_REFEREE_SCENES_H_
#define KIN_TESTS_HOST_IMPORT_FBX_REFEREE_SCENES_H_

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fbx_test_file.h"

namespace referee_scenes {

using namespace fbx_test_file;  // NOLINT: the scene vocabulary

// Key flags beyond fbx_test_file's.
enum : uint32_t {
  kTcb = 0x200,
  kBreak = 0x800,
  kVelocityRight = 0x10000000,
  kVelocityNextLeft = 0x20000000,
};

inline int64_t Seconds(double seconds) {
  return std::llround(seconds * static_cast<double>(kTicksPerSecond));
}

// The third data word of a weighted key: the right and next-left weights
// in 1/9999 steps.
inline uint32_t WeightWord(double right, double nextLeft) {
  return static_cast<uint32_t>(std::lround(right * 9999)) |
         (static_cast<uint32_t>(std::lround(nextLeft * 9999)) << 16);
}

// A key given as FBX stores it: flags and the four data words, the first
// two (and, where `third` is a float, the third) as floats.
inline Key Stored(double seconds, double value, uint32_t flags, float d0,
                  float d1, uint32_t d2, float d3 = 0) {
  Key key;
  key.ticks = Seconds(seconds);
  key.value = value;
  key.flags = flags;
  key.words =
      std::array<uint32_t, 4>{FloatWord(d0), FloatWord(d1), d2, FloatWord(d3)};
  return key;
}

// A TCB key: tension, continuity and bias in words 0 to 2.
inline Key Tcb(double seconds, double value, float tension, float continuity,
               float bias) {
  return Stored(seconds, value, kCubic | kTcb, tension, continuity,
                FloatWord(bias));
}

// An auto key with its right bias and the next key's left bias (percent).
inline Key Biased(double seconds, double value, uint32_t flags, float right,
                  float nextLeft) {
  return Stored(seconds, value, kCubic | kAuto | flags, right, nextLeft,
                WeightWord(1.0 / 3, 1.0 / 3));
}

// One model at the root, `name`, with `curves` on its property `property`
// (a null entry leaves an axis to the model's value) in one stack over
// `seconds`.
inline SceneSpec OneNode(const std::string& name, const std::string& property,
                         const std::array<std::vector<Key>, 3>& curves,
                         double seconds) {
  SceneSpec scene;
  scene.models.emplace_back(name);
  LayerSpec layer;
  CurveNodeSpec node;
  node.property = property;
  for (int a = 0; a < 3; ++a) {
    if (!curves[a].empty()) node.curves[a] = CurveSpec{curves[a]};
  }
  layer.nodes.push_back(node);
  scene.stacks.push_back({"Take", 0, Seconds(seconds), {layer}});
  return scene;
}

// Auto tangents (0x108: neither time-independent nor clamped, and with
// each) on keys spaced unevenly, on translation and rotation.
inline SceneSpec UnevenAuto() {
  const double t[] = {0, 0.3, 0.45, 1.1, 1.6, 2.0};
  const double v[] = {0, 5, 2, 8, 8, -3};
  const uint32_t extra[] = {0, kClamp, kTimeIndependent,
                            kTimeIndependent | kClampProgressive};
  SceneSpec scene = OneNode("Auto", "Lcl Translation", {}, 2.0);
  LayerSpec& layer = scene.stacks[0].layers[0];
  for (int c = 0; c < 4; ++c) {
    std::vector<Key> keys;
    for (int k = 0; k < 6; ++k) {
      const uint32_t flags = (c == 0 || k % 2 == 0) ? 0 : extra[c];
      keys.push_back(Biased(t[k], v[(k + c) % 6] * (c + 1), flags, 0, 0));
    }
    if (c < 3) {
      layer.nodes[0].curves[c] = CurveSpec{keys};
    } else {
      CurveNodeSpec rotation;
      rotation.property = "Lcl Rotation";
      rotation.curves[1] = CurveSpec{keys};
      layer.nodes.push_back(rotation);
    }
  }
  return scene;
}

// TCB keys, the first and last included, tension, continuity and bias on
// either side of 0 (continuity beyond 1 too).
inline SceneSpec TcbKeys() {
  return OneNode("Tcb", "Lcl Translation",
                 {{{Tcb(0, 0, 0, 0, 0.5f), Tcb(0.4, 6, 0.3f, -0.5f, 0),
                    Tcb(0.7, 2, -0.8f, 1.5f, -0.4f), Tcb(1.3, 9, 0, 0, 0),
                    Tcb(1.7, -2, 0.6f, 0.2f, 0.9f), Tcb(2.0, 1, -1, -1, 1)},
                   {Tcb(0, 5, -0.5f, 0.8f, -1), Tcb(0.9, -5, 0.2f, 0, 0.3f),
                    Tcb(2.0, 5, 0.9f, -0.3f, 0)},
                   {}}},
                 2.0);
}

// Split (break) user tangents whose keys also carry velocities (the
// velocity flags and data word 3), weighted and not.
inline SceneSpec VelocitySplit() {
  const uint32_t split = kCubic | kUser | kBreak;
  const uint32_t velocity = kVelocityRight | kVelocityNextLeft;
  const uint32_t weighted = kWeightedRight | kWeightedNextLeft;
  return OneNode(
      "Split", "Lcl Translation",
      {{{Stored(0, 0, split | velocity, 20, -15, WeightWord(0.25, 0.5), 40),
         Stored(0.5, 4, split | velocity | weighted, -10, 30,
                WeightWord(0.1, 0.7), -25),
         Stored(0.8, 1, split, 0, 0, WeightWord(1.0 / 3, 1.0 / 3), 15),
         Stored(1.4, 7, split | velocity | weighted, 12, -8,
                WeightWord(0.6, 0.2), 60),
         Stored(2.0, -1, split | velocity, 0, 0, WeightWord(1.0 / 3, 1.0 / 3),
                -80)},
        {},
        {}}},
      2.0);
}

// Auto keys with biases (data words 0 and 1, percent) small, large and
// beyond 500%, time-dependent and time-independent.
inline SceneSpec AutoBias() {
  const double t[] = {0, 0.35, 0.6, 1.2, 1.5, 2.0};
  const double v[] = {0, 6, 1, 9, 4, 0};
  const float right[] = {0, 60, -150, 720, -30, 0};
  const float left[] = {40, -90, 560, -640, 0, 0};
  std::array<std::vector<Key>, 3> curves;
  for (int c = 0; c < 2; ++c) {
    for (int k = 0; k < 6; ++k) {
      curves[c].push_back(Biased(t[k], v[k] * (c ? -1 : 1),
                                 c ? kTimeIndependent : 0u, right[(k + c) % 6],
                                 left[(k + 2 * c) % 6]));
    }
  }
  return OneNode("Biased", "Lcl Translation", curves, 2.0);
}

// Inherit types 0 (RrSs) and 2 (Rrs) below scaled models: below an uneven
// scale, below an even one, and a type 2 model scaled itself above a
// type 1 one; every model turning.
inline SceneSpec InheritTypes() {
  SceneSpec scene;
  const auto model = [&](const std::string& name, int parent, int inherit,
                         Vec3 scale) {
    ModelSpec m(name, parent);
    m.numbers["InheritType"] = inherit;
    m.vectors["Lcl Scaling"] = scale;
    if (parent >= 0) m.vectors["Lcl Translation"] = {2, 1, 0};
    scene.models.push_back(m);
    return static_cast<int>(scene.models.size()) - 1;
  };
  const int uneven = model("Uneven", -1, 1, {2, 1, 0.5});
  model("UnevenRrSs", uneven, 0, {1, 1, 1});
  model("UnevenRrs", uneven, 2, {1, 1, 1});
  const int even = model("Even", -1, 1, {2, 2, 2});
  model("EvenRrSs", even, 0, {1, 1, 1});
  model("EvenRrs", even, 2, {1, 1, 1});
  const int plain = model("Plain", -1, 1, {1, 1, 1});
  const int scaledRrs = model("ScaledRrs", plain, 2, {1.5, 1, 1});
  model("BelowScaledRrs", scaledRrs, 1, {1, 1, 1});
  LayerSpec layer;
  for (size_t m = 0; m < scene.models.size(); ++m) {
    CurveNodeSpec turn;
    turn.model = static_cast<int>(m);
    turn.property = "Lcl Rotation";
    turn.curves[m % 3] =
        CurveSpec{{Linear(0, 0), Linear(Seconds(1), 30.0 + 10 * m)}};
    turn.curves[(m + 1) % 3] =
        CurveSpec{{Linear(0, 10), Linear(Seconds(1), -20)}};
    layer.nodes.push_back(turn);
  }
  scene.stacks.push_back({"Take", 0, Seconds(1), {layer}});
  return scene;
}

// A 7.x stack that states no window: its take in the Takes section does,
// narrower than the keys on both sides.
inline SceneSpec WindowInTake() {
  SceneSpec scene = OneNode(
      "Windowed", "Lcl Translation",
      {{{Linear(0, 0), Cubic(Seconds(1), 10, 0, 0), Linear(Seconds(2.5), -4)},
        {},
        {}}},
      2.5);
  scene.stacks[0].start = Seconds(0.25);
  scene.stacks[0].stop = Seconds(1.5);
  scene.stacks[0].windowInTake = true;
  return scene;
}

// FBX 6.1 keys on the line after `Key:`: user cubic (weighted too), linear
// and constant keys on translation and rotation.
inline SceneSpec NextLineKeys() {
  SceneSpec scene;
  scene.keysOnNextLine = true;
  scene.models.emplace_back("Blender");
  Key weighted = Cubic(Seconds(0.5), 4, -10, 25);
  weighted.flags |= kWeightedRight | kWeightedNextLeft;
  weighted.rightWeight = 0.2;
  weighted.nextLeftWeight = 0.5;
  LayerSpec layer;
  CurveNodeSpec t;
  t.curves[0] =
      CurveSpec{{Cubic(0, 0, 20, 0), weighted, Constant(Seconds(1.2), 6),
                 Linear(Seconds(1.6), 2), Linear(Seconds(2), -3)}};
  CurveNodeSpec r;
  r.property = "Lcl Rotation";
  r.curves[2] = CurveSpec{{Cubic(0, 0, 90, 45), Cubic(Seconds(2), 120, 0, 0)}};
  layer.nodes = {t, r};
  scene.stacks.push_back({"Take", 0, Seconds(2), {layer}});
  return scene;
}

}  // namespace referee_scenes

#endif  // KIN_TESTS_HOST_IMPORT_FBX_REFEREE_SCENES_H_
