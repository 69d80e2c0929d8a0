// Putting a file in place whole: through links, keeping the mode and owner
// of the file it replaces, and leaving nothing behind when it fails.
#include "base/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/file_limit.h"
#include "tests/support/temp_dir.h"

namespace kin {
namespace {

namespace fs = std::filesystem;
using test_files::ReadAll;
using test_files::TempDir;

// The two ways a file is put in place: a temporary file written by the
// caller and committed, and `ReplaceFile` with the bytes.
struct Writer {
  const char* name;
  std::function<Status(const std::string& output, const std::string& text)>
      write;
};

const std::vector<Writer>& Writers() {
  static const std::vector<Writer> writers = {
      {"TemporaryFile",
       [](const std::string& output, const std::string& text) {
         Result<TemporaryFile> temporary = TemporaryFile::CreateBeside(output);
         if (!temporary.ok()) return Status(temporary.error());
         std::ofstream(temporary.value().path()) << text;
         return temporary.value().Commit();
       }},
      {"ReplaceFile",
       [](const std::string& output, const std::string& text) {
         return ReplaceFile(output, text);
       }},
  };
  return writers;
}

fs::perms Mode(const std::string& path) {
  return fs::status(path).permissions() & fs::perms::mask;
}

// Every entry under `directory`, relative to it, sorted.
std::vector<std::string> Everything(const fs::path& directory) {
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    left.push_back(entry.path().lexically_relative(directory).string());
  }
  std::sort(left.begin(), left.end());
  return left;
}

TEST(ReplaceFile, WritesThroughLinksAndKeepsTheMode) {
  for (const Writer& writer : Writers()) {
    SCOPED_TRACE(writer.name);
    TempDir dir;
    fs::create_directory(dir / "real");

    // A replaced file keeps its mode, read-only included.
    dir.Write("plain.kin", "old");
    fs::permissions(dir / "plain.kin", fs::perms::owner_read |
                                           fs::perms::owner_write |
                                           fs::perms::group_read);
    ASSERT_TRUE(writer.write(dir / "plain.kin", "new").ok());
    EXPECT_EQ("new", ReadAll(dir / "plain.kin"));
    EXPECT_EQ(
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
        Mode(dir / "plain.kin"));
    fs::permissions(dir / "plain.kin", fs::perms::owner_read);
    ASSERT_TRUE(writer.write(dir / "plain.kin", "newer").ok());
    EXPECT_EQ("newer", ReadAll(dir / "plain.kin"));
    EXPECT_EQ(fs::perms::owner_read, Mode(dir / "plain.kin"));

    // Links are written through, relative ones from the link's own folder,
    // and a chain of them to the end, even to a file not there yet.
    dir.Write("real/target.kin", "old");
    fs::permissions(dir / "real/target.kin",
                    fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("real/target.kin", dir / "link.kin");
    fs::create_symlink(dir / "link.kin", dir / "link2.kin");
    fs::create_symlink("new.kin", dir / "real/dangling.kin");
    ASSERT_TRUE(writer.write(dir / "link2.kin", "through").ok());
    ASSERT_TRUE(writer.write(dir / "real/dangling.kin", "created").ok());
    EXPECT_TRUE(fs::is_symlink(dir / "link.kin"));
    EXPECT_TRUE(fs::is_symlink(dir / "link2.kin"));
    EXPECT_TRUE(fs::is_symlink(dir / "real/dangling.kin"));
    EXPECT_EQ("through", ReadAll(dir / "real/target.kin"));
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write,
              Mode(dir / "real/target.kin"));
    EXPECT_EQ("created", ReadAll(dir / "real/new.kin"));

    // Links in a loop: an I/O error naming the output, nothing written.
    fs::create_symlink("loop-b.kin", dir / "loop-a.kin");
    fs::create_symlink("loop-a.kin", dir / "loop-b.kin");
    const Status loop = writer.write(dir / "loop-a.kin", "never");
    fs::remove(dir / "loop-a.kin");
    fs::remove(dir / "loop-b.kin");
    ASSERT_FALSE(loop.ok());
    EXPECT_EQ(ErrorKind::kIo, loop.error().kind);
    EXPECT_EQ(
        "cannot write '" + dir / "loop-a.kin" + "': " + std::strerror(ELOOP),
        loop.error().message);

    EXPECT_EQ((std::vector<std::string>{"link.kin", "link2.kin", "plain.kin",
                                        "real", "real/dangling.kin",
                                        "real/new.kin", "real/target.kin"}),
              Everything(dir.path()));
  }
}

TEST(ReplaceFile, KeepsTheOwnerOfTheFileItReplaces) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  for (const Writer& writer : Writers()) {
    SCOPED_TRACE(writer.name);
    TempDir dir;
    const std::string output = dir.Write("owned.kin", "old");
    ASSERT_EQ(0, chown(output.c_str(), 4321, 4322));
    ASSERT_TRUE(writer.write(output, "new").ok());
    struct stat status;
    ASSERT_EQ(0, stat(output.c_str(), &status));
    EXPECT_EQ(4321u, status.st_uid);
    EXPECT_EQ(4322u, status.st_gid);
    EXPECT_EQ("new", ReadAll(output));
    // A new file is the writer's.
    ASSERT_TRUE(writer.write(dir / "fresh.kin", "new").ok());
    ASSERT_EQ(0, stat((dir / "fresh.kin").c_str(), &status));
    EXPECT_EQ(geteuid(), status.st_uid);
  }
}

// A write that fails (the file may not grow past 1000 bytes, as on a full
// disk) and a rename that fails (the output is a folder): an I/O error
// with the system's reason, the older file untouched, no temporary file.
TEST(ReplaceFile, LeavesNothingBehindWhenItFails) {
  TempDir dir;
  const std::string older = dir.Write("walk.kin", "older");
  fs::create_directory(dir / "folder.kin");
  struct Case {
    std::string output;
    size_t bytes;
    int reason;
  };
  for (const Case& c :
       {Case{older, 5000, EFBIG}, Case{dir / "folder.kin", 10, EISDIR}}) {
    SCOPED_TRACE(c.output);
    const std::string expected =
        "cannot write '" + c.output + "': " + std::strerror(c.reason);
    const int status = test_files::RunWithFileLimit(1000, [&] {
      const Status written = ReplaceFile(c.output, std::string(c.bytes, 'x'));
      if (written.ok()) return 1;
      if (written.error().kind != ErrorKind::kIo) return 2;
      return written.error().message == expected ? 0 : 3;
    });
    EXPECT_EQ(0, status) << "1: written, 2: not I/O, 3: not '" << expected
                         << "'";
    EXPECT_EQ("older", ReadAll(older));
    EXPECT_EQ((std::vector<std::string>{"folder.kin", "walk.kin"}),
              Everything(dir.path()));
  }
}

}  // namespace
}  // namespace kin
