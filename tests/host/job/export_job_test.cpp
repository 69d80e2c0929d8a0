// The export job over scenes built in code, through the real plug-in: what
// lands in the file, defaults, options, axes and units, the animation
// choice, and failures that leave nothing behind.
#include "host/job/export_job.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "kin_parse.h"
#include "test_support.h"

namespace kin::host {
namespace {

namespace fs = std::filesystem;
using testing::ExportTest;

// The animation's own events and words (a glTF written by kin convert)
// fill the file where the settings give none, each part on its own; events
// keep their clip frames (offset from the range's first frame).
TEST_F(ExportTest, TheAnimationsOwnEventsAndWordsWhereNoneAreGiven) {
  SourceScene scene = testing::WalkScene();
  scene.animations[0].events =
      std::vector<SourceEvent>{{12, "land", 9}, {2, "lift", 0xFFFFFFFF}};
  scene.animations[0].valueA = 0xAABBCCDD;
  scene.animations[0].valueB = 5;
  importer.Add("own.bvh", scene);
  dir.Write("own.bvh", "stand-in");

  JobResult result = Run(dir / "own.bvh", dir / "own.kin");
  ASSERT_TRUE(result.status.ok()) << result.status.error().message;
  kin_parse::KinFile file = Parse(dir / "own.kin");
  EXPECT_EQ(0xAABBCCDDu, file.valueA);
  EXPECT_EQ(5u, file.valueB);
  ASSERT_EQ(2u, file.events.size());
  EXPECT_EQ(12, file.events[0].offset);
  EXPECT_EQ("land", file.events[0].name);
  EXPECT_EQ(9u, file.events[0].value);
  EXPECT_EQ(2, file.events[1].offset);
  EXPECT_EQ(0xFFFFFFFFu, file.events[1].value);

  // A range that starts later moves the offsets; what is given wins, part
  // by part.
  options.range = FrameRange{2, 20};
  options.events = {{4, 1, "given"}};
  options.valueB = 6;
  result = Run(dir / "own.bvh", dir / "own.kin");
  ASSERT_TRUE(result.status.ok()) << result.status.error().message;
  file = Parse(dir / "own.kin");
  EXPECT_EQ(0xAABBCCDDu, file.valueA);
  EXPECT_EQ(6u, file.valueB);
  ASSERT_EQ(1u, file.events.size());
  EXPECT_EQ("given", file.events[0].name);
  EXPECT_EQ(2, file.events[0].offset);
  options.events.clear();
  result = Run(dir / "own.bvh", dir / "own.kin");
  ASSERT_TRUE(result.status.ok()) << result.status.error().message;
  file = Parse(dir / "own.kin");
  ASSERT_EQ(2u, file.events.size());
  EXPECT_EQ(10, file.events[0].offset);  // clip frame 12
  EXPECT_EQ(0, file.events[1].offset);   // clip frame 2
}

TEST_F(ExportTest, WritesTheSceneAsSampled) {
  options.events = {{3, 0x10, "step"}, {60, 1, "late"}, {0, 2, "start"}};
  options.valueA = 0xCAFEF00D;
  options.valueB = 7;
  const JobResult result = Run(dir / "walk.bvh", dir / "walk.kin");
  ASSERT_TRUE(result.status.ok()) << result.status.error().message;
  ASSERT_EQ(1u, result.outputs.size());
  EXPECT_EQ(4, result.outputs[0].bones);
  // One second at the file's 30 fps, both ends.
  EXPECT_EQ(31, result.outputs[0].frames);

  const kin_parse::KinFile file = Parse(dir / "walk.kin");
  EXPECT_EQ("walk", file.name);
  EXPECT_EQ(31, file.frameCount);
  EXPECT_EQ(0xCAFEF00Du, file.valueA);
  EXPECT_EQ(7u, file.valueB);
  ASSERT_EQ(2u, file.events.size());  // frame 60 lies outside 0..30
  EXPECT_EQ(3, file.events[0].offset);
  EXPECT_EQ("step", file.events[0].name);
  EXPECT_EQ(0x10u, file.events[0].value);
  EXPECT_EQ("start", file.events[1].name);
  ASSERT_EQ(4u, file.bones.size());
  EXPECT_EQ("Hips", file.bones[0].name);
  EXPECT_EQ("Spine", file.bones[1].name);
  EXPECT_EQ("Head", file.bones[2].name);
  EXPECT_EQ("Leg", file.bones[3].name);
  EXPECT_EQ(0, file.bones[3].parent);
  ASSERT_EQ(31u, file.frames.size());
  EXPECT_FLOAT_EQ(0, file.frames[0].records[0][0]);
  EXPECT_FLOAT_EQ(5, file.frames[15].records[0][0]);
  EXPECT_FLOAT_EQ(10, file.frames[30].records[0][0]);
  // Spine at the end: rest position (0, 1, 0), 90 degrees about Z, w last.
  const auto& spine = file.frames[30].records[1];
  EXPECT_FLOAT_EQ(1, spine[1]);
  EXPECT_NEAR(0.70710678, spine[5], 1e-6);
  EXPECT_NEAR(0.70710678, spine[6], 1e-6);
  EXPECT_EQ((std::vector<std::string>{"walk.bvh", "walk.kin"}), Files());
}

TEST_F(ExportTest, RangeFpsNameAndModelSpaceOptions) {
  options.range = FrameRange{-2, 10};
  options.fps = 10;
  options.name = "renamed";
  options.space = Space::kModel;
  const JobResult result = Run(dir / "walk.bvh", dir / "out.kin");
  ASSERT_TRUE(result.status.ok()) << result.status.error().message;
  const kin_parse::KinFile file = Parse(dir / "out.kin");
  EXPECT_EQ("renamed", file.name);
  EXPECT_EQ(13, file.frameCount);
  ASSERT_EQ(13u, file.frames.size());
  EXPECT_EQ(12, file.frames[12].offset);
  EXPECT_FLOAT_EQ(0, file.frames[0].records[0][0]);    // held before 0 s
  EXPECT_FLOAT_EQ(5, file.frames[7].records[0][0]);    // frame 5 = 0.5 s
  EXPECT_FLOAT_EQ(10, file.frames[12].records[0][0]);  // frame 10 = 1 s
  // Model space: Spine carries Hips' translation.
  EXPECT_FLOAT_EQ(10, file.frames[12].records[1][0]);

  // A range past the animation's end is refused, as a --clip is.
  options.range = FrameRange{0, 11};
  const JobResult late = Run(dir / "walk.bvh", dir / "late.kin");
  ASSERT_FALSE(late.status.ok());
  EXPECT_EQ(ErrorKind::kUsage, late.status.error().kind);
}

// Changes of basis and units on every record, against the same records
// turned by hand: +Y up to +Z up right-handed maps (x, y, z) to (x, -z, y)
// and a quaternion's axis the same way; +Y up right- to left-handed
// mirrors z, which also reverses the sense of every turn.
TEST_F(ExportTest, AxesAndUnitsTurnEveryRecord) {
  const JobResult plain = Run(dir / "walk.bvh", dir / "plain.kin");
  ASSERT_TRUE(plain.status.ok()) << plain.status.error().message;
  const kin_parse::KinFile source = Parse(dir / "plain.kin");
  using Record = std::array<float, 7>;
  struct Case {
    const char* what;
    std::optional<int> up;
    std::optional<bool> rightHanded;
    std::optional<double> units;
    std::function<Record(const Record&)> turn;
    const char* details;
  } cases[] = {
      {"z up", 2, std::nullopt, std::nullopt,
       [](const Record& r) {
         return Record{r[0], -r[2], r[1], r[3], -r[5], r[4], r[6]};
       },
       "+Y up, right-handed, unit unknown -> +Z up, right-handed, unit "
       "unknown"},
      {"left-handed", std::nullopt, false, std::nullopt,
       [](const Record& r) {
         return Record{r[0], r[1], -r[2], -r[3], -r[4], r[5], r[6]};
       },
       "-> +Y up, left-handed (Z mirrored)"},
      {"cm to m", std::nullopt, std::nullopt, 1.0,
       [](const Record& r) {
         return Record{r[0] / 100, r[1] / 100, r[2] / 100, r[3],
                       r[4],       r[5],       r[6]};
       },
       "cm -> +Y up, right-handed, m"},
  };
  // The walk's skeleton shows no up: a change of axes needs it said.
  options.sourceUp = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    options.up = c.up;
    options.rightHanded = c.rightHanded;
    options.unitMetres = c.units;
    options.sourceUnitMetres =
        c.units ? std::optional<double>(0.01) : std::nullopt;
    const JobResult result = Run(dir / "walk.bvh", dir / "turned.kin");
    ASSERT_TRUE(result.status.ok()) << result.status.error().message;
    const std::string& details = result.outputs.at(0).details;
    EXPECT_NE(std::string::npos, details.find(c.details)) << details;
    const kin_parse::KinFile turned = Parse(dir / "turned.kin");
    ASSERT_EQ(source.frames.size(), turned.frames.size());
    for (size_t f = 0; f < source.frames.size(); f += 5) {
      for (size_t b = 0; b < source.bones.size(); ++b) {
        const Record expected = c.turn(source.frames[f].records[b]);
        for (int i = 0; i < 7; ++i) {
          EXPECT_NEAR(expected[i], turned.frames[f].records[b][i],
                      1e-6 * std::max(1.0f, std::fabs(expected[i])))
              << "frame " << f << " bone " << b << " value " << i;
        }
      }
    }
  }
  options.up.reset();
  options.rightHanded.reset();
  options.sourceUnitMetres.reset();
  options.unitMetres = 1;  // the file states no unit, and none is given
  const JobResult refused = Run(dir / "walk.bvh", dir / "refused.kin");
  ASSERT_FALSE(refused.status.ok());
  EXPECT_EQ(ErrorKind::kUsage, refused.status.error().kind);
  EXPECT_NE(std::string::npos,
            refused.status.error().message.find("--source-units"));
}

TEST_F(ExportTest, InPlaceHoldsTheRootsHorizontalPositionOnly) {
  // Hips walks from 0 to (10, 0, 0) in one second and bobs up and down.
  SourceScene scene = testing::WalkScene();
  scene.animations[0].channels[0].positions = {
      {0, {0, 0, 0}}, {0.5, {5, 1, 2}}, {1, {10, 0, 0}}};
  importer.Add("walk.bvh", scene);
  options.inPlace = true;
  options.sourceUp = 1;  // the walk's skeleton shows no up
  const JobResult result = Run(dir / "walk.bvh", dir / "held.kin");
  ASSERT_TRUE(result.status.ok()) << result.status.error().message;
  const std::string& details = result.outputs.at(0).details;
  EXPECT_NE(std::string::npos,
            details.find("in place: 10 units removed, mean speed 10 units/s"))
      << details;
  const kin_parse::KinFile file = Parse(dir / "held.kin");
  ASSERT_EQ(31u, file.frames.size());
  for (const auto& frame : file.frames) {
    EXPECT_EQ(0, frame.records[0][0]);  // x held at frame 0's
    EXPECT_EQ(0, frame.records[0][2]);  // z too
  }
  EXPECT_FLOAT_EQ(1, file.frames[15].records[0][1]);  // the height moves
  // Every other bone as it was.
  options.inPlace = false;
  ASSERT_TRUE(Run(dir / "walk.bvh", dir / "free.kin").status.ok());
  const kin_parse::KinFile free = Parse(dir / "free.kin");
  EXPECT_FLOAT_EQ(5, free.frames[15].records[0][0]);
  for (size_t f = 0; f < file.frames.size(); ++f) {
    for (size_t b = 1; b < file.bones.size(); ++b) {
      EXPECT_EQ(free.frames[f].records[b], file.frames[f].records[b]);
    }
  }
}

TEST_F(ExportTest, NameFallsBackToTheStemAndFpsToThirty) {
  SourceScene scene = testing::WalkScene();
  scene.animations[0].name = "";
  scene.frameRate.reset();
  scene.animations[0].durationSeconds = 0.5;  // keys still run to 1 s
  importer.Add("anon.gltf", scene);
  dir.Write("anon.gltf", "stand-in");
  const JobResult result = Run(dir / "anon.gltf", dir / "anon.kin");
  ASSERT_TRUE(result.status.ok()) << result.status.error().message;
  const kin_parse::KinFile file = Parse(dir / "anon.kin");
  EXPECT_EQ("anon", file.name);
  EXPECT_EQ(31, file.frameCount);
}

TEST_F(ExportTest, AnimationChosenByNameOrIndex) {
  SourceScene scene = testing::WalkScene();
  SourceAnimation second = scene.animations[0];
  second.name = "run";
  second.durationSeconds = 2;
  scene.animations.push_back(second);
  importer.Add("two.fbx", scene);
  dir.Write("two.fbx", "stand-in");
  for (const char* selector : {"run", "1"}) {
    options.animation = selector;
    const JobResult result = Run(dir / "two.fbx", dir / "two.kin");
    ASSERT_TRUE(result.status.ok()) << result.status.error().message;
    EXPECT_EQ("run", Parse(dir / "two.kin").name);
    EXPECT_EQ(61, Parse(dir / "two.kin").frameCount);
  }
  options.animation = "2";
  const JobResult missing = Run(dir / "two.fbx", dir / "two.kin");
  ASSERT_FALSE(missing.status.ok());
  EXPECT_EQ(ErrorKind::kInvalidInput, missing.status.error().kind);
  const std::string& why = missing.status.error().message;
  EXPECT_EQ(dir / "two.fbx" +
                ": no animation '2': the file has 2 animations: 0 'walk', "
                "1 'run'",
            why);

  // One unnamed animation: the count is not mistaken for an index.
  SourceScene unnamed = testing::WalkScene();
  unnamed.animations[0].name = "";
  importer.Add("one.bvh", unnamed);
  dir.Write("one.bvh", "stand-in");
  options.animation = "1";
  const JobResult one = Run(dir / "one.bvh", dir / "one.kin");
  ASSERT_FALSE(one.status.ok());
  EXPECT_EQ(dir / "one.bvh" +
                ": no animation '1': the file has 1 animation: 0 (unnamed)",
            one.status.error().message);
}

TEST_F(ExportTest, FailuresGiveTheirCodeAndLeaveNoFile) {
  SourceScene noAnimation = testing::WalkScene();
  noAnimation.animations.clear();
  importer.Add("still.bvh", noAnimation);
  SourceScene noSkeleton;
  testing::AddNode(&noSkeleton, "Mesh", -1);
  noSkeleton.animations.push_back({});
  importer.Add("static.gltf", noSkeleton);
  for (const char* name : {"still.bvh", "static.gltf", "garbage.dae"}) {
    dir.Write(name, "stand-in");
  }
  fs::create_directory(dir / "folder.bvh");
  struct Case {
    std::string input;
    std::string output;
    ErrorKind kind;
    const char* why;
  } cases[] = {
      {dir / "missing.bvh", dir / "out.kin", ErrorKind::kIo, "No such file"},
      {dir / "folder.bvh", dir / "out.kin", ErrorKind::kIo, "directory"},
      {dir / "garbage.dae", dir / "out.kin", ErrorKind::kInvalidInput,
       "cannot import"},
      {dir / "still.bvh", dir / "out.kin", ErrorKind::kInvalidInput,
       "no animation"},
      {dir / "static.gltf", dir / "out.kin", ErrorKind::kInvalidInput,
       "no skeleton"},
      {dir / "walk.bvh", dir / "nowhere/out.kin", ErrorKind::kIo,
       "cannot write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const JobResult result = Run(c.input, c.output);
    ASSERT_FALSE(result.status.ok());
    EXPECT_EQ(c.kind, result.status.error().kind);
    const std::string& why = result.status.error().message;
    EXPECT_EQ(0u, why.find(c.input + ": ")) << why;  // names the input
    EXPECT_NE(std::string::npos, why.find(c.why)) << why;
    EXPECT_FALSE(fs::exists(c.output));
  }
  EXPECT_EQ((std::vector<std::string>{"folder.bvh", "garbage.dae",
                                      "static.gltf", "still.bvh", "walk.bvh"}),
            Files());
}

TEST_F(ExportTest, FailedExportKeepsTheOlderOutputAndFreesTheEvents) {
  // A plug-in that refuses every export without opening the file: the
  // events are still the host's (a leak under LeakSanitizer otherwise) and
  // the old file must survive.
  Result<std::unique_ptr<Plugin>> refusing =
      Plugin::Load(KIN_FAKE_REFUSES_PATH);
  ASSERT_TRUE(refusing.ok()) << refusing.error().message;
  plugin = std::move(refusing).value();
  options.events = {{1, 0, "a"}, {2, 0, "b"}};
  dir.Write("walk.kin", "older");
  const JobResult result = Run(dir / "walk.bvh", dir / "walk.kin");
  ASSERT_FALSE(result.status.ok());
  EXPECT_EQ(ErrorKind::kPlugin, result.status.error().kind);
  EXPECT_NE(std::string::npos,
            result.status.error().message.find("ExportAnim returned 16"));
  EXPECT_EQ("older", kin_parse::ReadBytes(dir / "walk.kin"));
  EXPECT_EQ((std::vector<std::string>{"walk.bvh", "walk.kin"}), Files());
}

}  // namespace
}  // namespace kin::host
