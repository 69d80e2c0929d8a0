// Export jobs and runs over scenes built in code, through the real plug-in:
// what lands in the file, defaults, failures that leave nothing behind, the
// runner with a process per input (crashes, limits, signals), its summary
// and its progress line.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <thread>

#include "export_fixture.h"
#include "host/job/export_job.h"
#include "host/job/output_files.h"
#include "host/job/plugin_loader.h"
#include "host/run/export_runner.h"
#include "host/run/job_report.h"
#include "kin_parse.h"
#include "test_support.h"
#include "tests/support/progress_lines.h"

namespace kin::host {
namespace {

namespace fs = std::filesystem;
using testing::ExportTest;
using testing::FakeImporter;
using testing::FileBuffer;
using testing::RunnerTest;
using testing::TempDir;

// The animation's own events and words (a glTF written by kin convert)
// fill the file where the settings give none, each part on its own; events
// keep their clip frames (offset from the range's first frame).
TEST_F(ExportTest, TheAnimationsOwnEventsAndWordsWhereNoneAreGiven) {
  // The walk scene's events are written {clip frame, name, value}, the order SourceEvent takes.
  // The options.events further down are written {frame, value, name}, as the checked values show.
  SourceScene scene = testing::WalkScene();
  scene.animations[0].events =
      std::vector<SourceEvent>{{12, "land", 9}, {2, "lift", 0xFFFFFFFF}};
  // The animation's valueA and valueB reach the file unchanged while the options give neither. The
  // second event's value 0xFFFFFFFF shows the full unsigned range of an event value survives.
  scene.animations[0].valueA = 0xAABBCCDD;
  scene.animations[0].valueB = 5;
  // The fake importer serves the scene registered under this name, so the file on disk only has to
  // exist; its bytes are never parsed.
  importer.Add("own.bvh", scene);
  dir.Write("own.bvh", "stand-in");

  // The whole animation from frame 0, so each offset equals its clip frame, 12 and 2. The events
  // keep the animation's order rather than being sorted by frame.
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
  // With range 2..20 the given event at frame 4 lands at offset 4 - 2 = 2 and replaces both of the
  // animation's events. valueB 6 overrides 5, while valueA, not given, still comes from the
  // animation.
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
  // Clearing the given events brings the animation's own back, now shifted by the range's first
  // frame: 12 - 2 = 10 and 2 - 2 = 0.
  options.events.clear();
  result = Run(dir / "own.bvh", dir / "own.kin");
  ASSERT_TRUE(result.status.ok()) << result.status.error().message;
  file = Parse(dir / "own.kin");
  ASSERT_EQ(2u, file.events.size());
  EXPECT_EQ(10, file.events[0].offset);  // clip frame 12
  EXPECT_EQ(0, file.events[1].offset);   // clip frame 2
}

TEST_F(ExportTest, WritesTheSceneAsSampled) {
  // The two events kept stay in the order given, "step" at frame 3 before "start" at frame 0, so
  // events are written as listed and not sorted.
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
  // Record index 0 is the root's x position; the values show Hips moving linearly from 0 to 10
  // over the second, so frame 15 (0.5 s) gives 5 and frame 30 gives 10.
  EXPECT_FLOAT_EQ(0, file.frames[0].records[0][0]);
  EXPECT_FLOAT_EQ(5, file.frames[15].records[0][0]);
  EXPECT_FLOAT_EQ(10, file.frames[30].records[0][0]);
  // Spine at the end: rest position (0, 1, 0), 90 degrees about Z, w last.
  const auto& spine = file.frames[30].records[1];
  // A record holds the position in 0..2 and a quaternion x, y, z, w in 3..6. A 90 degree turn
  // about Z is (0, 0, sin 45°, cos 45°), so indices 5 and 6 are both about 0.7071, and index 1 is
  // the rest height 1.
  EXPECT_FLOAT_EQ(1, spine[1]);
  EXPECT_NEAR(0.70710678, spine[5], 1e-6);
  EXPECT_NEAR(0.70710678, spine[6], 1e-6);
  // Files() shows the run leaves only the input and its output behind, with no temporary file
  // beside them.
  EXPECT_EQ((std::vector<std::string>{"walk.bvh", "walk.kin"}), Files());
}

TEST_F(ExportTest, RangeFpsNameAndModelSpaceOptions) {
  // Range -2..10 at 10 fps gives 10 - (-2) + 1 = 13 frames. Index i is frame i - 2 at (i - 2) / 10
  // s, and its offset counts from the range's first frame, so index 12 (frame 10) has offset 12.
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
  // At 10 fps frame 11 is 1.1 s, past the one-second animation, so the range is refused as a usage
  // error rather than clamped.
  const JobResult late = Run(dir / "walk.bvh", dir / "late.kin");
  ASSERT_FALSE(late.status.ok());
  EXPECT_EQ(ErrorKind::kUsage, late.status.error().kind);
}

// Changes of basis and units on every record, against the same records
// turned by hand: +Y up to +Z up right-handed maps (x, y, z) to (x, -z, y)
// and a quaternion's axis the same way; +Y up right- to left-handed
// mirrors z, which also reverses the sense of every turn.
TEST_F(ExportTest, AxesAndUnitsTurnEveryRecord) {
  // The export with no change of basis or unit is the reference; each case's turn function maps
  // its records by hand for comparison.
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
         // To +Z up the position (x, y, z) becomes (x, -z, y). The quaternion's axis part (indices
         // 3..5) maps the same way, and w (index 6) is unchanged.
         return Record{r[0], -r[2], r[1], r[3], -r[5], r[4], r[6]};
       },
       "+Y up, right-handed, unit unknown -> +Z up, right-handed, unit "
       "unknown"},
      {"left-handed", std::nullopt, false, std::nullopt,
       [](const Record& r) {
         // Mirroring z negates the position's z. A mirrored rotation keeps the axis component
         // along the mirror's normal (qz) and negates the other two (qx, qy), which reverses the
         // sense of the turn.
         return Record{r[0], r[1], -r[2], -r[3], -r[4], r[5], r[6]};
       },
       "-> +Y up, left-handed (Z mirrored)"},
      {"cm to m", std::nullopt, std::nullopt, 1.0,
       [](const Record& r) {
         // From centimetres (sourceUnitMetres 0.01) to metres (unitMetres 1.0) every position is
         // divided by 100. Rotations carry no unit and stay as they were.
         return Record{r[0] / 100, r[1] / 100, r[2] / 100, r[3],
                       r[4],       r[5],       r[6]};
       },
       "cm -> +Y up, right-handed, m"},
  };
  // The walk's skeleton shows no up: a change of axes needs it said.
  options.sourceUp = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case sets only its own option and leaves the others unset, so that part of the basis or
    // unit is kept. sourceUnitMetres is given only for the unit case, which needs the source's
    // unit.
    options.up = c.up;
    options.rightHanded = c.rightHanded;
    options.unitMetres = c.units;
    options.sourceUnitMetres =
        c.units ? std::optional<double>(0.01) : std::nullopt;
    const JobResult result = Run(dir / "walk.bvh", dir / "turned.kin");
    ASSERT_TRUE(result.status.ok()) << result.status.error().message;
    // details describes the conversion in words; each case looks for its own fragment, e.g. "cm ->
    // +Y up, right-handed, m".
    const std::string& details = result.outputs.at(0).details;
    EXPECT_NE(std::string::npos, details.find(c.details)) << details;
    const kin_parse::KinFile turned = Parse(dir / "turned.kin");
    ASSERT_EQ(source.frames.size(), turned.frames.size());
    // Every fifth frame (0, 5, ..., 30) of every bone is compared. The tolerance is 1e-6 scaled by
    // the value's size, and never less than 1e-6 absolute.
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
  // A unit to convert to, with no source unit stated by the file or the options, is a usage error
  // whose message names --source-units. sourceUp stays 1, so only the unit is missing.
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
  // Keys at 0, 0.5 and 1 s: x goes 0, 5, 10 (the travel), y goes 0, 1, 0 (the bob), and z goes 0,
  // 2, 0.
  scene.animations[0].channels[0].positions = {
      {0, {0, 0, 0}}, {0.5, {5, 1, 2}}, {1, {10, 0, 0}}};
  importer.Add("walk.bvh", scene);
  options.inPlace = true;
  // The up axis decides which parts of the root's position are horizontal. With +Y up, x and z are
  // held and y keeps moving.
  options.sourceUp = 1;  // the walk's skeleton shows no up
  const JobResult result = Run(dir / "walk.bvh", dir / "held.kin");
  ASSERT_TRUE(result.status.ok()) << result.status.error().message;
  const std::string& details = result.outputs.at(0).details;
  // The distance removed is the root's 10 units of travel, over 1 s, so the mean speed is 10
  // units/s.
  EXPECT_NE(std::string::npos,
            details.find("in place: 10 units removed, mean speed 10 units/s"))
      << details;
  const kin_parse::KinFile file = Parse(dir / "held.kin");
  ASSERT_EQ(31u, file.frames.size());
  for (const auto& frame : file.frames) {
    // EXPECT_EQ and not a float tolerance: x and z must equal frame 0's value, 0, exactly on every
    // frame.
    EXPECT_EQ(0, frame.records[0][0]);  // x held at frame 0's
    EXPECT_EQ(0, frame.records[0][2]);  // z too
  }
  // Frame 15 is 0.5 s, the key where y is 1, so the vertical bob survives in place.
  EXPECT_FLOAT_EQ(1, file.frames[15].records[0][1]);  // the height moves
  // Every other bone as it was.
  options.inPlace = false;
  // The same export without in place is the reference. Its root x at frame 15 is 5, and every bone
  // from index 1 on must match it bit for bit, so only the root changes.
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
  // The name is empty, the frame rate is unset, and the duration is shorter than the keys. The
  // name then comes from the input's stem "anon" and the rate falls back to 30 fps. The 31 frames
  // show the sampled span follows the keys to 1 s, not the 0.5 s duration.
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
  // The copy named "run" lasts 2 s, so 2 * 30 + 1 = 61 frames identify it, whether chosen by name
  // or by index 1.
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
  // Index 2 is past the two animations. This is an invalid-input error whose message lists every
  // animation with its index and quoted name.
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
  // With one unnamed animation, "1" is neither a name nor a valid index. The message says "1
  // animation" in the singular and shows the nameless one as "(unnamed)".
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
  // Two inputs that import but cannot be exported: a scene with no animations, and one whose only
  // node is a "Mesh" with parent -1, with an empty animation. garbage.dae is never registered, so
  // the fake importer cannot import it.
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
  // A directory named like an input must fail as an I/O error rather than be read.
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
  // Every failure names its input at the very start of the message, followed by ": ". None leaves
  // an output, including the case whose output folder "nowhere" does not exist.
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
  // Only the inputs and the folder remain: no case left an output or temporary file.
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
  // The refusing plug-in replaces the fixture's plug-in for this run; Run exports through
  // whichever plug-in the fixture holds.
  plugin = std::move(refusing).value();
  options.events = {{1, 0, "a"}, {2, 0, "b"}};
  // An older walk.kin sits where the output goes. The plug-in's return code is reported inside a
  // plug-in error, and the older bytes must stay as they were.
  dir.Write("walk.kin", "older");
  const JobResult result = Run(dir / "walk.bvh", dir / "walk.kin");
  ASSERT_FALSE(result.status.ok());
  EXPECT_EQ(ErrorKind::kPlugin, result.status.error().kind);
  EXPECT_NE(std::string::npos,
            result.status.error().message.find("ExportAnim returned 16"));
  EXPECT_EQ("older", kin_parse::ReadBytes(dir / "walk.kin"));
  EXPECT_EQ((std::vector<std::string>{"walk.bvh", "walk.kin"}), Files());
}

// Each refusal is a plug-in error naming both the path and the reason: a library that will not
// load, one whose ExporterType() is 2 where 1 is expected, one without an ExportAnim entry point,
// and one without a usable file extension.
TEST(PluginLoader, RefusesWhatIsNotAnAnimationExporter) {
  struct Case {
    const char* path;
    const char* why;
  } cases[] = {
      {"/nonexistent/kinexport.so", "cannot load"},
      {KIN_FAKE_WRONG_TYPE_PATH, "ExporterType() is 2, expected 1"},
      {KIN_FAKE_NO_EXPORT_PATH, "no entry point 'ExportAnim'"},
      {KIN_FAKE_NO_EXTENSION_PATH, "no usable file extension"},
  };
  for (const Case& c : cases) {
    const Result<std::unique_ptr<Plugin>> plugin = Plugin::Load(c.path);
    ASSERT_FALSE(plugin.ok()) << c.path;
    EXPECT_EQ(ErrorKind::kPlugin, plugin.error().kind);
    const std::string& error = plugin.error().message;
    EXPECT_NE(std::string::npos, error.find(c.why)) << error;
    EXPECT_NE(std::string::npos, error.find(c.path)) << error;
  }
  // The real plug-in passes every check and reports "KIN", the extension given to
  // ResolveOutputPaths below.
  const Result<std::unique_ptr<Plugin>> plugin = Plugin::Load(KIN_PLUGIN_PATH);
  ASSERT_TRUE(plugin.ok()) << plugin.error().message;
  EXPECT_EQ("KIN", plugin.value()->Extension());
}

TEST(OutputPaths, NamesOutputsFromTheExtensionOrTheGivenFile) {
  TempDir dir;
  ExportOptions options;
  options.inputs = {"a/walk.bvh", "b/run.fbx"};
  // ResolveOutputPaths is given the extension "KIN" and, as the results show, names outputs with a
  // lowercase ".kin".
  const auto resolve = [&options] {
    return ResolveOutputPaths(options, "KIN");
  };
  // The error of a resolution that must fail: a usage error.
  const auto refusal = [&resolve] {
    const Result<std::vector<std::string>> outputs = resolve();
    EXPECT_FALSE(outputs.ok());
    if (outputs.ok()) return std::string();
    EXPECT_EQ(ErrorKind::kUsage, outputs.error().kind);
    return outputs.error().message;
  };
  // With no output given, each input's stem takes .kin, relative to the current directory and in
  // input order, and the inputs' folders are dropped.
  Result<std::vector<std::string>> outputs = resolve();
  ASSERT_TRUE(outputs.ok()) << outputs.error().message;
  EXPECT_EQ((std::vector<std::string>{"walk.kin", "run.kin"}), outputs.value());
  // An existing directory as the output puts every output inside it.
  options.output = dir.path();
  outputs = resolve();
  ASSERT_TRUE(outputs.ok()) << outputs.error().message;
  EXPECT_EQ(dir / "walk.kin", outputs.value()[0]);
  // A trailing slash marks a folder even though new-folder does not exist.
  options.output = "new-folder/";
  outputs = resolve();
  ASSERT_TRUE(outputs.ok()) << outputs.error().message;
  EXPECT_EQ("new-folder/run.kin", outputs.value()[1]);

  // A file name as the output fits only one input; with two inputs it is refused, and the message
  // gives the count.
  options.output = dir / "one.kin";
  EXPECT_NE(std::string::npos, refusal().find("2 inputs"));
  options.inputs = {"walk.bvh"};
  outputs = resolve();
  ASSERT_TRUE(outputs.ok()) << outputs.error().message;
  EXPECT_EQ(dir / "one.kin", outputs.value()[0]);
  // A named file with no animation selector and no clips is not named by clip.
  EXPECT_FALSE(OutputsNamedByClip(options));

  // One file for outputs named after clips: a glob or several clips.
  options.animation = "Walk*";
  // A glob as the animation selector may match several animations, so it cannot write to one named
  // file.
  EXPECT_NE(std::string::npos,
            refusal().find("--animation 'Walk*' may give several outputs"));
  options.animation = "run";
  // Each clip is a name and a pair of frames. Two clips cannot share one named file; with a single
  // clip, that file is used.
  options.clips = {{"a", {0, 1}}, {"b", {2, 3}}};
  EXPECT_NE(std::string::npos, refusal().find("there are 2 clips"));
  options.clips.resize(1);  // one clip: that file
  outputs = resolve();
  ASSERT_TRUE(outputs.ok()) << outputs.error().message;
  EXPECT_EQ(dir / "one.kin", outputs.value()[0]);
  EXPECT_FALSE(OutputsNamedByClip(options));
  // With a directory as the output, outputs are named after clips whenever clips or an animation
  // selector are given, whether a plain name or a glob. With neither, they are named after the
  // inputs.
  options.output = dir.path();
  EXPECT_TRUE(OutputsNamedByClip(options));
  options.clips.clear();
  EXPECT_TRUE(OutputsNamedByClip(options));  // --animation run: run's name
  options.animation = "[WR]*";
  EXPECT_TRUE(OutputsNamedByClip(options));
  options.animation.clear();
  EXPECT_FALSE(OutputsNamedByClip(options));
}

TEST(OutputPaths, ClipNamesAreMadeSafeForFileNames) {
  const struct {
    const char* clip;
    int index;
    const char* output;
  } cases[] = {
      {"Run", 0, "out/hero_Run.kin"},
      {"Take 001", 0, "out/hero_Take_001.kin"},
      {"Armature|mixamo.com|Layer0", 0,
       "out/hero_Armature_mixamo.com_Layer0.kin"},
      {"../../etc/passwd", 0, "out/hero__._.._etc_passwd.kin"},
      {".hidden", 0, "out/hero__hidden.kin"},
      {"a/b\\c:d*e?f\"g<h>i", 0, "out/hero_a_b_c_d_e_f_g_h_i.kin"},
      {"tab\there\nnewline", 0, "out/hero_tab_here_newline.kin"},
      {"Läufer-2_x", 0, "out/hero_Läufer-2_x.kin"},
      {"", 3, "out/hero_3.kin"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.output, ClipOutputPath("out/hero.kin", c.clip, c.index))
        << c.clip;
  }
  // With no folder in the output, the name stays bare.
  EXPECT_EQ("walk_Run.kin", ClipOutputPath("walk.kin", "Run", 0));
}

// Outputs named after inputs of one stem keep the inputs' extensions, but
// only where that tells every one of them apart; outputs the user named
// keep their names.
TEST(OutputPaths, OutputsOfOneFileKeepTheirInputsExtensionsWhereThatHelps) {
  // Each PlannedOutput is {input, output, named after its input}. A false third field marks an
  // output the user named, which is never renamed.
  const struct {
    const char* what;
    std::vector<PlannedOutput> planned;
    std::vector<std::string> after;
    size_t lines;
  } cases[] = {
      {"two formats",
       {{"a/Rig.dae", "out/Rig.kin", true},
        {"b/Rig.gltf", "out/./Rig.kin", true},
        {"c/walk.bvh", "out/walk.kin", true}},
       {"out/Rig.dae.kin", "out/./Rig.gltf.kin", "out/walk.kin"},
       1},
      {"one file twice",
       {{"a.bvh", "a.kin", true}, {"a.bvh", "a.kin", true}},
       {"a.kin", "a.kin"},
       0},
      {"one name from two folders, and another format",
       {{"x/a.bvh", "o/a.kin", true},
        {"y/a.bvh", "o/a.kin", true},
        {"z/a.fbx", "o/a.kin", true}},
       {"o/a.kin", "o/a.kin", "o/a.kin"},
       0},
      {"a named output is kept",
       {{"a.dae", "a.kin", false}, {"a.gltf", "a.kin", true}},
       {"a.kin", "a.kin"},
       0},
      {"two meetings",
       {{"m.dae", "m.kin", true},
        {"n.dae", "n.kin", true},
        {"m.glb", "m.kin", true},
        {"n.GLB", "n.kin", true}},
       {"m.dae.kin", "n.dae.kin", "m.glb.kin", "n.GLB.kin"},
       2},
  };
  // "two formats": out/Rig.kin and out/./Rig.kin are one file, so both get their extension before
  // ".kin" (the out/./ spelling stays) with one line, and walk.kin is left alone. If one input
  // appears twice, or two inputs share an extension that cannot tell them apart, nothing in that
  // group changes and no line is given, the .fbx input included. "two meetings" gives one line per
  // group, and an extension keeps its case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PlannedOutput> planned = c.planned;
    const std::vector<std::string> lines =
        KeepExtensionsWhereOutputsMeet(&planned);
    std::vector<std::string> after;
    for (const PlannedOutput& output : planned) after.push_back(output.output);
    EXPECT_EQ(c.after, after);
    EXPECT_EQ(c.lines, lines.size());
  }
  std::vector<PlannedOutput> planned = {{"a/Rig.dae", "out/Rig.kin", true},
                                        {"b/Rig.gltf", "out/Rig.kin", true}};
  // The line names both inputs, the output they share and the two new names.
  EXPECT_EQ((std::vector<std::string>{
                "'a/Rig.dae' and 'b/Rig.gltf' would both write 'out/Rig.kin': "
                "each keeps its extension, 'out/Rig.dae.kin' and "
                "'out/Rig.gltf.kin'"}),
            KeepExtensionsWhereOutputsMeet(&planned));
}

TEST(OutputClaims, RefuseTwoOutputsOfOneFileAndOutputsOverInputs) {
  TempDir dir;
  // walk.kin is both an input (second in the claims' list) and the precious file no output may
  // replace. link is a symlink to out, giving a second spelling of one output.
  const std::string input = dir.Write("walk.kin", "precious");
  fs::create_directory(dir / "out");
  fs::create_symlink(dir / "out", dir / "link");
  // OutputClaims is given every input up front. Each Claim names an output path, an owner index
  // and the input label used in messages.
  OutputClaims claims({dir / "walk.bvh", input});
  const auto refusal = [](const Status& status) {
    EXPECT_FALSE(status.ok());
    if (status.ok()) return std::string();
    EXPECT_EQ(ErrorKind::kUsage, status.error().kind);
    return status.error().message;
  };
  // Owner 0 claims out/walk.kin first; every later claim is checked against this one.
  ASSERT_TRUE(claims.Claim(dir / "out/walk.kin", 0, "a/walk.bvh").ok());
  // The same owner may claim a file again (a --clip output, then the
  // same output reported by its job).
  EXPECT_TRUE(claims.Claim(dir / "out/walk.kin", 0, "a/walk.bvh").ok());
  // Another owner may not, however the path is spelt.
  for (const std::string& spelt :
       {dir / "out/walk.kin", dir / "out/./walk.kin", dir / "x/../out/walk.kin",
        dir / "link/walk.kin"}) {
    // Each spelling, whether plain, with "./", through "x/../" or through the symlink, reaches the
    // file owner 0 claimed. The refusal quotes the first claim's spelling, and a claim over the
    // input walk.kin is refused likewise.
    EXPECT_EQ("'a/walk.bvh' and 'b/walk.gltf' would both write '" +
                  dir / "out/walk.kin" + "'",
              refusal(claims.Claim(spelt, 1, "b/walk.gltf")))
        << spelt;
  }
  // Never over an input, however it is spelt.
  EXPECT_EQ("the output '" + dir / "./walk.kin" + "' is the input '" + input +
                "' itself",
            refusal(claims.Claim(dir / "./walk.kin", 2, "c.bvh")));

  // The outputs named after the clips of one plain output, before the
  // clips are known.
  ASSERT_TRUE(
      claims.ClaimClipNames(dir / "out/hero.kin", 3, "a/hero.fbx").ok());
  // ClaimClipNames reserves the clip-named outputs of hero.kin, shown as hero_<clip>.kin, before
  // any clip is known. Another owner reserving the same pattern under another spelling is refused.
  EXPECT_EQ(
      "'a/hero.fbx' and 'b/hero.glb' would both write '" +
          dir / "out/hero_<clip>.kin" + "'",
      refusal(claims.ClaimClipNames(dir / "out/./hero.kin", 4, "b/hero.glb")));
  // That reservation covers only the clip-named files, so owner 4 may still claim the plain
  // out/hero.kin.
  EXPECT_TRUE(claims.Claim(dir / "out/hero.kin", 4, "b/hero.glb").ok());

  // A released claim is free again.
  claims.Release(0);
  // Release(0) drops owner 0's claim: owner 1 now gets the file through the symlink, and owner 0
  // is the one refused.
  EXPECT_TRUE(claims.Claim(dir / "link/walk.kin", 1, "b/walk.gltf").ok());
  EXPECT_FALSE(claims.Claim(dir / "out/walk.kin", 0, "a/walk.bvh").ok());
}

TEST(JobReport, ComesBackWholeAndNothingButAWholeReportDecodes) {
  JobReport sent;
  // A failed status, warnings and outputs travel together so that every field is exercised at
  // once. The warnings include an empty string and one holding a NUL byte, which must come back
  // byte for byte.
  sent.result.status = InvalidInput("walk.bvh: no skeleton");
  sent.result.warnings = {"bone 0 has no name", "", std::string("\0x", 2)};
  JobOutput first;
  first.output = "out/walk_run.kin";
  first.file = "walk_run.kin";
  first.animation = "run";
  first.name = "sprint";
  // Extreme values: a negative first frame, a last frame near the 32-bit limit, a frame count of
  // 2^40 beyond 32 bits, a non-integral fps, and up {2, -1}.
  first.range = FrameRange{-3, 2147483646};
  first.fps = 29.97;
  first.bones = 12;
  first.frames = int64_t{1} << 40;
  first.up = {2, -1};
  first.details = "; +Y up, right-handed, cm";
  first.among = "animation 'run' of the file's 2 (--list names them)";
  // second keeps its defaults, which must come back as they were: empty strings and up {1, 1}.
  JobOutput second;
  second.output = "out/walk_1.kin";
  sent.result.outputs = {first, second};
  sent.result.skipped = true;
  sent.listing = "walk.bvh: 1 animation\n";
  const std::string bytes = EncodeReport(sent);
  JobReport back;
  ASSERT_TRUE(DecodeReport(bytes, &back));
  ASSERT_FALSE(back.result.status.ok());
  EXPECT_EQ(ErrorKind::kInvalidInput, back.result.status.error().kind);
  EXPECT_EQ("walk.bvh: no skeleton", back.result.status.error().message);
  EXPECT_EQ(sent.result.warnings, back.result.warnings);
  ASSERT_EQ(2u, back.result.outputs.size());
  const JobOutput& got = back.result.outputs[0];
  EXPECT_EQ("out/walk_run.kin", got.output);
  EXPECT_EQ("walk_run.kin", got.file);
  EXPECT_EQ("run", got.animation);
  EXPECT_EQ("sprint", got.name);
  EXPECT_EQ(-3, got.range.first);
  EXPECT_EQ(2147483646, got.range.last);
  // Exact equality: the fps must return as the same double, not a rounded one.
  EXPECT_EQ(29.97, got.fps);
  EXPECT_EQ(12, got.bones);
  EXPECT_EQ(int64_t{1} << 40, got.frames);
  EXPECT_EQ(2, got.up.axis);
  EXPECT_EQ(-1, got.up.sign);
  EXPECT_EQ(first.details, got.details);
  EXPECT_EQ(first.among, got.among);
  EXPECT_EQ("", back.result.outputs[1].among);
  EXPECT_EQ(1, back.result.outputs[1].up.axis);
  EXPECT_EQ(1, back.result.outputs[1].up.sign);
  EXPECT_EQ("out/walk_1.kin", back.result.outputs[1].output);
  EXPECT_EQ("", back.result.outputs[1].file);
  EXPECT_EQ(sent.listing, back.listing);
  EXPECT_TRUE(back.result.skipped);

  JobReport ok;
  // A default report decodes to an ok status with skipped false.
  ASSERT_TRUE(DecodeReport(EncodeReport(JobReport()), &ok));
  EXPECT_TRUE(ok.result.status.ok());
  EXPECT_FALSE(ok.result.skipped);

  // Every kind of error keeps its kind on the way.
  for (int k = 0; k < kErrorKindCount; ++k) {
    // Casting each index below kErrorKindCount to ErrorKind walks every kind, and each one must
    // survive encoding unchanged.
    JobReport failed;
    failed.result.status = Error{static_cast<ErrorKind>(k), "why"};
    JobReport kept;
    ASSERT_TRUE(DecodeReport(EncodeReport(failed), &kept)) << k;
    ASSERT_FALSE(kept.result.status.ok()) << k;
    EXPECT_EQ(k, static_cast<int>(kept.result.status.error().kind));
  }

  // A child that dies while it writes leaves part of a report; one that
  // misbehaves may write anything.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    // Every proper prefix, the empty one included, is refused, so a cut-off report is never taken
    // for a whole one. So are one extra trailing byte, 9 written into byte 0 (badKind), and a 0x7f
    // written into the message's length byte.
    EXPECT_FALSE(DecodeReport(bytes.substr(0, cut), &back)) << cut;
  }
  EXPECT_FALSE(DecodeReport(bytes + "x", &back));
  std::string badKind = bytes;
  badKind[0] = 9;
  EXPECT_FALSE(DecodeReport(badKind, &back));
  std::string hugeLength = bytes;
  hugeLength[8 + 7] = '\x7f';  // the message's length
  EXPECT_FALSE(DecodeReport(hugeLength, &back));
}

// Six good inputs, one missing and one the fake importer cannot import, four jobs at a time.
// RunAll returns the worst kind: the missing file's kIo ranks above the broken file's
// kInvalidInput.
TEST_F(RunnerTest, ParallelExportsReportEachAndTheWorstCode) {
  // Eight inputs, four at a time; two fail in different ways.
  for (int i = 0; i < 6; ++i) {
    options.inputs.push_back(AddWalk("walk" + std::to_string(i) + ".bvh"));
  }
  // missing.bvh is never written. broken.bvh exists but is not registered with the fake importer,
  // so its import fails.
  options.inputs.push_back(dir / "missing.bvh");
  options.inputs.push_back(dir.Write("broken.bvh", "stand-in"));
  options.jobs = 4;
  // A missing input (I/O) wins over a broken one (invalid input).
  EXPECT_EQ(ErrorKind::kIo, RunAll());
  // All six good outputs are whole, even with failures running beside them.
  for (int i = 0; i < 6; ++i) {
    const kin_parse::KinFile file =
        Parse(dir / ("walk" + std::to_string(i) + ".kin"));
    EXPECT_EQ(31u, file.frames.size());
  }
  EXPECT_FALSE(fs::exists(dir / "missing.kin"));
  EXPECT_FALSE(fs::exists(dir / "broken.kin"));
  const std::string err = errBuffer.Text();
  // Errors go to stderr, each prefixed "kin: " and the input's path; the per-file result lines and
  // the summary go to stdout.
  EXPECT_NE(std::string::npos,
            err.find("kin: " + dir / "missing.bvh" + ": cannot open"));
  EXPECT_NE(std::string::npos,
            err.find("kin: " + dir / "broken.bvh" + ": cannot import"));
  const std::string out = outBuffer.Text();
  EXPECT_NE(std::string::npos,
            out.find("kin export: 6 of 8 files exported, 2 failed\n"));
  // A result line gives bones, frames, fps and the basis. "(assumed)" marks the +Y up the export
  // took for an input that states none.
  EXPECT_NE(std::string::npos,
            out.find(dir / "walk3.bvh" + " -> " + dir / "walk3.kin" +
                     " (4 bones, 31 frames at 30 fps; +Y up (assumed), "
                     "right-handed, unit unknown)"));
  // Without settings.progress, no carriage return is ever written.
  EXPECT_EQ(std::string::npos, err.find('\r'));  // no progress asked for
}

// Eight jobs run the eight copies at once, and the outputs must match byte for byte, so no file
// depends on timing or on which process wrote it.
TEST_F(RunnerTest, ParallelExportsOfOneSceneAgree) {
  // The same scene many times over, all at once: every file is identical.
  for (int i = 0; i < 8; ++i) {
    options.inputs.push_back(AddWalk("same" + std::to_string(i) + ".bvh"));
  }
  options.jobs = 8;
  options.events = {{1, 2, "e"}};
  ASSERT_EQ(std::nullopt, RunAll()) << errBuffer.Text();
  const std::string first = kin_parse::ReadBytes(dir / "same0.kin");
  ASSERT_FALSE(first.empty());
  for (int i = 1; i < 8; ++i) {
    EXPECT_EQ(first,
              kin_parse::ReadBytes(dir / ("same" + std::to_string(i) + ".kin")))
        << i;
  }
}

TEST_F(RunnerTest, ProgressLineWhileExportsRunAndNeverWhenQuiet) {
  options.inputs = {dir / "walk.bvh"};
  RunnerSettings settings;
  settings.progress = true;
  // No delay before the first line and a 1 ms redraw interval, so a line can appear while the only
  // import is still running.
  settings.progressDelay = std::chrono::milliseconds(0);
  settings.progressInterval = std::chrono::milliseconds(1);
  // The import (in the job's process) waits until the runner has drawn the
  // progress line; an import that waits in vain fails the run.
  const std::string errPath = errBuffer.path();
  // errBuffer is backed by a file, so the job's process, where beforeImport runs, can read what
  // the runner has written. If WaitFor gives up, the throw fails the import and RunAll returns an
  // error kind.
  importer.beforeImport = [errPath](const std::string&) {
    if (!testing::WaitFor([&errPath] {
          return kin_parse::ReadBytes(errPath).find('\r') != std::string::npos;
        })) {
      throw std::runtime_error("no progress line was drawn");
    }
  };
  // RunAll returns no error kind (nullopt) only when every input succeeded.
  ASSERT_EQ(std::nullopt, RunAll(settings)) << errBuffer.Text();
  const std::string err = errBuffer.Text();
  // The first line starts with "\r", then 0% with 0 of 1 files done, the current input and its
  // stage, and the elapsed time.
  EXPECT_NE(std::string::npos,
            err.find("\rkin: 0%, 0/1 files, walk.bvh reading, 0:00 elapsed"));
  // "\r\x1b[K" goes back to column 0 and erases the line, so the last progress line does not
  // linger.
  EXPECT_NE(std::string::npos, err.rfind("\r\x1b[K"));  // cleared at the end
  // progress_lines::Split separates drawn lines from other text. clearedBeforeText requires the
  // line to be erased before any other text is written.
  const progress_lines::Stderr split = progress_lines::Split(err);
  EXPECT_FALSE(split.malformed);
  EXPECT_TRUE(split.clearedBeforeText) << err;

  // Quiet: no progress, results or summary, even given time to draw.
  FileBuffer quietErr(streams / "quiet-err"), quietOut(streams / "quiet-out");
  // The quiet import sleeps 30 ms, enough time at a 1 ms interval for many lines. Yet neither
  // stream gets anything: no progress, no result line and no summary.
  options.quiet = true;
  importer.beforeImport = [](const std::string&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  };
  // The quiet run writes to fresh files, so nothing from the first run is counted.
  std::ostream out(&quietOut), err2(&quietErr);
  ASSERT_TRUE(RunExports(options, importer, out, err2, settings).ok());
  EXPECT_EQ("", quietErr.Text());
  EXPECT_EQ("", quietOut.Text());
}

TEST_F(RunnerTest, ProgressLineWeighsEachInputBySizeAndFitsTheWidth) {
  // Three quarters of the bytes in the first input: once it is done, the
  // run is 75% done, however many frames either has.
  options.inputs = {AddWalk("big.bvh"), AddWalk("small.bvh")};
  // AddWalk registers both names. Rewriting the files at 3000 and 1000 bytes sets their weights:
  // 3000 / (3000 + 1000) = 75%.
  dir.Write("big.bvh", std::string(3000, 'b'));
  dir.Write("small.bvh", std::string(1000, 's'));
  // With one job, big.bvh finishes before small.bvh starts, so the 75% line must be drawn while
  // small.bvh is being read.
  options.jobs = 1;
  RunnerSettings settings;
  settings.progress = true;
  settings.progressDelay = std::chrono::milliseconds(0);
  settings.progressInterval = std::chrono::milliseconds(1);
  // With 60 columns, every drawn line must keep to 59, one column spare.
  settings.progressColumns = 60;
  const std::string errPath = errBuffer.path();
  const std::string expected = "\rkin: 75%, 1/2 files, small.bvh reading";
  importer.beforeImport = [errPath, expected](const std::string& path) {
    // Only small.bvh waits for the line; big.bvh imports at once.
    if (fs::path(path).filename() != "small.bvh") return;
    if (!testing::WaitFor([&errPath, &expected] {
          return kin_parse::ReadBytes(errPath).find(expected) !=
                 std::string::npos;
        })) {
      throw std::runtime_error("no line of 75% was drawn");
    }
  };
  ASSERT_EQ(std::nullopt, RunAll(settings)) << errBuffer.Text();
  const progress_lines::Stderr split = progress_lines::Split(errBuffer.Text());
  ASSERT_FALSE(split.drawn.empty());
  EXPECT_FALSE(split.malformed);
  EXPECT_TRUE(split.clearedBeforeText) << errBuffer.Text();
  EXPECT_EQ("", split.text);  // no warning or error
  int last = 0;
  for (const std::string& line : split.drawn) {
    // Within 60 columns, one spare; the share never goes backwards.
    EXPECT_LE(line.size(), 59u) << line;
    ASSERT_EQ(0u, line.rfind("kin: ", 0)) << line;
    // stoi reads the percentage from the digits after "kin: ". It must never fall from one line to
    // the next and never pass 100.
    const int percent = std::stoi(line.substr(5));
    EXPECT_GE(percent, last) << line;
    EXPECT_LE(percent, 100) << line;
    last = percent;
  }
}

// What the fake importer does, in the job's process, for inputs of these
// names: they stand for files that crash, stop, exhaust or stall it.
void Misbehave(const std::string& path) {
  // segv and abort end the job's process by a signal, and exit ends it with status 7 before any
  // report. hog allocates 1 MiB blocks forever until a limit stops it, and stall waits in pause()
  // forever. stop first sends SIGTERM to its parent process, the run, then waits. Any other name
  // returns at once and imports normally.
  const std::string name = fs::path(path).filename().string();
  if (name == "segv.bvh") raise(SIGSEGV);
  if (name == "abort.bvh") std::abort();
  if (name == "exit.bvh") _exit(7);
  if (name == "hog.bvh") {
    std::vector<std::unique_ptr<char[]>> blocks;
    for (;;) {
      blocks.emplace_back(new char[1 << 20]);
      // memset writes every byte, so each block really occupies memory rather than only being
      // reserved.
      std::memset(blocks.back().get(), 1, 1 << 20);
    }
  }
  if (name == "stall.bvh" || name == "stop.bvh") {
    if (name == "stop.bvh") kill(getppid(), SIGTERM);
    for (;;) pause();
  }
}

// The files in `dir` that the run may have left: outputs and temporary
// files.
std::vector<std::string> Outputs(const TempDir& dir) {
  // Every entry but the .bvh inputs, sorted, so any output or temporary file left behind shows up.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".bvh") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Run with a child per input, and with small inputs sharing children.
class ChildrenTest : public RunnerTest,
                     public ::testing::WithParamInterface<bool> {
 protected:
  // The parameter goes to importer.checksEveryRead. True names the instance "Shared" and false
  // names it "OneEach", and every TEST_P below runs under both.
  void SetUp() override {
    RunnerTest::SetUp();
    importer.checksEveryRead = GetParam();
  }
};

INSTANTIATE_TEST_SUITE_P(EachOrShared, ChildrenTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Shared" : "OneEach";
                         });

TEST_P(ChildrenTest, InputsThatCrashOrStallTheirProcessFailAloneOthersFinish) {
  const struct {
    const char* name;
    const char* why;
  } cases[] = {
      {"segv.bvh", "the importer crashed (SIGSEGV)"},
      {"abort.bvh", "the importer crashed (SIGABRT)"},
      {"exit.bvh", "the import ended without a result (exit status 7)"},
      {"hog.bvh", "the import needed more than 64 MiB"},
      {"stall.bvh", "the import took longer than 1 second"},
  };
  // Three jobs at a time, a 64 MiB memory limit and a one-second timeout; each misbehaving input
  // is paired with a fine one. A crash, an early exit or a limit makes the run end with
  // kInvalidInput.
  options.jobs = 3;
  options.maxMemory = 64 << 20;
  options.timeoutSeconds = 1;
  importer.beforeImport = Misbehave;
  for (const auto& c : cases) {
    options.inputs.push_back(AddWalk(c.name));
    options.inputs.push_back(AddWalk(std::string("fine-") + c.name));
  }
  EXPECT_EQ(ErrorKind::kInvalidInput, RunAll());
  const std::string err = errBuffer.Text();
  for (const auto& c : cases) {
    // Each message names its cause: the signal, the exit status, the memory limit or the timeout.
    EXPECT_NE(std::string::npos,
              err.find("kin: " + dir / c.name + ": " + c.why + "\n"))
        << err;
  }
  // One line each as it failed, and each again at the end of the batch.
  EXPECT_EQ(10, std::count(err.begin(), err.end(), '\n')) << err;
  // Five failures, each printed when it happens and again under "kin: failed: ", make 10 newlines,
  // so the five fine inputs add nothing to stderr.
  for (const auto& c : cases) {
    EXPECT_NE(std::string::npos,
              err.find("kin: failed: " + dir / c.name + ": " + c.why + "\n"))
        << err;
  }
  EXPECT_NE(std::string::npos,
            outBuffer.Text().find("kin export: 5 of 10 files exported, 5 "
                                  "failed\n"));
  // Every other input was exported whole, and nothing else is left.
  EXPECT_EQ((std::vector<std::string>{"fine-abort.kin", "fine-exit.kin",
                                      "fine-hog.kin", "fine-segv.kin",
                                      "fine-stall.kin"}),
            Outputs(dir));
  // Only the five fine outputs remain, each with all 31 frames: no partial file or temporary from
  // a killed job.
  for (const std::string& name : Outputs(dir)) {
    EXPECT_EQ(31u, Parse(dir / name).frames.size()) << name;
  }
}

TEST_F(RunnerTest, ACrashWhileExportingNamesTheExport) {
  // This fake plug-in crashes during the export itself. The message blames "the export" rather
  // than the importer, and the older walk.kin stays untouched.
  options.pluginPath = KIN_FAKE_CRASHES_PATH;
  options.inputs = {dir / "walk.bvh"};
  dir.Write("walk.kin", "older");
  EXPECT_EQ(ErrorKind::kInvalidInput, RunAll());
  EXPECT_EQ("kin: " + dir / "walk.bvh" + ": the export crashed (SIGSEGV)\n",
            errBuffer.Text());
  EXPECT_EQ("older", kin_parse::ReadBytes(dir / "walk.kin"));
  EXPECT_EQ((std::vector<std::string>{"walk.kin"}), Outputs(dir));
}

TEST_F(RunnerTest, AStopSignalEndsEveryJobAndRemovesEveryTemporaryFile) {
  // Two jobs at a time: one stalls, the other sends the run SIGTERM; the
  // third input never starts.
  options.jobs = 2;
  // With two jobs, stall and stop start together. stop's SIGTERM ends both of them, and later.bvh
  // never gets a free slot.
  importer.beforeImport = Misbehave;
  options.inputs = {AddWalk("stall.bvh"), AddWalk("stop.bvh"),
                    AddWalk("later.bvh")};
  dir.Write("stall.kin", "older");
  // RunAll's return is not checked here; outcome records the signal that stopped the run.
  RunAll();
  EXPECT_EQ(SIGTERM, outcome.stoppedBy());
  // stderr gets the counts, then the inputs cut short and those never started in input order, then
  // the --skip-existing hint. stall.kin keeps its older bytes.
  EXPECT_EQ(
      "kin: stopped by SIGTERM: 2 inputs cut short and 1 not started; their "
      "outputs are as they were\n"
      "kin: cut short: " +
          dir / "stall.bvh" + ", " + dir / "stop.bvh" +
          "\n"
          "kin: not started: " +
          dir / "later.bvh" +
          "\n"
          "kin: to finish them, run the same command with --skip-existing: "
          "the inputs whose outputs exist are skipped\n",
      errBuffer.Text());
  EXPECT_EQ("", outBuffer.Text());  // no summary
  EXPECT_EQ("older", kin_parse::ReadBytes(dir / "stall.kin"));
  EXPECT_EQ((std::vector<std::string>{"stall.kin"}), Outputs(dir));
  // The run's own handler is gone again.
  struct sigaction now;
  // After the run, SIGTERM is back to SIG_DFL, with the runner's handler removed.
  ASSERT_EQ(0, sigaction(SIGTERM, nullptr, &now));
  EXPECT_EQ(SIG_DFL, now.sa_handler);
}

TEST_F(RunnerTest, AStopInASharedChildNamesItsInputAndTheOnesAfter) {
  // One child takes all five small inputs; the second sends the run
  // SIGTERM. The first is in place, the later ones never started.
  importer.checksEveryRead = true;
  // One job: first.bvh finishes and is kept whole, and stop.bvh is cut short. c, d and e never
  // started and are named even when they share one child.
  importer.beforeImport = Misbehave;
  options.jobs = 1;
  options.inputs = {AddWalk("first.bvh"), AddWalk("stop.bvh"), AddWalk("c.bvh"),
                    AddWalk("d.bvh"), AddWalk("e.bvh")};
  RunAll();
  EXPECT_EQ(SIGTERM, outcome.stoppedBy());
  const std::string err = errBuffer.Text();
  EXPECT_NE(std::string::npos,
            err.find("kin: stopped by SIGTERM: 1 input cut short and 3 not "
                     "started; their outputs are as they were\n"
                     "kin: cut short: " +
                     dir / "stop.bvh" + "\nkin: not started: " + dir / "c.bvh" +
                     ", " + dir / "d.bvh" + ", " + dir / "e.bvh" + "\n"))
      << err;
  EXPECT_EQ((std::vector<std::string>{"first.kin"}), Outputs(dir));
  EXPECT_EQ(31u, Parse(dir / "first.kin").frames.size());
}

TEST_F(RunnerTest, ListDescribesAnimationsInInputOrderAndExportsNothing) {
  // The first listing takes longest; the output keeps the inputs' order.
  importer.beforeImport = [](const std::string& path) {
    // walk.bvh is delayed 100 ms so it finishes after the others, yet its listing still comes
    // first. Misbehave then makes segv.bvh crash its process.
    if (fs::path(path).filename() == "walk.bvh") {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    Misbehave(path);
  };
  options.inputs = {dir / "walk.bvh", dir / "missing.bvh", AddWalk("b.bvh"),
                    AddWalk("segv.bvh")};
  // Listing with four jobs sends listings to stdout in input order and errors to stderr. The code
  // is kIo, which ranks above the crash.
  options.list = true;
  options.jobs = 4;
  EXPECT_EQ(ErrorKind::kIo, RunAll());
  // Each listing gives the animation count and what it lacks: stated axes, a visible up, a stated
  // unit. Then, per animation, come its index, name, length, frame count, rate and channel count.
  const std::string listed =
      ": 1 animation; axes not stated, and the skeleton does not show its "
      "up (the limbs do not hang down from the torso (0.00 of them along "
      "-Y)): --source-up to say it; unit not stated\n"
      "  0  'walk'  1 s, 31 frames at 30 fps, 4 channels\n";
  EXPECT_EQ(dir / "walk.bvh" + listed + dir / "b.bvh" + listed,
            outBuffer.Text());
  const std::string err = errBuffer.Text();
  // The missing input's error is the very first thing on stderr, at position 0.
  EXPECT_EQ(0u, err.find("kin: " + dir / "missing.bvh" + ": cannot open"))
      << err;
  EXPECT_NE(std::string::npos, err.find("\nkin: " + dir / "segv.bvh" +
                                        ": the importer crashed (SIGSEGV)\n"))
      << err;
  // Listing writes no file at all.
  EXPECT_EQ((std::vector<std::string>{}), Outputs(dir));
}

TEST_F(RunnerTest, UnloadablePluginAndOutputCollisionsStopBeforeAnyWork) {
  options.inputs = {dir / "walk.bvh"};
  // A plug-in path that does not exist ends the run with a plug-in error.
  options.pluginPath = dir / "none.so";
  EXPECT_EQ(ErrorKind::kPlugin, RunAll());
  EXPECT_NE(std::string::npos, errBuffer.Text().find("cannot load"));
  options.pluginPath = KIN_PLUGIN_PATH;
  // walk.bvh and sub/walk.bvh would both write walk.kin. This is refused as a usage error before
  // any export starts, so walk.kin is never made.
  options.inputs = {dir / "walk.bvh", dir / "sub/walk.bvh"};
  EXPECT_EQ(ErrorKind::kUsage, RunAll());
  EXPECT_NE(std::string::npos, errBuffer.Text().find("would both write"));
  EXPECT_FALSE(fs::exists(dir / "walk.kin"));
}

}  // namespace
}  // namespace kin::host
