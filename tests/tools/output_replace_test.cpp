// Every command that writes a file (`kin export`, `kin convert`, `kin
// view`) puts it in place whole: a file it replaces keeps its mode and its
// owner, and a write that fails leaves the older file as it was and no
// temporary file beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_kin.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tool_fixtures.h"

namespace {

namespace fs = std::filesystem;
using run_kin::KinRun;

const std::string kExample = std::string(KIN_EXAMPLES_DIR) + "/wave.bvh";

// A command that writes the file `output` (in out/), and how it fails when
// that file cannot grow past 1000 bytes.
struct Command {
  const char* name;
  std::vector<std::string> args;  // without -o
  std::string output;
  int failedExitCode;
  std::string failedBecause;
};

class OutputReplace : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string kin = tool_test::ExportToKin(kExample, dir_);
    ASSERT_FALSE(kin.empty());
    fs::create_directory(dir_ / "out");
    // The plug-in writes the KIN file, and says only that it could not.
    commands_.push_back({"export",
                         {"export", kExample},
                         "wave.kin",
                         4,
                         "(ExportAnim returned 16)"});
#if defined(KIN_TEST_CONVERT)
    commands_.push_back(
        {"convert", {"convert", kin}, "wave.glb", 2, std::strerror(EFBIG)});
#endif
#if defined(KIN_TEST_VIEW)
    commands_.push_back(
        {"view", {"view", kin}, "wave.html", 2, std::strerror(EFBIG)});
#endif
  }

  // Runs `command` with -o out/OUTPUT, its files limited to `fileSizeLimit`
  // bytes when that is above 0.
  KinRun Run(const Command& command, long fileSizeLimit = 0) {
    std::vector<std::string> args = command.args;
    args.insert(args.end(), {"-o", dir_ / ("out/" + command.output)});
    return run_kin::RunKin(args, dir_.path(), dir_.path(), fileSizeLimit);
  }

  // An older file at out/OUTPUT, with mode 0640 and (as root) another owner.
  std::string OlderFile(const Command& command) {
    const std::string path = dir_.Write("out/" + command.output, "older");
    EXPECT_EQ(0, chmod(path.c_str(), 0640));
    if (geteuid() == 0) {
      EXPECT_EQ(0, chown(path.c_str(), 4321, 4322));
    }
    return path;
  }

  test_files::TempDir dir_;
  std::vector<Command> commands_;
};

TEST_F(OutputReplace, AReplacedFileKeepsItsModeAndOwner) {
  for (const Command& command : commands_) {
    SCOPED_TRACE(command.name);
    const std::string path = OlderFile(command);
    const KinRun run = Run(command);
    ASSERT_EQ(0, run.exitCode) << run.err;
    const std::string written = test_files::ReadAll(path);
    EXPECT_GT(written.size(), 1000u);
    struct stat status;
    ASSERT_EQ(0, stat(path.c_str(), &status));
    EXPECT_EQ(0640u, status.st_mode & 07777);
    if (geteuid() == 0) {
      EXPECT_EQ(4321u, status.st_uid);
      EXPECT_EQ(4322u, status.st_gid);
    }
    EXPECT_EQ(std::vector<std::string>{command.output},
              test_files::SortedNames(dir_ / "out"));
    fs::remove(path);
  }
}

// Every output is larger than 1000 bytes, so each write fails as on a full
// disk.
TEST_F(OutputReplace, AFailedWriteLeavesTheOlderFileAndNoTemporaryFile) {
  for (const Command& command : commands_) {
    SCOPED_TRACE(command.name);
    const std::string path = OlderFile(command);
    const KinRun run = Run(command, 1000);
    EXPECT_EQ(command.failedExitCode, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.err.find(command.failedBecause))
        << run.err;
    EXPECT_EQ("older", test_files::ReadAll(path));
    EXPECT_EQ(std::vector<std::string>{command.output},
              test_files::SortedNames(dir_ / "out"));
    fs::remove(path);
  }
}

}  // namespace
