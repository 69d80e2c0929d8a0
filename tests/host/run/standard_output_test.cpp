// `kin export INPUT -o -`: the KIN file on standard output and nothing
// else there, the bytes the same as the file export writes; runs that may
// write several outputs refused; a closed pipe an error with a message; no
// temporary file left. And a source file piped into a KIN command.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kin_parse.h"
#include "test_support.h"
#include "tests/support/run_kin.h"

namespace kin::host {
namespace {

namespace fs = std::filesystem;
using run_kin::KinRun;
using testing::TempDir;

const std::string kExample = std::string(KIN_EXAMPLES_DIR) + "/wave.bvh";

// Runs kin in the test's directory with TMPDIR inside it, so that a test
// sees every temporary file kin makes.
class StandardOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(tmp_);
    const char* before = getenv("TMPDIR");
    hadTmpdir_ = before != nullptr;
    if (hadTmpdir_) savedTmpdir_ = before;
    setenv("TMPDIR", tmp_.c_str(), 1);
    source_ = dir.Write("wave.bvh", kin_parse::ReadBytes(kExample));
  }
  void TearDown() override {
    if (hadTmpdir_) {
      setenv("TMPDIR", savedTmpdir_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

  KinRun Kin(const std::vector<std::string>& args,
             const run_kin::Streams& streams = {}) {
    const KinRun run = run_kin::RunKinWith(args, streams, dir.path().string(),
                                           dir.path().string());
    EXPECT_NE(-1, run.exitCode)
        << "kin did not exit normally: signal " << run.signal << "\n"
        << run.err;
    return run;
  }

  // What kin left in its temporary directory.
  std::vector<std::string> LeftInTmp() const {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(tmp_)) {
      left.push_back(entry.path().filename().string());
    }
    return left;
  }

  TempDir dir;
  std::string tmp_ = dir / "tmp";
  std::string source_;
  bool hadTmpdir_ = false;
  std::string savedTmpdir_;
};

TEST_F(StandardOutputTest, WritesTheBytesExportWritesToAFile) {
  const std::vector<std::vector<std::string>> settings = {
      {}, {"--clip", "raise=3:9", "--fps", "15"}, {"--animation", "0"}};
  for (const std::vector<std::string>& extra : settings) {
    SCOPED_TRACE(::testing::PrintToString(extra));
    std::vector<std::string> toFile = {"export", "wave.bvh", "-o", "file.kin"};
    toFile.insert(toFile.end(), extra.begin(), extra.end());
    const KinRun file = Kin(toFile);
    ASSERT_EQ(0, file.exitCode) << file.err;
    std::vector<std::string> toOutput = {"export", "wave.bvh", "-o", "-"};
    toOutput.insert(toOutput.end(), extra.begin(), extra.end());
    const KinRun piped = Kin(toOutput);
    ASSERT_EQ(0, piped.exitCode) << piped.err;
    const std::string expected = kin_parse::ReadBytes(dir / "file.kin");
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(piped.out == expected)
        << piped.out.size() << " bytes on stdout, " << expected.size()
        << " in the file";
    // The result and summary lines go to stderr, naming standard output.
    std::string line = file.out.substr(0, file.out.find('\n') + 1);
    line.replace(line.find("file.kin"), 8, "standard output");
    EXPECT_NE(std::string::npos, piped.err.find(line)) << piped.err;
    EXPECT_NE(std::string::npos, piped.err.find("1 of 1 file exported"))
        << piped.err;
    EXPECT_EQ(std::string::npos, piped.err.find(tmp_)) << piped.err;
    EXPECT_TRUE(LeftInTmp().empty()) << ::testing::PrintToString(LeftInTmp());
    EXPECT_FALSE(fs::exists(dir / "-"));
  }
  // A failed export writes nothing to stdout and leaves nothing behind.
  const KinRun missing = Kin({"export", "missing.bvh", "-o", "-"});
  EXPECT_EQ(2, missing.exitCode) << missing.err;
  EXPECT_EQ("", missing.out);
  EXPECT_TRUE(LeftInTmp().empty()) << ::testing::PrintToString(LeftInTmp());
}

// Several inputs, a folder, clips or a glob of animations, or a manifest
// of several jobs: a usage error before any input is read, with nothing
// written.
TEST_F(StandardOutputTest, RefusesRunsThatMayWriteSeveralOutputs) {
  dir.Write("copy.bvh", kin_parse::ReadBytes(kExample));
  fs::create_directory(dir / "one");
  dir.Write("one/only.bvh", kin_parse::ReadBytes(kExample));
  dir.Write("m.json",
            R"({"jobs": [{"input": "wave.bvh"}, {"input": "copy.bvh"}]})");
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {{"export", "wave.bvh", "copy.bvh", "-o", "-"}, "there are 2 inputs"},
      {{"export", "one/", "-o", "-"},
       "'one/' is a folder, which may hold several animation files"},
      {{"export", "wave.bvh", "--animation", "*", "-o", "-"},
       "--animation '*' may choose several animations"},
      {{"export", "wave.bvh", "--clip", "a=0:3", "--clip", "b=4:5", "-o", "-"},
       "there are 2 clips"},
      {{"export", "--config", "m.json", "-o", "-"}, "the manifest has 2 jobs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const KinRun run = Kin(c.args);
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(0u, run_kin::KinOwnLines(run.err).rfind(
                      "kin: -o - writes one output to standard "
                      "output, but " +
                          c.reason,
                      0))
        << run.err;
    EXPECT_TRUE(LeftInTmp().empty());
    EXPECT_FALSE(fs::exists(dir / "-"));
  }
}

// A reader that went away: one error line and exit 2, not a death by
// SIGPIPE; the temporary file is gone all the same.
TEST_F(StandardOutputTest, AClosedPipeIsAnErrorWithAMessage) {
  run_kin::Streams streams;
  streams.outputToClosedPipe = true;
  const KinRun run = Kin({"export", "wave.bvh", "-o", "-"}, streams);
  EXPECT_EQ(0, run.signal);
  EXPECT_EQ(2, run.exitCode);
  EXPECT_EQ("kin: cannot write to standard output: Broken pipe\n",
            run_kin::KinOwnLines(run.err));
  EXPECT_TRUE(LeftInTmp().empty()) << ::testing::PrintToString(LeftInTmp());
}

// Piped into a KIN command, a source file gets the hint a named one gets;
// the export piped in reads as a KIN file.
TEST_F(StandardOutputTest, KinCommandsReadAnExportFromStandardInput) {
  run_kin::Streams bvh;
  bvh.input = source_;
  for (const char* command : {"info", "validate", "dump"}) {
    const KinRun run = Kin({command, "-"}, bvh);
    EXPECT_EQ(3, run.exitCode) << command;
    EXPECT_EQ(
        "kin: standard input: not a KIN file (it looks like BVH): to make "
        "one, save it as a file and run kin export FILE\n",
        run_kin::KinOwnLines(run.err));
    EXPECT_EQ("", run.out);
  }
  const KinRun exported = Kin({"export", "wave.bvh", "-o", "-"});
  ASSERT_EQ(0, exported.exitCode) << exported.err;
  run_kin::Streams kin;
  kin.input = dir.Write("piped.kin", exported.out);
  const KinRun info = Kin({"info", "-"}, kin);
  EXPECT_EQ(0, info.exitCode) << info.err;
  EXPECT_EQ(0u, info.out.find("standard input\n  name:       \"wave\"\n"))
      << info.out;
}

}  // namespace
}  // namespace kin::host
