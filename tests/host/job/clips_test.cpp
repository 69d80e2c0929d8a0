// Several outputs per input: every animation a glob matches, named frame
// ranges cut by --clip, one skeleton for all of a file's outputs, output
// names, collisions within an input, between inputs and between jobs, and
// what a crash or a dry run leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "host/job/animation_choice.h"
#include "host/job/export_settings.h"
#include "host/job/output_files.h"
#include "kin_parse.h"
#include "test_support.h"

namespace kin::host {
namespace {

namespace fs = std::filesystem;
using testing::AddNode;
using testing::AxisAngle;
using testing::FileBuffer;

// Hips > Spine, ArmL, ArmR, Head (driven by no clip). "Walk" moves Hips
// and turns Spine about Y, "Wave" turns ArmL, and an unnamed third clip
// turns ArmR: each clip alone drives a different part of the skeleton.
//
// Spine's keys are stored so that sampling each frame on its own gives a
// quaternion whose sign jumps at frame 15 (0.5 s): the key at 0.5 s is
// the negation of the rotation that the keys before it lead to.
SourceScene FigureScene() {
  SourceScene scene;
  const int hips = AddNode(&scene, "Hips", -1);
  const int spine = AddNode(&scene, "Spine", hips, {0, 1, 0});
  const int armL = AddNode(&scene, "ArmL", hips, {-1, 1, 0});
  const int armR = AddNode(&scene, "ArmR", hips, {1, 1, 0});
  AddNode(&scene, "Head", spine, {0, 1, 0});
  const auto turning = [](int node, double seconds) {
    SourceChannel channel;
    channel.node = node;
    channel.rotations = {{0, Quat{}}, {seconds, AxisAngle(1, 0, 0, 90)}};
    return channel;
  };
  SourceAnimation walk;
  walk.name = "Walk";
  walk.durationSeconds = 1;
  walk.channels.push_back(
      testing::MovingChannel(hips, {0, 0, 0}, {3, 0, 0}, 1));
  SourceChannel twist;
  twist.node = spine;
  const Quat at240 = AxisAngle(0, 1, 0, 240);
  twist.rotations = {{0, Quat{}},
                     {0.25, AxisAngle(0, 1, 0, 120)},
                     {0.5, Quat{-at240.w, -at240.x, -at240.y, -at240.z}},
                     {0.75, AxisAngle(0, 1, 0, 360)},
                     {1, AxisAngle(0, 1, 0, 480)}};
  walk.channels.push_back(twist);
  SourceAnimation wave;
  wave.name = "Wave";
  wave.durationSeconds = 0.5;
  wave.channels.push_back(turning(armL, 0.5));
  SourceAnimation unnamed;
  unnamed.durationSeconds = 0.2;
  unnamed.channels.push_back(turning(armR, 0.2));
  scene.animations = {walk, wave, unnamed};
  scene.frameRate = 30;
  return scene;
}

// The bones of a file: each one's name and parent.
std::vector<std::pair<std::string, int>> Skeleton(
    const kin_parse::KinFile& file) {
  std::vector<std::pair<std::string, int>> bones;
  for (const auto& bone : file.bones)
    bones.emplace_back(bone.name, bone.parent);
  return bones;
}

// Every file in `dir`, hidden ones included.
std::vector<std::string> Everything(const testing::TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    names.push_back(entry.path().lexically_relative(dir.path()).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class ClipsTest : public testing::ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    importer.Add("figure.fbx", FigureScene());
    figure = dir.Write("figure.fbx", "stand-in");
  }
  std::string figure;
};

TEST_F(ClipsTest, EveryAnimationAGlobMatchesHasItsOutputAndOneSkeleton) {
  options.animation = "*";
  const JobResult result = Run(figure, dir / "figure.kin", true);
  ASSERT_TRUE(result.status.ok()) << result.status.error().message;
  ASSERT_EQ(3u, result.outputs.size());
  // The bones that any clip drives and those above them, whichever clip.
  const std::vector<std::pair<std::string, int>> bones = {
      {"Hips", -1}, {"Spine", 0}, {"ArmL", 0}, {"ArmR", 0}};
  const struct {
    const char* file;
    const char* name;
    int frames;
  } expected[] = {{"figure_Walk.kin", "Walk", 31},
                  {"figure_Wave.kin", "Wave", 16},
                  {"figure_2.kin", "figure", 7}};  // unnamed: the stem
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].file);
    EXPECT_EQ(dir / expected[i].file, result.outputs[i].output);
    const kin_parse::KinFile file = Parse(dir / expected[i].file);
    EXPECT_EQ(expected[i].name, file.name);
    EXPECT_EQ(expected[i].frames, file.frameCount);
    EXPECT_EQ(bones, Skeleton(file));
  }
  EXPECT_EQ(
      (std::vector<std::string>{"figure.fbx", "figure_2.kin", "figure_Walk.kin",
                                "figure_Wave.kin", "walk.bvh"}),
      Everything(dir));

  // Patterns choose by name, in the file's order; a name that holds glob
  // characters is itself first.
  options.animation = "W*e";
  Result<std::vector<int>> chosen =
      SelectAnimations(FigureScene(), options.animation);
  ASSERT_TRUE(chosen.ok());
  EXPECT_EQ(std::vector<int>{1}, chosen.value());
  SourceScene starred = FigureScene();
  starred.animations[2].name = "W*e";
  chosen = SelectAnimations(starred, "W*e");
  ASSERT_TRUE(chosen.ok());
  EXPECT_EQ(std::vector<int>{2}, chosen.value());
  chosen = SelectAnimations(FigureScene(), "[WV]a*");
  ASSERT_TRUE(chosen.ok());
  EXPECT_EQ((std::vector<int>{0, 1}), chosen.value());
  // Names as written first, then without regard to case (with a warning);
  // a name that is none is answered with the nearest.
  std::vector<std::string> warnings;
  chosen = SelectAnimations(FigureScene(), "wave", &warnings);
  ASSERT_TRUE(chosen.ok());
  EXPECT_EQ(std::vector<int>{1}, chosen.value());
  EXPECT_EQ((std::vector<std::string>{
                "--animation 'wave' taken as 'Wave', which differs in case "
                "alone"}),
            warnings);
  warnings.clear();
  chosen = SelectAnimations(FigureScene(), "w*", &warnings);
  ASSERT_TRUE(chosen.ok());
  EXPECT_EQ((std::vector<int>{0, 1}), chosen.value());
  EXPECT_EQ((std::vector<std::string>{
                "--animation 'w*' matches no name as written; taken without "
                "regard to case, it matches 2 animations"}),
            warnings);
  chosen = SelectAnimations(FigureScene(), "Wlak");
  ASSERT_FALSE(chosen.ok());
  EXPECT_EQ(
      "no animation 'Wlak'; did you mean 'Walk'? The file has 3 animations: "
      "0 'Walk', 1 'Wave', 2 (unnamed)",
      chosen.error().message);
  SourceScene twins = FigureScene();
  twins.animations[2].name = "WALK";
  chosen = SelectAnimations(twins, "walk");
  ASSERT_FALSE(chosen.ok());
  EXPECT_EQ(
      "no animation 'walk'; did you mean 'Walk' or 'WALK'? The file has 3 "
      "animations: 0 'Walk', 1 'Wave', 2 'WALK'",
      chosen.error().message);
  chosen = SelectAnimations(FigureScene(), "Z*");
  ASSERT_FALSE(chosen.ok());
  EXPECT_EQ(ErrorKind::kInvalidInput, chosen.error().kind);
  EXPECT_EQ(
      "no animation matches 'Z*': the file has 3 animations: 0 'Walk', 1 "
      "'Wave', 2 (unnamed)",
      chosen.error().message);
}

// A --clip output is frames A to B of the whole animation: the same
// records, bit for bit, quaternion signs included (chosen along the whole
// animation from its frame 0, not from the clip's first frame), and the
// events of its frames.
TEST_F(ClipsTest, ClipsAreTheWholeAnimationsFramesBitForBit) {
  options.animation = "Walk";
  options.events = {{3, 1, "a"}, {12, 2, "b"}, {20, 3, "c"}, {30, 4, "d"}};
  ASSERT_TRUE(Run(figure, dir / "whole.kin").status.ok());
  const kin_parse::KinFile whole = Parse(dir / "whole.kin");
  ASSERT_EQ(31u, whole.frames.size());
  // The fixture does what it is for: along the animation, Spine's
  // quaternion has gone to the other hemisphere by frame 16, where a
  // sampling of that frame alone gives w > 0.
  EXPECT_LT(whole.frames[16].records[1][6], 0);

  const struct {
    const char* name;
    int32_t first, last;
  } clips[] = {{"start", 0, 5},
               {"late", 16, 20},
               {"end", 30, 30},
               {"all of it", 0, 30},
               {"late again", 16, 20}};
  options.clips.clear();
  for (const auto& clip : clips) {
    options.clips.push_back({clip.name, {clip.first, clip.last}});
  }
  const JobResult result = Run(figure, dir / "figure.kin", true);
  ASSERT_TRUE(result.status.ok()) << result.status.error().message;
  ASSERT_EQ(5u, result.outputs.size());
  for (size_t c = 0; c < 5; ++c) {
    const auto& clip = clips[c];
    SCOPED_TRACE(clip.name);
    EXPECT_EQ(ClipOutputPath(dir / "figure.kin", clip.name, 0),
              result.outputs[c].output);
    const kin_parse::KinFile file = Parse(result.outputs[c].output);
    EXPECT_EQ(clip.name, file.name);
    ASSERT_EQ(clip.last - clip.first + 1, file.frameCount);
    EXPECT_EQ(Skeleton(whole), Skeleton(file));
    for (int32_t f = clip.first; f <= clip.last; ++f) {
      for (size_t b = 0; b < whole.bones.size(); ++b) {
        const auto& expected = whole.frames[f].records[b];
        const auto& got = file.frames[f - clip.first].records[b];
        EXPECT_EQ(0, std::memcmp(expected.data(), got.data(),
                                 sizeof(float) * expected.size()))
            << "frame " << f << ", bone " << whole.bones[b].name;
      }
    }
    std::vector<std::pair<int, std::string>> events;
    for (const auto& event : file.events) {
      events.emplace_back(event.offset, event.name);
    }
    std::vector<std::pair<int, std::string>> inside;
    for (const EventSpec& event : options.events) {
      if (event.frame >= clip.first && event.frame <= clip.last) {
        inside.emplace_back(event.frame - clip.first, event.name);
      }
    }
    EXPECT_EQ(inside, events);
  }
}

TEST_F(ClipsTest, MistakesAreUsageErrorsThatWriteNothing) {
  SourceScene runs = FigureScene();
  runs.animations[0].name = "Run 1";
  runs.animations[1].name = "Run/1";
  importer.Add("runs.fbx", runs);
  const std::string runsInput = dir.Write("runs.fbx", "stand-in");
  struct Case {
    std::string input;
    std::string animation;
    std::vector<ClipCut> clips;
    std::string message;
  } cases[] = {
      {figure,
       "*",
       {{"a", {0, 1}}},
       "--clip cuts one animation, but --animation '*' matches 3: 'Walk', "
       "'Wave', (unnamed)"},
      {figure,
       "Walk",
       {{"a", {0, 1}}, {"late", {20, 31}}},
       "--clip 'late=20:31': the animation 'Walk' has frames 0 to 30 at 30 "
       "fps"},
      {figure,
       "Wave",
       {{"a b", {0, 1}}, {"a_b", {2, 3}}},
       "--clip 'a b=0:1' and --clip 'a_b=2:3' would both write '" +
           dir / "figure_a_b.kin" + "'"},
      {runsInput,
       "R*",
       {},
       "animation 'Run 1' and animation 'Run/1' would both write '" +
           dir / "runs_Run_1.kin" + "'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    options.animation = c.animation;
    options.clips = c.clips;
    const std::string plain =
        (fs::path(dir.path()) / (fs::path(c.input).stem().string() + ".kin"))
            .string();
    const JobResult result = Run(c.input, plain, true);
    ASSERT_FALSE(result.status.ok());
    EXPECT_EQ(ErrorKind::kUsage, result.status.error().kind);
    EXPECT_EQ(c.input + ": " + c.message, result.status.error().message);
    EXPECT_EQ((std::vector<std::string>{"figure.fbx", "runs.fbx", "walk.bvh"}),
              Everything(dir));
  }
}

class ClipRunTest : public testing::RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    importer.Add("figure.fbx", FigureScene());
    figure = dir.Write("figure.fbx", "stand-in");
  }
  std::string figure;
};

TEST_F(ClipRunTest, AnInputsOutputsAreReportedEachAndCountedInTheSummary) {
  options.inputs = {figure, AddWalk("walk.bvh")};
  options.animation = "*";
  ASSERT_EQ(std::nullopt, RunAll()) << errBuffer.Text();
  EXPECT_EQ((std::vector<std::string>{"figure.fbx", "figure_2.kin",
                                      "figure_Walk.kin", "figure_Wave.kin",
                                      "walk.bvh", "walk_walk.kin"}),
            Everything(dir));
  const std::string out = outBuffer.Text();
  // Each line names the rate and, for a file of several, the animation.
  const std::string axes = "; +Y up (assumed), right-handed, unit unknown)\n";
  const std::string ofThree = " of the file's 3 (--list names them)";
  for (const std::string& line :
       {figure + " -> " + dir / "figure_Walk.kin" +
            " (4 bones, 31 frames at 30 fps; animation 'Walk'" + ofThree + axes,
        figure + " -> " + dir / "figure_Wave.kin" +
            " (4 bones, 16 frames at 30 fps; animation 'Wave'" + ofThree + axes,
        figure + " -> " + dir / "figure_2.kin" +
            " (4 bones, 7 frames at 30 fps; animation 2" + ofThree + axes,
        dir / "walk.bvh" + " -> " + dir / "walk_walk.kin" +
            " (4 bones, 31 frames at 30 fps" + axes,
        std::string("kin export: 2 of 2 files exported (4 outputs)\n")}) {
    EXPECT_NE(std::string::npos, out.find(line)) << line << "\nin\n" << out;
  }
}

// An input's outputs are put in place together: a job that dies after
// writing its first output leaves none of them, and the older files stay.
TEST_F(ClipRunTest, ACrashAfterTheFirstOutputPutsNoneOfTheInputsInPlace) {
  options.pluginPath = KIN_FAKE_CRASHES_SECOND_PATH;
  options.inputs = {figure, AddWalk("walk.bvh")};
  options.animation = "*";
  dir.Write("figure_Walk.kin", "older");
  EXPECT_EQ(ErrorKind::kInvalidInput, RunAll());
  // The other input was exported, so the failure is named again at the
  // end of the batch.
  const std::string crashed = figure + ": the export crashed (SIGSEGV)\n";
  EXPECT_EQ("kin: " + crashed + "kin: failed: " + crashed, errBuffer.Text());
  EXPECT_EQ("older", kin_parse::ReadBytes(dir / "figure_Walk.kin"));
  // The other input's one output was written by the first call.
  EXPECT_EQ("first", kin_parse::ReadBytes(dir / "walk_walk.kin"));
  EXPECT_EQ((std::vector<std::string>{"figure.fbx", "figure_Walk.kin",
                                      "walk.bvh", "walk_walk.kin"}),
            Everything(dir));
}

TEST_F(ClipRunTest, OutputsOfOneFileFromTwoInputsOrJobsAreRefused) {
  // Known before any import: the clip outputs of two inputs of one stem.
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  importer.Add("hero.fbx", FigureScene());
  options.inputs = {dir.Write("a/hero.fbx", "stand-in"),
                    dir.Write("b/hero.fbx", "stand-in")};
  options.animation = "*";
  EXPECT_EQ(ErrorKind::kUsage, RunAll());
  EXPECT_EQ("kin: '" + dir / "a/hero.fbx" + "' and '" + dir / "b/hero.fbx" +
                "' would both write '" + dir / "hero_<clip>.kin" + "'" +
                kOutputChoiceAdvice + "\n",
            errBuffer.Text());
  EXPECT_FALSE(fs::exists(dir / "hero_Walk.kin"));

  // Known only once the clips are: a_b's clip "c" and a's clip "b_c".
  // One at a time, a_b's job ends first and writes the file; a's fails.
  SourceScene ab = FigureScene();
  ab.animations.resize(1);
  ab.animations[0].name = "c";
  SourceScene a = ab;
  a.animations[0].name = "b_c";
  importer.Add("a_b.fbx", ab);
  importer.Add("a.fbx", a);
  options.inputs = {dir.Write("a_b.fbx", "stand-in"),
                    dir.Write("a.fbx", "stand-in")};
  options.jobs = 1;
  FileBuffer err2(streams / "err2");
  std::ostream out(&outBuffer), err(&err2);
  outcome = RunExports(options, importer, out, err);
  EXPECT_EQ(ErrorKind::kUsage, outcome.worst());
  const std::string clash = dir / "a.fbx" + ": '" + dir / "a_b.fbx" +
                            "' and '" + dir / "a.fbx" + "' would both write '" +
                            dir / "a_b_c.kin" + "'\n";
  EXPECT_EQ("kin: " + clash + "kin: failed: " + clash, err2.Text());
  EXPECT_EQ("c", Parse(dir / "a_b_c.kin").name);

  // Two jobs over one input: their clips may share the folder, not a name.
  ExportPlan plan;
  plan.run = options;
  ExportOptions job = options;
  job.inputs = {figure};
  job.animation = "Walk";
  job.clips = {{"step", {0, 10}}};
  plan.jobs = {job, job};
  plan.jobs[1].clips = {{"stride", {11, 20}}};
  ASSERT_EQ(std::nullopt, RunPlan(plan)) << errBuffer.Text();
  EXPECT_EQ("step", Parse(dir / "figure_step.kin").name);
  EXPECT_EQ("stride", Parse(dir / "figure_stride.kin").name);
  plan.jobs[1].clips = {{"step", {11, 20}}};
  EXPECT_EQ(ErrorKind::kUsage, RunPlan(plan));
  EXPECT_NE(
      std::string::npos,
      errBuffer.Text().find("kin: '" + figure + "' and '" + figure +
                            "' would both write '" + dir / "figure_step.kin" +
                            "'" + kOutputChoiceAdvice + "\n"));

  // One file named for what may be several outputs.
  options.inputs = {figure};
  options.output = dir / "one.kin";
  EXPECT_EQ(ErrorKind::kUsage, RunAll());
  EXPECT_NE(std::string::npos,
            errBuffer.Text().find("-o '" + dir / "one.kin" +
                                  "' names one file, but --animation '*' may "
                                  "give several outputs: give a directory"));
  EXPECT_FALSE(fs::exists(dir / "one.kin"));
}

TEST_F(ClipRunTest, ADryRunPrintsEveryOutputWithItsSettingsAndWritesNothing) {
  Result<ExportOptions> parsed =
      ParseExportOptions({figure, dir / "missing.bvh", AddWalk("walk.bvh")},
                         {{"animation", "[Ww]*", ""},
                          {"output", dir.path().string(), ""},
                          {"dry-run", "true", ""},
                          {"fps", "10", ""},
                          {"in-place", "true", ""},
                          {"source-up", "y", ""},
                          {"jobs", "3", ""},
                          {"plugin", KIN_PLUGIN_PATH, ""}});
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  options = parsed.value();
  ASSERT_EQ(ErrorKind::kIo, RunAll());
  const std::string settings = " --output " + dir.path().string() +
                               " --animation '[Ww]*' --fps 10 --source-up y "
                               "--in-place\n";
  const std::string axes = " 4 bones; +Y up, right-handed, unit unknown";
  EXPECT_EQ(
      figure + settings + "  -> " + dir / "figure_Walk.kin" +
          ": animation 'Walk', frames 0:10 at 10 fps, name 'Walk'," + axes +
          "; in place: 3 units removed, mean speed 3 units/s\n"
          "  -> " +
          dir / "figure_Wave.kin" +
          ": animation 'Wave', frames 0:5 at 10 fps, name 'Wave'," + axes +
          "; in place: 0 units removed, mean speed 0 units/s\n" +
          dir / "walk.bvh" + settings + "  -> " + dir / "walk_walk.kin" +
          ": animation 'walk', frames 0:10 at 10 fps, name 'walk'," + axes +
          "; in place: 10 units removed, mean speed 10 units/s\n"
          "kin export: dry run: 2 of 3 files would be exported (3 "
          "outputs), 1 failed; nothing was written\n",
      outBuffer.Text());
  EXPECT_EQ(0u, errBuffer.Text().find("kin: " + dir / "missing.bvh" +
                                      ": cannot open"))
      << errBuffer.Text();
  EXPECT_EQ((std::vector<std::string>{"figure.fbx", "walk.bvh"}),
            Everything(dir));
}

}  // namespace
}  // namespace kin::host
