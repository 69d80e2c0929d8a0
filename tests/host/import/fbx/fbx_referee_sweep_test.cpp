// A sweep of mixed cubic curves, each judged against the second referee,
// the FBX converter built on the FBX vendor's SDK (referee_check.h): the
// net for any tangent rule kin reads otherwise than the SDK. One FBX file
// holds one stack per curve, each curve on the same node's translation X:
// 2 to 6 keys at uneven times, each key of a kind drawn from auto, auto
// time-independent, clamped, progressively clamped, user, break, zero,
// cubic with no tangent mode, TCB, constant, constant-next and linear,
// weighted or not, with velocity flags or stray bits, with random slopes,
// weights, TCB parameters and auto biases (beyond 500% too). The draws come
// from a fixed starting state and a generator of the test's own, so every run
// and every platform writes the same file. A failing clip's curve is printed
// with its failure. Label "fbx_reader".
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "referee_report.h"
#include "referee_scenes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace referee_scenes;  // NOLINT: the scene vocabulary

// splitmix64: the same numbers everywhere.
class Draw {
 public:
  explicit Draw(uint64_t start) : state_(start) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  double Uniform(double lo, double hi) {
    return lo +
           (hi - lo) * static_cast<double>(Next() >> 11) / 9007199254740992.0;
  }
  template <typename T>
  T Pick(const std::vector<T>& from) {
    return from[Next() % from.size()];
  }

 private:
  uint64_t state_;
};

constexpr uint64_t kFirstState = 20240611;
constexpr int kCurves = 150;

// Key flags as files carry them: every tangent mode, with and without
// weights, velocities and stray bits.
const std::vector<uint32_t> kFlags = {
    0x108,     0x2108,     0x1108,     0x6108,    0x7108,    0x4108, 0x3108,
    0x908,     0x30000908, 0x33000108, 0x1000108, 0x2002108, 0x408,  0xC08,
    0x3000408, 0x3000C08,  0x808,      0x208,     0x10208,   0x2,    0x102,
    0x4,       0x8,        0x2008,     0x3000008};

struct Curve {
  std::vector<Key> keys;
  std::string text;  // the curve as the failure message gives it
};

Curve DrawCurve(Draw& draw) {
  Curve curve;
  const int count = 2 + static_cast<int>(draw.Next() % 5);
  double seconds = 0;
  std::ostringstream text;
  text.precision(9);
  for (int k = 0; k < count; ++k) {
    if (k > 0) seconds += draw.Pick<double>({0.1, 0.25, 0.4, 0.7, 1.0});
    const double value = draw.Pick<double>({0, 5, 10, -3, 7, 10, 2});
    const uint32_t flags = draw.Pick(kFlags);
    float d0, d1, d3 = 0;
    uint32_t d2;
    if (flags & kTcb) {
      d0 = static_cast<float>(draw.Uniform(-1, 1));
      d1 = static_cast<float>(draw.Uniform(-1, 1));
      d2 = FloatWord(static_cast<float>(draw.Uniform(-1, 1)));
    } else {
      if ((flags & kAuto) && (flags & kCubic)) {
        const double small = draw.Uniform(-150, 150),
                     big = draw.Uniform(-700, 700);
        d0 = static_cast<float>(draw.Pick<double>({0, 0, small, big}));
        d1 = static_cast<float>(
            draw.Pick<double>({0, 0, draw.Uniform(-150, 150)}));
      } else {
        d0 = static_cast<float>(draw.Uniform(-30, 30));
        d1 = static_cast<float>(draw.Uniform(-30, 30));
      }
      d2 = WeightWord(draw.Uniform(0.05, 0.9), draw.Uniform(0.05, 0.9));
    }
    if (flags & (kVelocityRight | kVelocityNextLeft)) {
      d3 = static_cast<float>(draw.Uniform(-50, 50));
    }
    curve.keys.push_back(Stored(seconds, value, flags, d0, d1, d2, d3));
    text << (k ? "; " : "") << "t " << seconds << " v " << value << " flags 0x"
         << std::hex << flags << std::dec << " words " << d0 << ", " << d1
         << ", 0x" << std::hex << d2 << std::dec << ", " << d3;
  }
  curve.text = text.str();
  return curve;
}

TEST(FbxRefereeSweep, MixedCubicCurvesAgreeWithTheReferee) {
  Draw draw(kFirstState);
  SceneSpec scene;
  scene.models.emplace_back("Swept");
  std::map<std::string, std::string> described;
  for (int c = 0; c < kCurves; ++c) {
    const Curve curve = DrawCurve(draw);
    char name[32];
    std::snprintf(name, sizeof name, "Curve%03d", c);
    CurveNodeSpec node;
    node.curves[0] = CurveSpec{curve.keys};
    LayerSpec layer;
    layer.nodes.push_back(node);
    scene.stacks.push_back({name, 0, curve.keys.back().ticks, {layer}});
    described[name] = "the curve: " + curve.text;
  }
  test_files::TempDir dir;
  const std::string input = dir.Write("sweep.fbx", Ascii7(scene));
  const int judged = fbx_referee::ExpectAgreesWithReferee(
      "sweep (first state " + std::to_string(kFirstState) + ")",
      fbx_referee::JudgeByReferee(input, dir.File("referee")),
      [&](const std::string& clip) { return described[clip]; });
  EXPECT_EQ(kCurves, judged);
}

}  // namespace
