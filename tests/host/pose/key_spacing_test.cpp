// The rate a clip's keys are spaced at: a table of key time lists, each
// with the rate worked out by hand from how the times were made, and the
// clip rate the job takes from it.
#include "host/pose/key_spacing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/base/frame_tolerance.h"
#include "host/job/animation_choice.h"

namespace kin::host {
namespace {

// `count` times `first + k / fps`, each rounded to float32 when `asFloat`.
std::vector<double> Times(int count, double fps, double first = 0,
                          bool asFloat = false) {
  std::vector<double> times;
  for (int k = 0; k < count; ++k) {
    const double time = first + k / fps;
    times.push_back(asFloat ? static_cast<float>(time) : time);
  }
  return times;
}

TEST(KeySpacing, RateOfKeyTimes) {
  struct Case {
    std::string what;
    std::vector<std::vector<double>> lists;
    double start;
    double precision;
    KeySpacing::Outcome outcome;
    double fps;  // kEven: the rate; kOutOfRange: the spacing's
  };
  // An hour at 60 fps stored as float32: the last times are rounded by
  // about an eightieth of a frame.
  const std::vector<double> hour60 = Times(60 * 3600 + 1, 60, 0, true);
  std::vector<double> skipping = {0, 1 / 24.0, 2 / 24.0, 5 / 24.0, 6 / 24.0};
  const Case cases[] = {
      {"24 fps", {Times(25, 24)}, 0, 0, KeySpacing::kEven, 24},
      {"30 fps", {Times(31, 30)}, 0, 0, KeySpacing::kEven, 30},
      {"60 fps", {Times(61, 60)}, 0, 0, KeySpacing::kEven, 60},
      {"NTSC 30000/1001",
       {Times(300, 30000 / 1001.0)},
       0,
       0,
       KeySpacing::kEven,
       30000 / 1001.0},
      {"24 fps as float32",
       {Times(24 * 600, 24, 0, true)},
       0,
       kFloat32TimePrecision,
       KeySpacing::kEven,
       24},
      {"an hour at 60 fps as float32",
       {hour60},
       0,
       kFloat32TimePrecision,
       KeySpacing::kEven,
       60},
      // The same times taken as exact stray too far from their frames.
      {"float32 times taken as exact", {hour60}, 0, 0, KeySpacing::kUneven, 0},
      {"keys left out where a value holds",
       {skipping},
       0,
       0,
       KeySpacing::kEven,
       24},
      {"a clip starting later",
       {Times(10, 24, 0.5)},
       0.5,
       0,
       KeySpacing::kEven,
       24},
      {"keys between the frames from the start",
       {Times(10, 24, 0.01)},
       0,
       0,
       KeySpacing::kUneven,
       0},
      {"uneven", {{0, 0.1, 0.23, 0.3}}, 0, 0, KeySpacing::kUneven, 0},
      {"channels at 24 and 60 fps",
       {Times(25, 24), Times(61, 60)},
       0,
       0,
       KeySpacing::kEven,
       120},
      {"channels at 24 and 30 fps",
       {Times(25, 24), Times(31, 30)},
       0,
       0,
       KeySpacing::kEven,
       120},
      // 600 fps would hold both: 24 times the faster one's spacing.
      {"channels at 24 and 25 fps",
       {Times(25, 24), Times(26, 25)},
       0,
       0,
       KeySpacing::kUneven,
       0},
      {"a single key", {{0.5}, {0.25}}, 0, 0, KeySpacing::kNoSpacing, 0},
      {"no keys", {}, 0, 0, KeySpacing::kNoSpacing, 0},
      {"keys half a second apart",
       {Times(12, 2)},
       0,
       0,
       KeySpacing::kOutOfRange,
       2},
      {"keys a millisecond apart",
       {Times(100, 1000)},
       0,
       0,
       KeySpacing::kOutOfRange,
       1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KeySpacing spacing = KeySpacingRate(c.lists, c.start, c.precision);
    EXPECT_EQ(spacing.outcome, c.outcome) << DescribeNoRate(spacing);
    EXPECT_NEAR(spacing.fps, c.fps, 1e-9 * c.fps);
  }
}

// A scene of one clip keyed at `fps` for a second.
SourceScene KeyedAt(double fps) {
  SourceScene scene;
  SourceAnimation animation;
  SourceChannel channel;
  channel.node = 0;
  for (double time : Times(static_cast<int>(fps) + 1, fps)) {
    channel.positions.push_back(VectorKey{time, {}});
  }
  animation.channels.push_back(channel);
  scene.animations.push_back(animation);
  return scene;
}

TEST(KeySpacing, ClipRateComesFromTheFileThenTheSpacingThenTheDefault) {
  SourceScene scene = KeyedAt(24);
  // A format whose spacing says nothing (Ogre, SMD): the default.
  FileRate rate = FileRateOf(scene, scene.animations[0]);
  EXPECT_EQ(rate.fps, kDefaultFrameRate);
  EXPECT_EQ(RateOrigin(rate), " (the file states no rate: the default)");

  scene.rateFromKeySpacing = true;
  rate = FileRateOf(scene, scene.animations[0]);
  EXPECT_EQ(rate.fps, 24);
  EXPECT_EQ(RateOrigin(rate), ", from the key spacing");

  scene.animations[0].channels[0].positions[1].time += 0.01;
  rate = FileRateOf(scene, scene.animations[0]);
  EXPECT_EQ(rate.fps, kDefaultFrameRate);
  EXPECT_EQ(RateOrigin(rate), " (the keys are not evenly spaced: the default)");

  scene.frameRate = 25;  // a rate the file states wins
  rate = FileRateOf(scene, scene.animations[0]);
  EXPECT_EQ(rate.fps, 25);
  EXPECT_EQ(RateOrigin(rate), "");
}

}  // namespace
}  // namespace kin::host
