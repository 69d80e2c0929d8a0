#include "host/run/scratch_directories.h"

#include <gtest/gtest.h>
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

// Outputs in one directory share a private directory beside them; one in
// another directory, or reached through a link into another, gets its own,
// beside its final target; all go away with everything in them.
TEST(ScratchDirectoriesTest, OneDirectoryPerOutputDirectory) {
  TempDir dir;
  fs::create_directory(dir / "a");
  fs::create_directory(dir / "b");
  ASSERT_EQ(
      0, symlink((dir / "b/real.kin").c_str(), (dir / "a/link.kin").c_str()));
  std::string first, second;
  {
    ScratchDirectories scratch;
    Result<TemporaryDirectory*> walk = scratch.For(dir / "a/walk.kin");
    Result<TemporaryDirectory*> run = scratch.For(dir / "a/./run.kin");
    Result<TemporaryDirectory*> linked = scratch.For(dir / "a/link.kin");
    ASSERT_TRUE(walk.ok()) << walk.error().message;
    ASSERT_TRUE(run.ok()) << run.error().message;
    ASSERT_TRUE(linked.ok()) << linked.error().message;
    EXPECT_EQ(walk.value(), run.value());
    EXPECT_NE(walk.value(), linked.value());
    first = walk.value()->path();
    second = linked.value()->path();
    EXPECT_EQ(fs::path(dir / "a"), fs::path(first).parent_path());
    EXPECT_EQ(fs::path(dir / "b"), fs::path(second).parent_path());
    EXPECT_EQ(fs::perms::owner_all,
              fs::status(first).permissions() & fs::perms::all);
    test_files::WriteAll(first + "/0-0", "kept until the end");
  }
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
  EXPECT_EQ(std::vector<std::string>{"link.kin"},
            test_files::SortedNames(dir / "a"));
  EXPECT_TRUE(test_files::SortedNames(dir / "b").empty());
}

TEST(ScratchDirectoriesTest, ForFailsWhereNoDirectoryCanBeMade) {
  TempDir dir;
  ScratchDirectories scratch;
  const Result<TemporaryDirectory*> made =
      scratch.For(dir / "missing/walk.kin");
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(ErrorKind::kIo, made.error().kind);
  EXPECT_NE(std::string::npos, made.error().message.find("walk.kin"))
      << made.error().message;
}

// An input's files go, in order up to the first missing one past `from`;
// those of other inputs stay.
TEST(ScratchDirectoriesTest, RemoveFilesTakesOnlyThatInputsFiles) {
  TempDir dir;
  ScratchDirectories scratch;
  Result<TemporaryDirectory*> made = scratch.For(dir / "walk.kin");
  ASSERT_TRUE(made.ok()) << made.error().message;
  const std::string path = made.value()->path();
  struct Case {
    std::vector<std::string> files;
    size_t index;
    size_t from;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {{"3-0", "3-1", "3-2", "4-0", "13-0"}, 3, 0, {"13-0", "4-0"}},
      // The first two were committed (renamed away) before the third failed.
      {{"3-2", "3-3", "4-0"}, 3, 2, {"4-0"}},
      // A job that left nothing.
      {{"30-0", "4-0"}, 3, 0, {"30-0", "4-0"}},
  };
  for (const Case& c : cases) {
    for (const std::string& name : c.files) {
      test_files::WriteAll(path + "/" + name, "x");
    }
    ScratchDirectories::RemoveFiles(*made.value(), c.index, c.from);
    EXPECT_EQ(c.left, test_files::SortedNames(path))
        << "input " << c.index << " from " << c.from;
    for (const auto& entry : fs::directory_iterator(path)) {
      fs::remove(entry.path());
    }
  }
}

}  // namespace
}  // namespace kin::host
