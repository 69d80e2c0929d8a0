#include "host/run/parent_warmup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kin::host {
namespace {

namespace fs = std::filesystem;
using test_files::TempDir;

// The parent's warm-up writes into a run's private directory: it leaves
// that directory as it found it, the files already there untouched, and
// makes nothing where the directory is missing.
TEST(ParentWarmupTest, LeavesTheDirectoryAsItWas) {
  TempDir dir;
  test_files::WriteAll(dir / "0-0", "an earlier input's file");
  BindFileStreamCalls(dir.path());
  EXPECT_EQ(std::vector<std::string>{"0-0"},
            test_files::SortedNames(dir.path()));
  EXPECT_EQ("an earlier input's file", test_files::ReadAll(dir / "0-0"));

  BindFileStreamCalls(dir / "missing");
  EXPECT_FALSE(fs::exists(dir / "missing"));
  EXPECT_EQ(std::vector<std::string>{"0-0"},
            test_files::SortedNames(dir.path()));
}

// Under a limit on the size of files the warm-up writes nothing, so that
// the run itself never meets SIGXFSZ (left at its default here, which ends
// the process) however low the limit is.
TEST(ParentWarmupTest, WritesNothingUnderAFileSizeLimit) {
  TempDir dir;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const rlimit small = {100, 100};
    signal(SIGXFSZ, SIG_DFL);
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(2);
    BindFileStreamCalls(dir.path());
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "status " << status;
  EXPECT_TRUE(test_files::SortedNames(dir.path()).empty());
}

}  // namespace
}  // namespace kin::host
