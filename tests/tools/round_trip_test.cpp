// KIN -> glTF -> KIN: `kin export` of a glTF written by `kin convert` gives
// back the same KIN file, byte for byte: the bones and their tree from the
// nodes, every record from the keys, the name from the animation, and the
// events and opaque words from its extras; and a clip long enough that
// glTF's float32 key times lie hundredths of a frame off their frames keeps
// its frame count and its records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "reader/reader.h"
#include "tests/support/kin_bytes.h"
#include "tests/support/run_kin.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tool_fixtures.h"

namespace {

using run_kin::KinRun;

KinRun Kin(const std::vector<std::string>& args,
           const test_files::TempDir& dir) {
  return tool_test::KinIn(dir, args);
}

// Where two byte strings first differ, for the failure message.
std::string FirstDifference(const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return "sizes " + std::to_string(a.size()) + " and " +
         std::to_string(b.size()) + ", first difference at byte " +
         std::to_string(at);
}

class RoundTrip : public ::testing::TestWithParam<tool_test::Source> {};

TEST_P(RoundTrip, ExportOfTheConvertedFileIsTheSameKinFile) {
  test_files::TempDir dir;
  const KinRun exported =
      Kin({"export", "-q", GetParam().path, "-o", "first.kin", "--event",
           "0:start:4294967295", "--event", "1:next", "--value-a", "0xDEADBEEF",
           "--value-b", "7"},
          dir);
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  const std::string first = test_files::ReadAll(dir.File("first.kin"));
  for (const char* gltf : {"back.gltf", "back.glb"}) {
    SCOPED_TRACE(gltf);
    const KinRun converted = Kin({"convert", "first.kin", "-o", gltf}, dir);
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_EQ(converted.err, tool_test::AssumedRateNote("first.kin"));
    const KinRun back = Kin({"export", "-q", gltf, "-o", "back.kin"}, dir);
    ASSERT_EQ(back.exitCode, 0) << back.err;
    const std::string again = test_files::ReadAll(dir.File("back.kin"));
    EXPECT_TRUE(again == first) << FirstDifference(first, again);
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, RoundTrip,
                         ::testing::ValuesIn(tool_test::ExportSources()),
                         [](const auto& info) { return info.param.label; });

// Frame `n` of the long clip: a root and a child whose values jump from
// each frame to the next, so that a frame posed between two keys shows.
std::vector<float> LongClipValues(int32_t n) {
  const float step = static_cast<float>(n % 7);
  const float turn = static_cast<float>(n % 11) * 0.25f;
  const float bend = static_cast<float>(n % 5) * 0.5f;
  return {step,
          1,
          -step,
          0,
          0,
          std::sin(turn / 2),
          std::cos(turn / 2),
          0,
          1,
          0.5f * step,
          std::sin(bend / 2),
          0,
          0,
          std::cos(bend / 2)};
}

TEST(LongClipRoundTrip, KeepsItsFramesThroughGlbAt120Fps) {
  // 600,000 frames at 120 fps end at 5,000 s, where a float32 time is good
  // to about 0.0002 s (0.03 frame).
  constexpr int32_t kFrames = 600000;
  test_files::TempDir dir;
  {
    std::vector<std::string> chunks = {
        kin_bytes::Info("long", kFrames, 1, 2), kin_bytes::Events({}),
        kin_bytes::Skeleton({"root", {{"child", {}}}})};
    chunks.reserve(kFrames + 3);
    for (int32_t n = 0; n < kFrames; ++n) {
      const std::vector<float> v = LongClipValues(n);
      chunks.push_back(kin_bytes::Frame(
          n, {tool_test::Rec(v[0], v[1], v[2], v[3], v[4], v[5], v[6]),
              tool_test::Rec(v[7], v[8], v[9], v[10], v[11], v[12], v[13])}));
    }
    test_files::WriteAll(dir.File("long.kin"), kin_bytes::File(chunks));
  }
  const KinRun converted =
      Kin({"convert", "long.kin", "-o", "long.glb", "--fps", "120"}, dir);
  ASSERT_EQ(converted.exitCode, 0) << converted.err;
  const KinRun back =
      Kin({"export", "-q", "long.glb", "--fps", "120", "-o", "back.kin"}, dir);
  ASSERT_EQ(back.exitCode, 0) << back.err;

  const auto read = kin::reader::ReadFile(dir.File("back.kin"));
  ASSERT_TRUE(read) << read.error().message;
  const kin::reader::Animation& animation = read.value();
  EXPECT_EQ(animation.frameCount, kFrames);
  ASSERT_EQ(animation.frames.size(), static_cast<size_t>(kFrames));
  ASSERT_EQ(animation.bones.size(), 2u);
  int32_t wrong = 0;
  for (int32_t n = 0; n < kFrames; ++n) {
    const std::vector<float> want = LongClipValues(n);
    const kin::reader::Frame& frame = animation.frames[n];
    // A rotation may come back negated: the same turn.
    for (int b = 0; b < 2; ++b) {
      const kin::reader::Record& got = frame.records[b];
      const float* expected = want.data() + 7 * b;
      bool same = true;
      for (int i = 0; i < 3; ++i) {
        same = same && std::fabs(got[i] - expected[i]) <=
                           1e-6f * std::max(1.0f, std::fabs(expected[i]));
      }
      bool rotation = true, negated = true;
      for (int i = 3; i < 7; ++i) {
        rotation = rotation && std::fabs(got[i] - expected[i]) <= 1e-6f;
        negated = negated && std::fabs(got[i] + expected[i]) <= 1e-6f;
      }
      if (!same || !(rotation || negated)) {
        if (++wrong <= 5) {
          ADD_FAILURE() << "frame " << n << ", bone " << b
                        << ": not the record written";
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
