// The end of a clip: no frame past it (the last frame is its end when the
// rate divides its length, else the last frame inside it, and the result
// says what is left), for a whole clip and for --range.
#include <gtest/gtest.h>

#include <string>

#include "export_fixture.h"
#include "test_support.h"

namespace kin::host {
namespace {

using testing::AddNode;
using testing::AxisAngle;

// Hips > Spine; Spine turns about Y through `keys` (seconds, degrees),
// the clip ending at the last key; 30 fps, as the file states.
SourceScene TurningScene(const std::vector<std::pair<double, double>>& keys) {
  SourceScene scene;
  const int hips = AddNode(&scene, "Hips", -1);
  const int spine = AddNode(&scene, "Spine", hips, {0, 1, 0});
  SourceAnimation animation;
  animation.name = "turn";
  SourceChannel channel;
  channel.node = spine;
  for (const auto& [seconds, degrees] : keys) {
    channel.rotations.push_back({seconds, AxisAngle(0, 1, 0, degrees)});
  }
  animation.channels.push_back(channel);
  scene.animations.push_back(animation);
  scene.frameRate = 30;
  return scene;
}

class ClipEndTest : public testing::ExportTest {};

TEST_F(ClipEndTest, NoFramePastTheEnd) {
  struct Case {
    double end;  // seconds
    int frames;  // frames 0 to floor(end x 30), worked out by hand
    std::string note;
  };
  const Case cases[] = {
      {1.0, 31, ""},
      // 28.5 frames: frame 28 at 0.9333 s is the last inside the clip.
      {0.95, 29, "; the last 0.0167 s after frame 28 are not sampled"},
      // A single pose.
      {0, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.end) + " s");
    importer.Add("turn.bvh", TurningScene({{0, 0}, {c.end, 90}}));
    dir.Write("turn.bvh", "stand-in");
    const JobResult result = Run(dir / "turn.bvh", dir / "turn.kin");
    ASSERT_TRUE(result.status.ok()) << result.status.error().message;
    ASSERT_EQ(1u, result.outputs.size());
    EXPECT_EQ(c.frames, result.outputs[0].frames);
    EXPECT_EQ(c.frames, Parse(dir / "turn.kin").frameCount);
    const std::string& details = result.outputs[0].details;
    if (c.note.empty()) {
      EXPECT_EQ(std::string::npos, details.find("not sampled")) << details;
    } else {
      EXPECT_NE(std::string::npos, details.find(c.note)) << details;
    }
  }
}

TEST_F(ClipEndTest, RangeEndsAtTheLastFrameInside) {
  importer.Add("turn.bvh", TurningScene({{0, 0}, {0.95, 90}}));
  dir.Write("turn.bvh", "stand-in");
  options.range = FrameRange{10, 28};
  JobResult result = Run(dir / "turn.bvh", dir / "turn.kin");
  ASSERT_TRUE(result.status.ok()) << result.status.error().message;
  EXPECT_EQ(19, result.outputs[0].frames);
  // A range given says nothing of the clip's end.
  EXPECT_EQ(std::string::npos, result.outputs[0].details.find("not sampled"));

  options.range = FrameRange{10, 29};  // frame 29 lies past 0.95 s
  result = Run(dir / "turn.bvh", dir / "turn.kin");
  ASSERT_FALSE(result.status.ok());
  EXPECT_EQ(ErrorKind::kUsage, result.status.error().kind);
  EXPECT_NE(std::string::npos,
            result.status.error().message.find(
                "--range 10:29: the animation 'turn' has frames 0 to 28 at "
                "30 fps"))
      << result.status.error().message;
}

}  // namespace
}  // namespace kin::host
