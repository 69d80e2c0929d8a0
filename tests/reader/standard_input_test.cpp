// "-" as the file of `kin info`, `kin dump` and `kin validate`: the KIN
// file piped into standard input reads as the same file named on the
// command line, apart from its name; and standard input as a spool
// (tools/standard_streams.h): a file with no name, within a size limit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/reader/sample_files.h"
#include "tests/support/run_kin.h"
#include "tests/support/temp_dir.h"
#include "tools/standard_streams.h"

namespace {

namespace L = kin_test::layout;
using run_kin::KinRun;

// `text` with every `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from,
                     const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

class StandardInput : public ::testing::Test {
 protected:
  KinRun Kin(const std::vector<std::string>& args,
             const std::string& input = "") {
    run_kin::Streams streams;
    streams.input = input;
    const KinRun run =
        run_kin::RunKinWith(args, streams, dir_.path(), dir_.path());
    EXPECT_NE(run.exitCode, -1) << "kin did not exit normally";
    return run;
  }

  test_files::TempDir dir_;
};

// Each command over a valid file, an invalid one and one cut short: the
// same lines, exit code and problem offsets from "-" as from the name,
// the name aside ("standard input" in text, "-" as JSON's "file").
TEST_F(StandardInput, ReadsAsTheNamedFileDoes) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"good.kin", kin_test::WalkFile()},
      {"bad.kin", kin_test::Patched(kin_test::WalkFile(), L::kFrame1Offset,
                                    kin_bytes::I32(5))},
      {"short.kin", kin_test::WalkFile().substr(0, L::kFrame1 + 20)}};
  const std::vector<std::vector<std::string>> commands = {
      {"info"},     {"info", "--json"},
      {"validate"}, {"validate", "--json"},
      {"dump"},     {"dump", "--json", "--frames", "1"}};
  for (const auto& [name, bytes] : files) {
    const std::string path = dir_.Write(name, bytes);
    for (const std::vector<std::string>& command : commands) {
      std::vector<std::string> named = command;
      named.push_back(name);
      std::vector<std::string> piped = command;
      piped.push_back("-");
      SCOPED_TRACE(::testing::PrintToString(piped) + " < " + name);
      const KinRun fromName = Kin(named);
      const KinRun fromInput = Kin(piped, path);
      const bool json = command.size() > 1 && command[1] == "--json";
      EXPECT_EQ(fromInput.exitCode, fromName.exitCode) << fromInput.err;
      EXPECT_EQ(fromInput.out,
                json ? Replaced(fromName.out, "\"" + name + "\"", "\"-\"")
                     : Replaced(fromName.out, name, "standard input"));
      EXPECT_EQ(
          run_kin::KinOwnLines(fromInput.err),
          Replaced(run_kin::KinOwnLines(fromName.err), name, "standard input"));
      EXPECT_NE(fromName.out, "");
    }
  }
}

// "-" among named files is read in its place; twice is refused, since
// standard input can be read once.
TEST_F(StandardInput, MixesWithNamedFilesOnce) {
  const std::string good = dir_.Write("good.kin", kin_test::WalkFile());
  const KinRun mixed = Kin({"validate", "good.kin", "-", "good.kin"}, good);
  EXPECT_EQ(mixed.exitCode, 0) << mixed.err;
  EXPECT_EQ(mixed.out,
            "good.kin: valid\nstandard input: valid\ngood.kin: valid\n");
  for (const char* command : {"info", "validate"}) {
    const KinRun twice = Kin({command, "-", "good.kin", "-"}, good);
    EXPECT_EQ(twice.exitCode, 1) << command;
    EXPECT_EQ(twice.out, "");
    EXPECT_EQ(run_kin::KinOwnLines(twice.err),
              "kin: '-' (standard input) is given 2 times: it can be read "
              "once\n");
  }
}

// Nothing piped in, and a standard input that cannot be read: one line
// naming standard input, exit 2, for every command.
TEST_F(StandardInput, EmptyOrUnreadableInputIsAnIoError) {
  for (const char* command : {"info", "validate", "dump"}) {
    SCOPED_TRACE(command);
    const KinRun empty = Kin({command, "-"});  // from /dev/null
    EXPECT_EQ(empty.exitCode, 2);
    EXPECT_EQ(run_kin::KinOwnLines(empty.err),
              "kin: standard input: empty: nothing was piped in\n");
    EXPECT_EQ(empty.out, "");
    // A directory opens, but reading it fails.
    const KinRun unreadable = Kin({command, "-"}, dir_.path().string());
    EXPECT_EQ(unreadable.exitCode, 2);
    EXPECT_EQ(run_kin::KinOwnLines(unreadable.err)
                  .rfind("kin: standard input: cannot read: ", 0),
              0u)
        << unreadable.err;
  }
}

// The spool itself: every byte, in a file no name leads to, positioned at
// its start; a stream past the limit is refused with the limit named.
TEST(StandardInputSpool, HoldsEveryByteInAFileWithoutAName) {
  std::string bytes;
  for (int i = 0; i < 200000; ++i) bytes.push_back(static_cast<char>(i * 7));
  test_files::TempDir dir;
  const std::string source = dir.Write("stream", bytes);
  for (const uint64_t limit : {uint64_t{200000}, uint64_t{199999}}) {
    SCOPED_TRACE(limit);
    const int fd = open(source.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    kin::Result<kin::OpenedFile> spooled =
        kin::tools::SpoolToTemporaryFile(fd, limit, "the stream");
    close(fd);
    if (limit < bytes.size()) {
      ASSERT_FALSE(spooled);
      EXPECT_EQ(spooled.error().kind, kin::ErrorKind::kIo);
      EXPECT_EQ(spooled.error().message.rfind(
                    "the stream: longer than 199999 bytes", 0),
                0u)
          << spooled.error().message;
      continue;
    }
    ASSERT_TRUE(spooled) << spooled.error().message;
    EXPECT_EQ(spooled.value().size, bytes.size());
    struct stat status {};
    ASSERT_EQ(fstat(spooled.value().fd, &status), 0);
    EXPECT_EQ(status.st_nlink, 0u) << "the spool has a name";
    std::string back(bytes.size() + 1, '\0');
    size_t got = 0;
    for (ssize_t n;
         (n = read(spooled.value().fd, &back[got], back.size() - got)) > 0;) {
      got += static_cast<size_t>(n);
    }
    back.resize(got);
    EXPECT_TRUE(back == bytes);
    close(spooled.value().fd);
  }
}

TEST(StandardInputSpool, NamesATemporaryDirectoryItCannotUse) {
  test_files::TempDir dir;
  const std::string source = dir.Write("stream", "VOXR");
  const char* before = getenv("TMPDIR");
  const std::string saved = before != nullptr ? before : "";
  const std::string missing = dir / "missing";
  setenv("TMPDIR", missing.c_str(), 1);
  const int fd = open(source.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  kin::Result<kin::OpenedFile> spooled =
      kin::tools::SpoolToTemporaryFile(fd, 100, "the stream");
  close(fd);
  if (before != nullptr) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  ASSERT_FALSE(spooled);
  EXPECT_EQ(
      spooled.error().message.rfind(
          "the stream: cannot make a temporary file in '" + missing + "'", 0),
      0u)
      << spooled.error().message;
}

}  // namespace
