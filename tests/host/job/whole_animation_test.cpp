// The frames of a whole clip: its last frame is the last at or before the
// clip's last key, a key stored rounded to the scene's precision of key
// times still taken as on its frame however late it lies, and a key truly
// between frames giving no frame past it.
#include <gtest/gtest.h>

#include <string>

#include "host/base/frame_tolerance.h"
#include "host/job/animation_choice.h"

namespace kin::host {
namespace {

// A scene whose one clip has a single channel with keys at 0 and `last`
// seconds, its times stored to `precision`.
SourceScene ClipEndingAt(double last, double precision) {
  SourceScene scene;
  scene.keyTimePrecision = precision;
  SourceAnimation animation;
  SourceChannel channel;
  channel.node = 0;
  channel.positions.push_back(VectorKey{0, {}});
  channel.positions.push_back(VectorKey{last, {}});
  animation.channels.push_back(channel);
  scene.animations.push_back(animation);
  return scene;
}

TEST(WholeAnimation, LastFrameOfAClipWhoseTimesAreRounded) {
  struct Case {
    double lastKey;  // seconds, as the file stores it
    double precision;
    double fps;
    int32_t lastFrame;
  };
  const float late = static_cast<float>(599999 / 120.0);
  const float between = static_cast<float>((599999 + 0.3) / 120.0);
  const float early = static_cast<float>(59 / 30.0);
  const Case cases[] = {
      // float32 times of 600,000 frames at 120 fps: frame 599,999 is last
      // (the stored time lies about 0.03 frame past it).
      {late, kFloat32TimePrecision, 120, 599999},
      // The same time given as exact: past frame 599,999, before 600,000.
      {late, 0, 120, 599999},
      // A key 0.3 frame past frame 599,999: frame 600,000 would be past it.
      {between, kFloat32TimePrecision, 120, 599999},
      // A key 0.02 frame before frame 600,000 lies on it when its time is
      // a float32 (rounded by up to 0.036 frame there), and is short of it
      // when exact.
      {600000 / 120.0 - 0.02 / 120, kFloat32TimePrecision, 120, 600000},
      {600000 / 120.0 - 0.02 / 120, 0, 120, 599999},
      // Near the start nothing changes.
      {early, kFloat32TimePrecision, 30, 59},
      {early, 0, 30, 59},
      {59 / 30.0 + 0.002 / 30, kFloat32TimePrecision, 30, 59},
      {59 / 30.0 - 0.002 / 30, kFloat32TimePrecision, 30, 58},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("last key at " + std::to_string(c.lastKey) + " s, " +
                 std::to_string(c.fps) + " fps, precision " +
                 std::to_string(c.precision));
    const SourceScene scene = ClipEndingAt(c.lastKey, c.precision);
    const Result<FrameRange> whole =
        WholeAnimation(scene, scene.animations[0], c.fps);
    ASSERT_TRUE(whole) << whole.error().message;
    EXPECT_EQ(whole.value().first, 0);
    EXPECT_EQ(whole.value().last, c.lastFrame);
  }
}

}  // namespace
}  // namespace kin::host
