// The runner over scenes built in code, through the real plug-in: a process
// per input (crashes, limits, signals), parallel exports, its summary and
// its progress line.
#include "host/run/export_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "export_fixture.h"
#include "kin_parse.h"
#include "test_support.h"
#include "tests/support/progress_lines.h"

namespace kin::host {
namespace {

namespace fs = std::filesystem;
using testing::FileBuffer;
using testing::RunnerTest;
using testing::TempDir;

TEST_F(RunnerTest, ParallelExportsReportEachAndTheWorstCode) {
  // Eight inputs, four at a time; two fail in different ways.
  for (int i = 0; i < 6; ++i) {
    options.inputs.push_back(AddWalk("walk" + std::to_string(i) + ".bvh"));
  }
  options.inputs.push_back(dir / "missing.bvh");
  options.inputs.push_back(dir.Write("broken.bvh", "stand-in"));
  options.jobs = 4;
  // A missing input (I/O) wins over a broken one (invalid input).
  EXPECT_EQ(ErrorKind::kIo, RunAll());
  for (int i = 0; i < 6; ++i) {
    const kin_parse::KinFile file =
        Parse(dir / ("walk" + std::to_string(i) + ".kin"));
    EXPECT_EQ(31u, file.frames.size());
  }
  EXPECT_FALSE(fs::exists(dir / "missing.kin"));
  EXPECT_FALSE(fs::exists(dir / "broken.kin"));
  const std::string err = errBuffer.Text();
  EXPECT_NE(std::string::npos,
            err.find("kin: " + dir / "missing.bvh" + ": cannot open"));
  EXPECT_NE(std::string::npos,
            err.find("kin: " + dir / "broken.bvh" + ": cannot import"));
  const std::string out = outBuffer.Text();
  EXPECT_NE(std::string::npos,
            out.find("kin export: 6 of 8 files exported, 2 failed\n"));
  EXPECT_NE(std::string::npos,
            out.find(dir / "walk3.bvh" + " -> " + dir / "walk3.kin" +
                     " (4 bones, 31 frames at 30 fps; +Y up (assumed), "
                     "right-handed, unit unknown)"));
  EXPECT_EQ(std::string::npos, err.find('\r'));  // no progress asked for
}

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
  settings.progressDelay = std::chrono::milliseconds(0);
  settings.progressInterval = std::chrono::milliseconds(1);
  // The import (in the job's process) waits until the runner has drawn the
  // progress line; an import that waits in vain fails the run.
  const std::string errPath = errBuffer.path();
  importer.beforeImport = [errPath](const std::string&) {
    if (!testing::WaitFor([&errPath] {
          return kin_parse::ReadBytes(errPath).find('\r') != std::string::npos;
        })) {
      throw std::runtime_error("no progress line was drawn");
    }
  };
  ASSERT_EQ(std::nullopt, RunAll(settings)) << errBuffer.Text();
  const std::string err = errBuffer.Text();
  EXPECT_NE(std::string::npos,
            err.find("\rkin: 0%, 0/1 files, walk.bvh reading, 0:00 elapsed"));
  EXPECT_NE(std::string::npos, err.rfind("\r\x1b[K"));  // cleared at the end
  const progress_lines::Stderr split = progress_lines::Split(err);
  EXPECT_FALSE(split.malformed);
  EXPECT_TRUE(split.clearedBeforeText) << err;

  // Quiet: no progress, results or summary, even given time to draw.
  FileBuffer quietErr(streams / "quiet-err"), quietOut(streams / "quiet-out");
  options.quiet = true;
  importer.beforeImport = [](const std::string&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  };
  std::ostream out(&quietOut), err2(&quietErr);
  ASSERT_TRUE(RunExports(options, importer, out, err2, settings).ok());
  EXPECT_EQ("", quietErr.Text());
  EXPECT_EQ("", quietOut.Text());
}

TEST_F(RunnerTest, ProgressLineWeighsEachInputBySizeAndFitsTheWidth) {
  // Three quarters of the bytes in the first input: once it is done, the
  // run is 75% done, however many frames either has.
  options.inputs = {AddWalk("big.bvh"), AddWalk("small.bvh")};
  dir.Write("big.bvh", std::string(3000, 'b'));
  dir.Write("small.bvh", std::string(1000, 's'));
  options.jobs = 1;
  RunnerSettings settings;
  settings.progress = true;
  settings.progressDelay = std::chrono::milliseconds(0);
  settings.progressInterval = std::chrono::milliseconds(1);
  settings.progressColumns = 60;
  const std::string errPath = errBuffer.path();
  const std::string expected = "\rkin: 75%, 1/2 files, small.bvh reading";
  importer.beforeImport = [errPath, expected](const std::string& path) {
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
    const int percent = std::stoi(line.substr(5));
    EXPECT_GE(percent, last) << line;
    EXPECT_LE(percent, 100) << line;
    last = percent;
  }
}

// What the fake importer does, in the job's process, for inputs of these
// names: they stand for files that crash, stop, exhaust or stall it.
void Misbehave(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  if (name == "segv.bvh") raise(SIGSEGV);
  if (name == "abort.bvh") std::abort();
  if (name == "exit.bvh") _exit(7);
  if (name == "hog.bvh") {
    std::vector<std::unique_ptr<char[]>> blocks;
    for (;;) {
      blocks.emplace_back(new char[1 << 20]);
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
    EXPECT_NE(std::string::npos,
              err.find("kin: " + dir / c.name + ": " + c.why + "\n"))
        << err;
  }
  // One line each as it failed, and each again at the end of the batch.
  EXPECT_EQ(10, std::count(err.begin(), err.end(), '\n')) << err;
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
  for (const std::string& name : Outputs(dir)) {
    EXPECT_EQ(31u, Parse(dir / name).frames.size()) << name;
  }
}

TEST_F(RunnerTest, ACrashWhileExportingNamesTheExport) {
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
  importer.beforeImport = Misbehave;
  options.inputs = {AddWalk("stall.bvh"), AddWalk("stop.bvh"),
                    AddWalk("later.bvh")};
  dir.Write("stall.kin", "older");
  RunAll();
  EXPECT_EQ(SIGTERM, outcome.stoppedBy());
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
  ASSERT_EQ(0, sigaction(SIGTERM, nullptr, &now));
  EXPECT_EQ(SIG_DFL, now.sa_handler);
}

TEST_F(RunnerTest, AStopInASharedChildNamesItsInputAndTheOnesAfter) {
  // One child takes all five small inputs; the second sends the run
  // SIGTERM. The first is in place, the later ones never started.
  importer.checksEveryRead = true;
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
    if (fs::path(path).filename() == "walk.bvh") {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    Misbehave(path);
  };
  options.inputs = {dir / "walk.bvh", dir / "missing.bvh", AddWalk("b.bvh"),
                    AddWalk("segv.bvh")};
  options.list = true;
  options.jobs = 4;
  EXPECT_EQ(ErrorKind::kIo, RunAll());
  const std::string listed =
      ": 1 animation; axes not stated, and the skeleton does not show its "
      "up (the limbs do not hang down from the torso (0.00 of them along "
      "-Y)): --source-up to say it; unit not stated\n"
      "  0  'walk'  1 s, 31 frames at 30 fps, 4 channels\n";
  EXPECT_EQ(dir / "walk.bvh" + listed + dir / "b.bvh" + listed,
            outBuffer.Text());
  const std::string err = errBuffer.Text();
  EXPECT_EQ(0u, err.find("kin: " + dir / "missing.bvh" + ": cannot open"))
      << err;
  EXPECT_NE(std::string::npos, err.find("\nkin: " + dir / "segv.bvh" +
                                        ": the importer crashed (SIGSEGV)\n"))
      << err;
  EXPECT_EQ((std::vector<std::string>{}), Outputs(dir));
}

TEST_F(RunnerTest, UnloadablePluginAndOutputCollisionsStopBeforeAnyWork) {
  options.inputs = {dir / "walk.bvh"};
  options.pluginPath = dir / "none.so";
  EXPECT_EQ(ErrorKind::kPlugin, RunAll());
  EXPECT_NE(std::string::npos, errBuffer.Text().find("cannot load"));
  options.pluginPath = KIN_PLUGIN_PATH;
  options.inputs = {dir / "walk.bvh", dir / "sub/walk.bvh"};
  EXPECT_EQ(ErrorKind::kUsage, RunAll());
  EXPECT_NE(std::string::npos, errBuffer.Text().find("would both write"));
  EXPECT_FALSE(fs::exists(dir / "walk.kin"));
}

}  // namespace
}  // namespace kin::host
