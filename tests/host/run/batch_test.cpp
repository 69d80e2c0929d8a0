// What a batch of many inputs says and leaves for the person who runs it:
// repeated warnings said once with a count, the failed inputs named again
// at the end, a stop that names what it cut short, --skip-existing to
// finish a stopped run, and no empty output folders left by a failed one.
// The runner over scenes built in code, then the `kin` command on files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../import/gltf/gltf_test_file.h"
#include "export_fixture.h"
#include "host/run/batch_lines.h"
#include "host/run/warning_fold.h"
#include "kin_parse.h"
#include "test_support.h"
#include "tests/support/run_kin.h"

namespace kin::host {
namespace {

namespace fs = std::filesystem;
using testing::FileBuffer;
using testing::RunnerTest;
using testing::TempDir;

// The lines of `text`, without their line breaks.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(WarningFold, AKindIsTheTextWithoutItsNamesAndNumbers) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"node 'Armature' is scaled", "node 'Hips' is scaled", true},
      {"node \"a b\" is scaled", "node \"c\" is scaled", true},
      {"3 keys were ignored", "1250 keys were ignored", true},
      {"rate 29.97 fps", "rate 30 fps", true},
      // A quote after a letter opens nothing: the text around differs.
      {"the file's mode 3", "the file's mode 4", true},
      {"the file's mode", "the files mode", false},
      // A quoted name is not a number, and the words around count.
      {"node '3' is scaled", "node 3 is scaled", false},
      {"node 'Hips' is scaled", "node 'Hips' mirrors", false},
      {"3 keys were ignored", "3 curves were ignored", false},
      // A quote that never closes is text.
      {"node 'Hips is scaled", "node 'Root is scaled", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " | " + c.b);
    EXPECT_EQ(c.same, WarningFold::KindOf(c.a) == WarningFold::KindOf(c.b));
  }
}

TEST(WarningFold, TheFirstInputOfAKindSaysItTheOthersAreCounted) {
  WarningFold fold(false);
  // The first input says both of its scaled nodes, and its other warning.
  EXPECT_EQ((std::vector<bool>{true, true, true}),
            fold.Take({"node 'A' is scaled", "node 'B' is scaled",
                       "2 keys were ignored"}));
  EXPECT_EQ((std::vector<bool>{false, false}),
            fold.Take({"node 'A' is scaled", "node 'C' is scaled"}));
  EXPECT_EQ((std::vector<bool>{false, true}),
            fold.Take({"2 keys were ignored", "a new kind"}));
  EXPECT_EQ((std::vector<bool>{false}), fold.Take({"node 'A' is scaled"}));
  // The names that differed show as '...'; the number that did not stays.
  EXPECT_EQ((std::vector<std::string>{
                "2 more inputs warned that node '...' is scaled (--verbose "
                "shows each)",
                "1 more input warned that 2 keys were ignored (--verbose shows "
                "each)"}),
            fold.Summary());

  WarningFold verbose(true);
  EXPECT_EQ((std::vector<bool>{true}), verbose.Take({"node 'A' is scaled"}));
  EXPECT_EQ((std::vector<bool>{true}), verbose.Take({"node 'A' is scaled"}));
  EXPECT_TRUE(verbose.Summary().empty());
}

TEST(BatchLines, NamesAFewAndCountsTheRest) {
  const struct {
    size_t names;
    size_t shown;
    const char* text;
  } cases[] = {
      {0, 2, ""},
      {1, 2, "n0"},
      {3, 2, "n0, n1, n2"},  // "and 1 more" would be no shorter
      {4, 2, "n0, n1 and 2 more"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    for (size_t i = 0; i < c.names; ++i) {
      names.push_back("n" + std::to_string(i));
    }
    EXPECT_EQ(c.text, SomeNames(names, c.shown)) << c.names;
  }
  std::vector<std::string> queue;
  for (int i = 0; i < 40; ++i) queue.push_back("q" + std::to_string(i));
  EXPECT_EQ(
      (std::vector<std::string>{
          "stopped by SIGINT: 1 input cut short and 40 not started; "
          "their outputs are as they were",
          "cut short: a.bvh", "not started: q0, q1, q2, q3, q4 and 35 more",
          "to finish them, run the same command with --skip-existing: "
          "the inputs whose outputs exist are skipped"}),
      StopLines(SIGINT, {"a.bvh"}, queue, true));
  EXPECT_EQ((std::vector<std::string>{"failed: a.bvh: cannot open"}),
            FailedLines({"a.bvh: cannot open\nmore"}));
}

// What the fake importer does, in the job's process, for inputs of these
// names: one crashes it, one stops the run that started it.
void Misbehave(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  if (name == "segv.bvh") raise(SIGSEGV);
  if (name == "stop.bvh") {
    kill(getppid(), SIGTERM);
    for (;;) pause();
  }
}

class BatchTest : public RunnerTest {
 protected:
  // An input served as the walking scene with `warnings` from its import.
  std::string AddWarning(const std::string& name,
                         const std::vector<std::string>& warnings) {
    SourceScene scene = testing::WalkScene();
    scene.warnings = warnings;
    importer.Add(name, scene);
    return dir.Write(name, "stand-in");
  }
  // Runs again with fresh streams.
  std::optional<ErrorKind> RunAgain() {
    for (const FileBuffer* buffer : {&outBuffer, &errBuffer}) {
      std::ofstream(buffer->path(), std::ios::trunc);
    }
    return RunAll();
  }
};

TEST_F(BatchTest, ARepeatedKindOfWarningIsSaidOnceWithACount) {
  const std::string scaled = "node 'Armature' is scaled: no scale is kept";
  options.jobs = 1;  // the results come in the order of the inputs
  options.inputs = {AddWarning("a.bvh", {scaled, "3 keys were ignored"}),
                    AddWarning("b.bvh", {scaled}),
                    AddWarning("c.bvh", {"node 'Hips' is scaled: no scale is "
                                         "kept"}),
                    AddWarning("d.bvh", {"12 keys were ignored", scaled}),
                    AddWalk("e.bvh")};
  ASSERT_EQ(std::nullopt, RunAll()) << errBuffer.Text();
  EXPECT_EQ("kin: " + dir / "a.bvh" + ": warning: " + scaled + "\n" +
                "kin: " + dir / "a.bvh" +
                ": warning: 3 keys were ignored\n"
                "kin: 3 more inputs warned that node '...' is scaled: no "
                "scale is kept (--verbose shows each)\n"
                "kin: 1 more input warned that ... keys were ignored "
                "(--verbose shows each)\n",
            errBuffer.Text());
  EXPECT_NE(std::string::npos,
            outBuffer.Text().find("kin export: 5 of 5 files exported\n"));

  // --verbose: every warning, each naming its input, and no count.
  options.verbose = true;
  ASSERT_EQ(std::nullopt, RunAgain());
  const std::vector<std::string> lines = Lines(errBuffer.Text());
  ASSERT_EQ(6u, lines.size()) << errBuffer.Text();
  EXPECT_EQ("kin: " + dir / "d.bvh" + ": warning: " + scaled, lines[5]);

  // --quiet: none, and no count.
  options.verbose = false;
  options.quiet = true;
  ASSERT_EQ(std::nullopt, RunAgain());
  EXPECT_EQ("", errBuffer.Text());
}

TEST_F(BatchTest, TheFailedInputsAreNamedAgainAfterTheSummary) {
  importer.beforeImport = Misbehave;
  options.jobs = 1;
  options.inputs = {dir / "missing.bvh", AddWalk("a.bvh"), AddWalk("segv.bvh"),
                    AddWarning("b.bvh", {"something was lost"})};
  EXPECT_EQ(ErrorKind::kIo, RunAll());
  // The errors as they came, among the warnings; then each again.
  std::vector<std::string> errors;
  for (const std::string& line : Lines(errBuffer.Text())) {
    if (line.find(": warning: ") == std::string::npos &&
        line.rfind("kin: failed: ", 0) != 0) {
      errors.push_back(line.substr(std::string("kin: ").size()));
    }
  }
  ASSERT_EQ(2u, errors.size()) << errBuffer.Text();
  EXPECT_EQ(0u, errors[0].find(dir / "missing.bvh" + ": cannot open"));
  EXPECT_EQ(dir / "segv.bvh" + ": the importer crashed (SIGSEGV)", errors[1]);
  const std::vector<std::string> lines = Lines(errBuffer.Text());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ((std::vector<std::string>{"kin: failed: " + errors[0],
                                      "kin: failed: " + errors[1]}),
            std::vector<std::string>(lines.end() - 2, lines.end()));
  EXPECT_NE(std::string::npos,
            outBuffer.Text().find("kin export: 2 of 4 files exported, 2 "
                                  "failed\n"));

  // When every input failed, the errors are the list already.
  options.inputs = {dir / "missing.bvh", dir / "missing2.bvh"};
  EXPECT_EQ(ErrorKind::kIo, RunAgain());
  EXPECT_EQ(2u, Lines(errBuffer.Text()).size()) << errBuffer.Text();
}

TEST_F(BatchTest, SkipExistingSkipsInputsWhoseOutputsExistUnread) {
  importer.beforeImport = Misbehave;
  options.skipExisting = true;
  // segv.bvh would crash its import: its output exists, so it is not read.
  dir.Write("segv.kin", "older");
  options.inputs = {AddWalk("segv.bvh"), AddWalk("a.bvh")};
  ASSERT_EQ(std::nullopt, RunAll()) << errBuffer.Text();
  EXPECT_EQ("older", kin_parse::ReadBytes(dir / "segv.kin"));
  EXPECT_EQ(31, Parse(dir / "a.kin").frameCount);
  EXPECT_NE(std::string::npos,
            outBuffer.Text().find("kin export: 1 of 2 files exported, 1 "
                                  "skipped, their outputs exist\n"))
      << outBuffer.Text();
  // A dry run says which it would skip.
  options.dryRun = true;
  ASSERT_EQ(std::nullopt, RunAgain()) << errBuffer.Text();
  EXPECT_NE(std::string::npos,
            outBuffer.Text().find(dir / "segv.bvh" +
                                  ": skipped, its outputs exist\n"));
  options.dryRun = false;

  // --clip outputs are known before the import: all must exist.
  options.clips = {{"lift", {0, 5}}, {"step", {6, 20}}};
  options.inputs = {dir / "segv.bvh"};
  dir.Write("segv_lift.kin", "older");
  dir.Write("segv_step.kin", "older");
  ASSERT_EQ(std::nullopt, RunAgain()) << errBuffer.Text();
  EXPECT_EQ("older", kin_parse::ReadBytes(dir / "segv_step.kin"));
  fs::remove(dir / "segv_step.kin");
  EXPECT_EQ(ErrorKind::kInvalidInput, RunAgain());  // read, so it crashed
}

// Outputs named after the animations a file holds are known once it is
// imported: the job reads it, and exports nothing when they all exist.
TEST_F(BatchTest, SkipExistingReadsAnInputWhoseOutputsAreNamedByItsAnimations) {
  SourceScene scene = testing::WalkScene();
  scene.animations.push_back(scene.animations[0]);
  scene.animations[1].name = "run";
  scene.warnings = {"a warning of no use when nothing is exported"};
  importer.Add("hero.bvh", scene);
  options.inputs = {dir.Write("hero.bvh", "stand-in")};
  options.animation = "*";
  options.skipExisting = true;
  dir.Write("hero_walk.kin", "older");
  dir.Write("hero_run.kin", "older");
  ASSERT_EQ(std::nullopt, RunAll()) << errBuffer.Text();
  EXPECT_EQ("older", kin_parse::ReadBytes(dir / "hero_walk.kin"));
  EXPECT_EQ("older", kin_parse::ReadBytes(dir / "hero_run.kin"));
  EXPECT_EQ("", errBuffer.Text());
  EXPECT_EQ(
      "kin export: 0 of 1 file exported, 1 skipped, their outputs exist\n",
      outBuffer.Text());
  // One missing: the input is exported whole again.
  fs::remove(dir / "hero_run.kin");
  ASSERT_EQ(std::nullopt, RunAgain()) << errBuffer.Text();
  EXPECT_EQ("walk", Parse(dir / "hero_walk.kin").name);
  EXPECT_EQ("run", Parse(dir / "hero_run.kin").name);
}

TEST_F(BatchTest, AStoppedRunGivenAgainWithSkipExistingFinishesTheRest) {
  importer.beforeImport = Misbehave;
  options.jobs = 1;
  options.inputs = {AddWalk("a.bvh"), AddWalk("stop.bvh"), AddWalk("b.bvh"),
                    AddWalk("c.bvh")};
  RunAll();
  ASSERT_EQ(SIGTERM, outcome.stoppedBy()) << errBuffer.Text();
  EXPECT_NE(std::string::npos,
            errBuffer.Text().find("\nkin: cut short: " + dir / "stop.bvh" +
                                  "\nkin: not started: " + dir / "b.bvh" +
                                  ", " + dir / "c.bvh" + "\n"))
      << errBuffer.Text();
  struct stat first;
  ASSERT_EQ(0, stat((dir / "a.kin").c_str(), &first));
  EXPECT_FALSE(fs::exists(dir / "b.kin"));

  importer.beforeImport = nullptr;  // the stop was the user's, not the file's
  options.skipExisting = true;
  ASSERT_EQ(std::nullopt, RunAgain()) << errBuffer.Text();
  EXPECT_EQ(
      "kin export: 3 of 4 files exported, 1 skipped, their outputs "
      "exist\n",
      outBuffer.Text().substr(outBuffer.Text().rfind("kin export:")));
  // a.kin is the file the first run wrote, not a new one put in its place.
  struct stat again;
  ASSERT_EQ(0, stat((dir / "a.kin").c_str(), &again));
  EXPECT_EQ(first.st_ino, again.st_ino);
  for (const char* name : {"stop.kin", "b.kin", "c.kin"}) {
    EXPECT_EQ(31, Parse(dir / name).frameCount) << name;
  }
}

TEST_F(BatchTest, FoldersTheRunMadeAndLeftEmptyAreRemovedOthersStay) {
  fs::create_directories(dir / "old/kept");
  const struct {
    const char* output;
    const char* input;
    std::vector<std::string> left;  // the folders there after the run
  } cases[] = {
      {"new/deeper/", "missing.bvh", {"old", "old/kept"}},
      {"old/", "missing.bvh", {"old", "old/kept"}},
      {"old/kept/", "missing.bvh", {"old", "old/kept"}},
      {"old/new/", "missing.bvh", {"old", "old/kept"}},
      {"old/new/", "stop.bvh", {"old", "old/kept"}},
      {"made/", "walk.bvh", {"made", "old", "old/kept"}},
  };
  importer.beforeImport = Misbehave;
  AddWalk("stop.bvh");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.output) + " " + c.input);
    options.output = dir / c.output;
    options.inputs = {dir / c.input};
    RunAgain();
    std::vector<std::string> folders;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      if (entry.is_directory()) {
        folders.push_back(fs::relative(entry.path(), dir.path()).string());
      }
    }
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(c.left, folders);
    fs::remove_all(dir / "made");
  }
}

// The `kin` command on glTF files with a scaled node, as many exporters
// write them.
std::string ScaledGltf(const std::string& node) {
  const std::vector<float> times = {0, 1};
  const std::vector<float> turns = {0, 0, 0, 1, 0, 0.7071068f, 0, 0.7071068f};
  const std::string bytes = gltf_test::Pack(times) + gltf_test::Pack(turns);
  return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
         R"("nodes":[{"name":")" +
         node +
         R"(","scale":[100,100,100],"children":[1]},{"name":"Bone"}],)"
         R"("buffers":[{"byteLength":40,"uri":"data:application/)"
         R"(octet-stream;base64,)" +
         gltf_test::Base64(bytes) +
         R"("}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":8},)"
         R"({"buffer":0,"byteOffset":8,"byteLength":32}],"accessors":[)"
         R"({"bufferView":0,"componentType":5126,"count":2,"type":"SCALAR",)"
         R"("min":[0],"max":[1]},)"
         R"({"bufferView":1,"componentType":5126,"count":2,"type":"VEC4"}],)"
         R"("animations":[{"name":"turn","samplers":[{"input":0,"output":1}],)"
         R"("channels":[{"sampler":0,"target":{"node":1,"path":"rotation"}}]}]})";
}

TEST(BatchCommand, ScaledNodesOfManyFilesWarnOnceWithACount) {
  TempDir dir;
  std::vector<std::string> args = {"export", "-j", "1", "-o", dir / "out/"};
  const char* nodes[] = {"Armature", "Armature", "Armature", "Root"};
  for (int i = 0; i < 4; ++i) {
    args.push_back(
        dir.Write("f" + std::to_string(i) + ".gltf", ScaledGltf(nodes[i])));
  }
  const run_kin::KinRun run = run_kin::RunKin(args, dir.path());
  ASSERT_EQ(0, run.exitCode) << run.err;
  const std::vector<std::string> lines = Lines(run.err);
  ASSERT_EQ(2u, lines.size()) << run.err;
  const std::string first = "kin: " + dir / "f0.gltf" + ": warning: ";
  ASSERT_EQ(0u, lines[0].find(first + "node 'Armature' is scaled")) << run.err;
  // The same warning, counted, with the node that differed left out.
  std::string counted = lines[0].substr(first.size());
  counted.replace(counted.find("'Armature'"), 10, "'...'");
  EXPECT_EQ(
      "kin: 3 more inputs warned that " + counted + " (--verbose shows each)",
      lines[1]);

  args.push_back("--verbose");
  const run_kin::KinRun verbose = run_kin::RunKin(args, dir.path());
  ASSERT_EQ(0, verbose.exitCode) << verbose.err;
  const std::vector<std::string> each = Lines(verbose.err);
  ASSERT_EQ(4u, each.size()) << verbose.err;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(0u,
              each[i].find("kin: " + dir / ("f" + std::to_string(i)) +
                           ".gltf: warning: node '" + nodes[i] + "' is scaled"))
        << each[i];
  }
}

// A stopped manifest run, given again with --skip-existing, exports only
// what the stop left: the slow job the second time at a rate that is not.
TEST(BatchCommand, CtrlCNamesWhatItCutShortAndSkipExistingFinishesTheRest) {
  TempDir dir;
  const std::string example = std::string(KIN_EXAMPLES_DIR) + "/wave.bvh";
  for (const char* name : {"a.bvh", "slow.bvh", "b.bvh", "c.bvh"}) {
    fs::copy_file(example, dir / name);
  }
  const std::string manifest =
      R"({"defaults": {"output": "out/new/", "jobs": 1}, "jobs": [)"
      R"({"input": ["a.bvh"]}, {"input": "slow.bvh", "fps": FPS},)"
      R"({"input": ["b.bvh", "c.bvh"]}]})";
  const auto write = [&](const std::string& fps) {
    std::string text = manifest;
    text.replace(text.find("FPS"), 3, fps);
    return dir.Write("m.json", text);
  };
  const run_kin::KinProcess process = run_kin::StartKin(
      {"export", "--config", write("1000000")}, dir.path(), dir.path());
  ASSERT_GT(process.pid, 0);
  // Stopped once the slow export has begun to write.
  // Input 1 writes its first output as "1-0" in the run's private folder.
  const bool growing = testing::WaitFor([&dir] {
    std::error_code error;
    for (const auto& entry :
         fs::recursive_directory_iterator(dir / "out", error)) {
      std::error_code sized;
      if (entry.path().filename() == "1-0" &&
          fs::file_size(entry.path(), sized) > 0 && !sized) {
        return true;
      }
    }
    return false;
  });
  kill(process.pid, SIGINT);
  const run_kin::KinRun stopped =
      run_kin::FinishKin(process, std::chrono::seconds(60));
  ASSERT_TRUE(growing) << "the slow export never began writing";
  EXPECT_EQ(130, stopped.exitCode) << stopped.err;
  EXPECT_EQ(
      "kin: stopped by SIGINT: 1 input cut short and 2 not started; their "
      "outputs are as they were\n"
      "kin: cut short: " +
          dir / "slow.bvh" + "\nkin: not started: " + dir / "b.bvh" + ", " +
          dir / "c.bvh" +
          "\nkin: to finish them, run the same command with --skip-existing: "
          "the inputs whose outputs exist are skipped\n",
      stopped.err);
  ASSERT_TRUE(fs::exists(dir / "out/new/a.kin"));
  dir.Write("out/new/a.kin", "older");  // to tell whether it is written again

  const run_kin::KinRun resumed = run_kin::RunKin(
      {"export", "--config", write("30"), "--skip-existing"}, dir.path());
  ASSERT_EQ(0, resumed.exitCode) << resumed.err;
  EXPECT_EQ("", resumed.err);
  EXPECT_NE(std::string::npos,
            resumed.out.find("kin export: 3 of 4 files exported, 1 skipped, "
                             "their outputs exist\n"))
      << resumed.out;
  EXPECT_EQ("older", kin_parse::ReadBytes(dir / "out/new/a.kin"));
  for (const char* name : {"slow.kin", "b.kin", "c.kin"}) {
    kin_parse::KinFile kin;
    std::string error;
    ASSERT_TRUE(kin_parse::ParseFile(dir / ("out/new/" + std::string(name)),
                                     &kin, &error))
        << name << ": " << error;
    EXPECT_EQ(30, kin.frameCount) << name;
  }
}

// A failed run into a new folder leaves no folder behind.
TEST(BatchCommand, AFailedRunLeavesNoEmptyFolderItMade) {
  TempDir dir;
  const run_kin::KinRun run = run_kin::RunKin(
      {"export", dir / "missing.bvh", "-o", dir / "out/new/"}, dir.path());
  EXPECT_EQ(2, run.exitCode) << run.err;
  EXPECT_FALSE(fs::exists(dir / "out")) << run.err;
}

}  // namespace
}  // namespace kin::host
