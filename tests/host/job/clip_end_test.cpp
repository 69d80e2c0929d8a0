// The end of a clip: no frame past it (the last frame is its end when the
// rate divides its length, else the last frame inside it, and the result
// says what is left), for a whole clip and for --range; and --loop, which
// drops a last frame that repeats the first and refuses a clip whose ends
// differ unless forced.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "export_fixture.h"
#include "host/job/export_manifest.h"
#include "host/job/export_settings.h"
#include "test_support.h"

namespace kin::host {
namespace {

namespace fs = std::filesystem;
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

// Spine turns 90 degrees and back: its end is its start.
const std::vector<std::pair<double, double>> kThereAndBack = {
    {0, 0}, {0.5, 90}, {1, 0}};

TEST_F(ClipEndTest, LoopDropsTheLastFrameOfASeamlessClip) {
  struct Case {
    std::string what;
    std::vector<std::pair<double, double>> keys;
    std::optional<FrameRange> range;
    int frames;
    std::string details;
  };
  const Case cases[] = {
      {"ends on frame 30", kThereAndBack, std::nullopt, 30,
       "; --loop: frame 30 dropped, the pose of frame 0"},
      {"a range ending on the start's pose", kThereAndBack, FrameRange{0, 30},
       30, "; --loop: frame 30 dropped, the pose of frame 0"},
      // 0.95 s: frame 28 is the last inside; nothing repeats frame 0.
      {"ends between frames",
       {{0, 0}, {0.5, 90}, {0.95, 0}},
       std::nullopt,
       29,
       "; --loop: no frame dropped (the end lies 0.0167 s after frame 28)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    importer.Add("turn.bvh", TurningScene(c.keys));
    dir.Write("turn.bvh", "stand-in");
    options.loop = LoopMode::kSeamless;
    options.range = c.range;
    const JobResult result = Run(dir / "turn.bvh", dir / "turn.kin");
    ASSERT_TRUE(result.status.ok()) << result.status.error().message;
    EXPECT_TRUE(result.warnings.empty());
    EXPECT_EQ(c.frames, result.outputs[0].frames);
    const kin_parse::KinFile file = Parse(dir / "turn.kin");
    ASSERT_EQ(static_cast<size_t>(c.frames), file.frames.size());
    EXPECT_NE(std::string::npos, result.outputs[0].details.find(c.details))
        << result.outputs[0].details;
    // The frames kept are the clip's own: frame 15 (0.5 s) is the turn.
    size_t bone = 0;
    while (bone < file.bones.size() && file.bones[bone].name != "Spine") {
      ++bone;
    }
    ASSERT_LT(bone, file.bones.size());
    const auto& spine = file.frames[15].records[bone];
    const Quat at90 = AxisAngle(0, 1, 0, 90);
    EXPECT_NEAR(std::fabs(spine[4]), std::fabs(at90.y), 1e-6);
  }
}

TEST_F(ClipEndTest, LoopRefusesAClipWhoseEndsDifferUnlessForced) {
  importer.Add("turn.bvh", TurningScene({{0, 0}, {1, 90}}));
  dir.Write("turn.bvh", "stand-in");
  options.loop = LoopMode::kSeamless;
  JobResult result = Run(dir / "turn.bvh", dir / "turn.kin");
  ASSERT_FALSE(result.status.ok());
  EXPECT_EQ(ErrorKind::kUsage, result.status.error().kind);
  const std::string& message = result.status.error().message;
  EXPECT_NE(std::string::npos,
            message.find("--loop: animation 'turn' does not loop"))
      << message;
  EXPECT_NE(std::string::npos,
            message.find("bone 'Spine', by 90 degrees and 0 units"))
      << message;
  EXPECT_NE(std::string::npos, message.find("--loop=force")) << message;
  EXPECT_FALSE(fs::exists(dir / "turn.kin"));

  // Forced: the end frame goes all the same, with a warning of the jump.
  options.loop = LoopMode::kForce;
  result = Run(dir / "turn.bvh", dir / "turn.kin");
  ASSERT_TRUE(result.status.ok()) << result.status.error().message;
  EXPECT_EQ(30, result.outputs[0].frames);
  EXPECT_NE(std::string::npos,
            result.outputs[0].details.find("; --loop=force: frame 30 dropped"))
      << result.outputs[0].details;
  ASSERT_EQ(1u, result.warnings.size());
  EXPECT_NE(std::string::npos,
            result.warnings[0].find("jumps from its end to frame 0 at bone "
                                    "'Spine', by 90 degrees"))
      << result.warnings[0];
}

TEST_F(ClipEndTest, LoopComparesTheRootAsInPlaceHoldsIt) {
  // The root walks 10 units along X over a second and Spine turns there
  // and back: only the root's position differs between the ends.
  SourceScene scene = TurningScene(kThereAndBack);
  scene.animations[0].channels.push_back(
      testing::MovingChannel(0, {0, 0, 0}, {10, 0, 0}, 1));
  importer.Add("walk.bvh", scene);
  options.loop = LoopMode::kSeamless;
  JobResult result = Run(dir / "walk.bvh", dir / "walk.kin");
  ASSERT_FALSE(result.status.ok());
  EXPECT_NE(std::string::npos,
            result.status.error().message.find(
                "bone 'Hips', by 0 degrees and 10 units (--in-place"))
      << result.status.error().message;

  options.inPlace = true;
  options.sourceUp = 1;  // a chain of two bones shows no up
  result = Run(dir / "walk.bvh", dir / "walk.kin");
  ASSERT_TRUE(result.status.ok()) << result.status.error().message;
  EXPECT_EQ(30, result.outputs[0].frames);
}

TEST(LoopSetting, CommandLineAndManifestValues) {
  struct Case {
    std::string text;
    std::optional<LoopMode> mode;  // unset: refused
    std::string settings;          // as a dry run prints them
  };
  const Case cases[] = {
      {"true", LoopMode::kSeamless, " --loop"},
      {"force", LoopMode::kForce, " --loop=force"},
      {"false", LoopMode::kOff, ""},
      {"sometimes", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<ExportOptions> options =
        ParseExportOptions({"a.bvh"}, {{"loop", c.text, ""}});
    ASSERT_EQ(c.mode.has_value(), options.ok());
    if (!c.mode) {
      EXPECT_EQ(ErrorKind::kUsage, options.error().kind);
      EXPECT_NE(std::string::npos,
                options.error().message.find(
                    "--loop: 'sometimes' is not a loop mode"))
          << options.error().message;
      continue;
    }
    EXPECT_EQ(*c.mode, options.value().loop);
    EXPECT_EQ(c.settings, JobSettingsText(options.value()));
  }
  for (const auto& [json, mode] : std::vector<std::pair<std::string, LoopMode>>{
           {"true", LoopMode::kSeamless}, {"\"force\"", LoopMode::kForce}}) {
    SCOPED_TRACE(json);
    const Result<ExportPlan> plan = ParseManifest(
        "{\"jobs\": [{\"input\": \"a.bvh\", \"loop\": " + json + "}]}",
        "m.json", {});
    ASSERT_TRUE(plan.ok()) << plan.error().message;
    EXPECT_EQ(mode, plan.value().jobs.at(0).loop);
  }
}

}  // namespace
}  // namespace kin::host
