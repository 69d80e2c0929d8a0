// The `kin` command run as a user runs it: exit codes, what goes to stdout
// and stderr, and the shape of its JSON.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/reader/sample_files.h"
#include "tests/support/run_kin.h"
#include "tests/support/temp_dir.h"

namespace {

using nlohmann::json;
namespace L = kin_test::layout;

using run_kin::KinRun;

// Gives each test its own temporary directory holding one valid file and one file broken in a
// single field. Every run of kin starts in that directory, so the tests pass bare names such as
// "good.kin".
class KinCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    good_ = dir_.Write("good.kin", kin_test::WalkFile());
    // bad.kin is the walk file with the second frame's offset field overwritten with 5. The
    // expected texts further down all follow from this one patch: FRAME_OFFSET_MISMATCH at offset
    // 220 on FRAM[1], found 5, expected 1.
    bad_ = dir_.Write("bad.kin",
                      kin_test::Patched(kin_test::WalkFile(), L::kFrame1Offset,
                                        kin_bytes::I32(5)));
  }

  // Runs kin with `args` in the test's directory. With `outputLimit` > 0,
  // stdout may hold at most that many bytes (writes past it fail).
  KinRun Kin(const std::vector<std::string>& args, long outputLimit = 0) {
    const KinRun run =
        run_kin::RunKin(args, dir_.path(), dir_.path(), outputLimit);
    // A failed expectation here does not stop the test, so the caller's own checks still run and
    // can print what kin wrote.
    EXPECT_NE(run.exitCode, -1) << "kin did not exit normally";
    return run;
  }

  // dir_ is built before SetUp writes into it. good_ and bad_ keep what Write returned, but the
  // tests name the files directly by their bare names.
  test_files::TempDir dir_;
  std::string good_;
  std::string bad_;
};

// Exit code 1 is kept for mistakes on the command line: no command, an unknown command, a command
// with no file, an unknown flag, a reversed range, an unreadable range, and a bone name the file
// does not have. None of these may print anything on stdout.
TEST_F(KinCommand, UsageErrorsExitWithOne) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"info"},
      {"validate", "--nope", "good.kin"},
      {"dump", "good.kin", "--frames", "5:2"},
      {"dump", "good.kin", "--frames", "x"},
      {"dump", "good.kin", "--bones", "nosuch"},
  };
  for (const auto& args : cases) {
    // Adds the printed argument list to every failure inside the loop, so a failing case can be
    // told apart from the others.
    SCOPED_TRACE(::testing::PrintToString(args));
    const KinRun run = Kin(args);
    EXPECT_EQ(run.exitCode, 1);
    // rfind with a start of 0 only looks for a match at the very beginning, so the result is 0
    // exactly when err begins with "kin: ".
    EXPECT_EQ(run.err.rfind("kin: ", 0), 0u) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

// Help exits with 0 and goes to stdout. Its text must hold the word "Example" and also the
// command's own invocation, such as "kin dump".
TEST_F(KinCommand, EachCommandHasHelpWithAnExample) {
  for (const char* command : {"info", "dump", "validate"}) {
    const KinRun run = Kin({command, "--help"});
    EXPECT_EQ(run.exitCode, 0) << command;
    EXPECT_NE(run.out.find("Example"), std::string::npos) << command << ":\n"
                                                          << run.out;
    EXPECT_NE(run.out.find(std::string("kin ") + command), std::string::npos)
        << run.out;
  }
}

// A folder where a file belongs says what to give instead, whatever the
// command and however the folder is spelt.
TEST_F(KinCommand, FolderGivenForAFileNamesTheFilesInIt) {
  // Both spellings of the folder, with and without a trailing slash, must give exit 2 and the same
  // hint, for each of the three commands.
  std::filesystem::create_directory(dir_.path() / "anims");
  for (const char* command : {"info", "dump", "validate"}) {
    for (const char* folder : {"anims", "anims/"}) {
      SCOPED_TRACE(std::string(command) + " " + folder);
      const KinRun run = Kin({command, folder});
      EXPECT_EQ(run.exitCode, 2);
      EXPECT_NE(run.err.find("name the files in it, such as 'anims/*.kin'"),
                std::string::npos)
          << run.err;
    }
  }
}

// Over several files the exit code is the worst outcome, not the last one. 0 means all files are
// valid, 3 means a file was read but is invalid, and 2 means a file could not be opened. A 2 wins
// over a 3 in either order, so both "bad, missing" and "missing, bad" give 2. "." is a directory
// and also gives 2.
TEST_F(KinCommand, ExitCodesCombineOverFiles) {
  struct Case {
    std::vector<std::string> args;
    int exit;
  };
  const std::vector<Case> cases = {
      {{"info", "good.kin"}, 0},
      {{"info", "good.kin", "bad.kin"}, 3},
      {{"info", "bad.kin", "missing.kin", "good.kin"}, 2},
      {{"info", "."}, 2},
      {{"validate", "good.kin", "good.kin"}, 0},
      {{"validate", "good.kin", "bad.kin"}, 3},
      {{"validate", "missing.kin"}, 2},
      {{"validate", "bad.kin", "missing.kin"}, 2},
      {{"validate", "missing.kin", "bad.kin"}, 2},
      {{"info", "missing.kin", "bad.kin"}, 2},
      {{"dump", "good.kin"}, 0},
      {{"dump", "bad.kin"}, 3},
      {{"dump", "missing.kin"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const KinRun run = Kin(c.args);
    EXPECT_EQ(run.exitCode, c.exit) << run.err;
    // A clean run writes nothing at all to stderr.
    if (c.exit == 0) {
      EXPECT_EQ(run.err, "");
    }
    // When the exit code is 2, the message must name the missing file, or say "not a regular file"
    // for the "." case.
    if (c.exit == 2) {
      EXPECT_TRUE(run.err.find("missing.kin") != std::string::npos ||
                  run.err.find("not a regular file") != std::string::npos)
          << run.err;
    }
    // Every error line starts the same way.
    std::istringstream lines(run.err);
    // Checks every line on stderr, not just the first, so each file's message carries the prefix
    // on its own.
    for (std::string line; std::getline(lines, line);) {
      EXPECT_EQ(line.rfind("kin: ", 0), 0u) << line;
    }
  }
}

// Each path that is not a regular file must give exit 2 and exactly one line on stderr. This must
// hold for every command, in both text and JSON form.
TEST_F(KinCommand, RefusesWhatIsNotARegularFileWithoutWaiting) {
  // A pipe nobody writes to would block an open; a device such as
  // /dev/zero would never end. Both are refused before a byte is read.
  ASSERT_EQ(0, mkfifo(dir_.File("fifo.kin").c_str(), 0600));
  std::vector<std::string> paths = {"fifo.kin", "."};
  // /dev/zero is only tried where this system lets the test read it.
  if (access("/dev/zero", R_OK) == 0) paths.push_back("/dev/zero");
  for (const std::string& path : paths) {
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"info"},
                                               {"validate"},
                                               {"dump"},
                                               {"dump", "--json"},
                                               {"info", "--json"}}) {
      std::vector<std::string> args = command;
      args.push_back(path);
      SCOPED_TRACE(::testing::PrintToString(args));
      // Calls RunKin directly with a 30-second limit. A kin that blocked on the pipe, or read
      // /dev/zero forever, then ends as a timeout instead of hanging the suite.
      const KinRun run =
          run_kin::RunKin(args, dir_.path().string(), dir_.path().string(), 0,
                          std::chrono::seconds(30));
      ASSERT_FALSE(run.timedOut);
      EXPECT_EQ(run.exitCode, 2) << run.err;
      EXPECT_EQ(run.err.rfind("kin: " + path +
                                  ": cannot open: not a regular "
                                  "file",
                              0),
                0u)
          << run.err;
      // Exactly one newline means one error line per refused path, with nothing after it.
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
  }
  // The other files of the run are still read.
  const KinRun run = Kin({"info", "fifo.kin", "good.kin"});
  // The fifo still forces exit 2, but good.kin after it is read and its summary printed.
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.out.find("status:     valid"), std::string::npos) << run.out;
}

// The whole text is compared exactly: the file name, then indented labels padded to one column.
// The size 280 is the walk file's length in bytes.
TEST_F(KinCommand, InfoShowsTheSummary) {
  const KinRun run = Kin({"info", "good.kin"});
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out,
            "good.kin\n"
            "  name:       \"walk\"\n"
            "  frames:     2\n"
            "  bones:      2\n"
            "  events:     1\n"
            "  value A:    0x11223344\n"
            "  value B:    0xcafef00d\n"
            "  file size:  280 bytes\n"
            "  status:     valid\n");
}

TEST_F(KinCommand, ValidateListsProblemsOnePerLine) {
  const KinRun run = Kin({"validate", "good.kin", "bad.kin"});
  EXPECT_EQ(run.exitCode, 3);
  // Each file gets its status line. Each problem follows its file on a line of its own: code,
  // severity, offset, chunk path, message, and found and expected values.
  EXPECT_EQ(run.out,
            "good.kin: valid\n"
            "bad.kin: invalid, 1 error, 0 warnings\n"
            "FRAME_OFFSET_MISMATCH error 220 FRAM[1]: the frame offset is not "
            "the chunk's "
            "place among the FRAM chunks (found 5, expected 1)\n");
}

// The JSON is an array with one object per file, in the order the files were given. found and
// expected are strings even when they hold numbers.
TEST_F(KinCommand, ValidateJsonFollowsTheValidatorReportShape) {
  const KinRun run = Kin({"validate", "--json", "good.kin", "bad.kin"});
  EXPECT_EQ(run.exitCode, 3);
  const json report = json::parse(run.out);
  ASSERT_TRUE(report.is_array());
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(report[0]["file"], "good.kin");
  EXPECT_EQ(report[0]["valid"], true);
  EXPECT_EQ(report[0]["issues"]["numErrors"], 0);
  EXPECT_EQ(report[1]["valid"], false);
  const json& issues = report[1]["issues"];
  EXPECT_EQ(issues["numErrors"], 1);
  EXPECT_EQ(issues["numWarnings"], 0);
  EXPECT_EQ(issues["truncated"], false);
  ASSERT_EQ(issues["messages"].size(), 1u);
  const json& message = issues["messages"][0];
  EXPECT_EQ(message["code"], "FRAME_OFFSET_MISMATCH");
  EXPECT_EQ(message["severity"], "error");
  EXPECT_EQ(message["offset"], 220);
  EXPECT_EQ(message["path"], "FRAM[1]");
  EXPECT_EQ(message["found"], "5");
  EXPECT_EQ(message["expected"], "1");
}

// info --json gives an array even for a single file. valueA and valueB are hex strings, while
// fileSize is a plain number.
TEST_F(KinCommand, InfoJsonCarriesTheSameFields) {
  const KinRun run = Kin({"info", "--json", "good.kin"});
  ASSERT_EQ(run.exitCode, 0);
  const json info = json::parse(run.out);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0]["name"], "walk");
  EXPECT_EQ(info[0]["frameCount"], 2);
  EXPECT_EQ(info[0]["boneCount"], 2);
  EXPECT_EQ(info[0]["eventCount"], 1);
  EXPECT_EQ(info[0]["valueA"], "0x11223344");
  EXPECT_EQ(info[0]["valueB"], "0xcafef00d");
  EXPECT_EQ(info[0]["fileSize"], 280);
  EXPECT_EQ(info[0]["valid"], true);
}

// Reals keep their bit patterns and names that are not UTF-8 survive, in
// the text dump and in the JSON one.
TEST_F(KinCommand, DumpIsLosslessForOddValuesAndNames) {
  using namespace kin_bytes;
  Record record;
  // The seven reals fill the record in order: three for position, then four for rotation. The
  // patterns are a NaN with a payload, negative infinity, negative zero, the smallest subnormal,
  // 0.1, infinity and -1, as the expected text below shows.
  const uint32_t patterns[7] = {0x7fc00001, 0xff800000, 0x80000000, 0x00000001,
                                0x3dcccccd, 0x7f800000, 0xbf800000};
  std::memcpy(record.bits, patterns, sizeof patterns);
  // The name holds a 0xff byte and a double quote. The event name holds two bytes that are not
  // valid UTF-8.
  const std::string name = "bad\xff\"name";
  dir_.Write("odd.kin", File({Info(name, 1, 0, 0), Events({{0, 1, "\xc3\x28"}}),
                              Skeleton({name, {}}), Frame(0, {record})}));

  const KinRun text = Kin({"dump", "odd.kin"});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  // In the text dump the name stays quoted, with the 0xff byte shown as \xff and the quote escaped
  // by a backslash.
  EXPECT_NE(text.out.find("\"bad\\xff\\\"name\""), std::string::npos)
      << text.out;
  // Each real is printed so that its bits can be recovered: the NaN with its payload, the sign of
  // zero, and enough digits to round-trip a float (0.1 prints as 0.100000001).
  EXPECT_NE(
      text.out.find(
          "position (nan(0x7fc00001), -inf, -0)  rotation (1.40129846e-45, "
          "0.100000001, inf, -1)"),
      std::string::npos)
      << text.out;

  const KinRun run = Kin({"dump", "--json", "odd.kin"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const json dump = json::parse(run.out);
  // JSON carries the raw name bytes in hex, so bytes that a JSON string could not hold are kept.
  EXPECT_EQ(dump["nameHex"], "626164ff226e616d65");
  EXPECT_EQ(dump["events"][0]["nameHex"], "c328");
  EXPECT_EQ(dump["bones"][0]["parent"], -1);
  ASSERT_EQ(dump["frames"].size(), 1u);
  const json& reals = dump["frames"][0]["records"][0];
  // NaN and the infinities have no JSON number form, so they become strings. Every real also
  // carries its bit pattern.
  EXPECT_EQ(reals["position"][0]["value"], "NaN");
  EXPECT_EQ(reals["position"][0]["bits"], "0x7fc00001");
  EXPECT_EQ(reals["position"][1]["value"], "-Infinity");
  EXPECT_EQ(reals["rotation"][2]["value"], "Infinity");
  // Index 0 to 2 reads position and 3 to 6 reads rotation. Wherever the value is a JSON number,
  // turning it back into a float must give the same bits, which covers -0 and the subnormal.
  for (int i = 0; i < 7; ++i) {
    const json& real = i < 3 ? reals["position"][i] : reals["rotation"][i - 3];
    char bits[16];
    std::snprintf(bits, sizeof bits, "0x%08x", patterns[i]);
    EXPECT_EQ(real["bits"], bits);
    if (real["value"].is_number()) {
      const float value = real["value"].get<float>();
      uint32_t back;
      std::memcpy(&back, &value, 4);
      EXPECT_EQ(back, patterns[i]) << "value " << i;
    }
  }
  // This file's oddities count only as warnings, so the dump still reports it valid.
  EXPECT_EQ(dump["valid"], true);
  EXPECT_GT(dump["issues"]["numWarnings"], 0);
}

// "1:1" selects frame 1 alone and "--bones arm" keeps only the arm's records. The bone tree is
// still printed in full, which is why "    [1] \"arm\"" must appear.
TEST_F(KinCommand, DumpSelectsFramesAndBones) {
  const KinRun run =
      Kin({"dump", "good.kin", "--frames", "1:1", "--bones", "arm"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.find("frame 0"), std::string::npos) << run.out;
  EXPECT_NE(
      run.out.find(
          "frame 1 (offset 1)\n  [1] \"arm\"  position (10.5, 11.5, 12.5)"),
      std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("[0] \"root\"  position"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("    [1] \"arm\"\n"), std::string::npos)
      << "bone tree:\n"
      << run.out;

  // "1:" has an open end, so it runs from frame 1 to the last frame. The walk file has two frames,
  // so only index 1 remains, with records for both bones because no bones were picked.
  const KinRun json_run = Kin({"dump", "--json", "good.kin", "--frames", "1:"});
  ASSERT_EQ(json_run.exitCode, 0);
  const json dump = json::parse(json_run.out);
  ASSERT_EQ(dump["frames"].size(), 1u);
  EXPECT_EQ(dump["frames"][0]["index"], 1);
  EXPECT_EQ(dump["frames"][0]["records"].size(), 2u);
}

TEST_F(KinCommand, DumpNamesEveryRecordWhenTheNamesOutgrowMemory) {
  // 12,000 bones with 100-byte names: more than the dump keeps in memory,
  // so the names are read back from a temporary file for every frame.
  using namespace kin_bytes;
  constexpr int kBones = 12000;
  // Each name is padded with 'x' to exactly 100 bytes. For example, bone 7 gives "bone-7-"
  // followed by 93 x's.
  const auto name = [](int bone) {
    std::string text = "bone-" + std::to_string(bone) + "-";
    return text + std::string(100 - text.size(), 'x');
  };
  BoneNode root{name(0), {}};
  std::vector<Record> records;
  for (int bone = 0; bone < kBones; ++bone) {
    // Every bone other than 0 is a direct child of the root, so the tree is one level deep.
    if (bone > 0) root.children.push_back({name(bone), {}});
    records.push_back(kin_test::RecordFrom(static_cast<float>(bone)));
  }
  dir_.Write("many.kin",
             File({Info("many", 2, 0, 0), Events({}), Skeleton(root),
                   Frame(0, records), Frame(1, records)}));

  const KinRun run = Kin({"dump", "--json", "many.kin"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const json dump = json::parse(run.out);
  ASSERT_EQ(dump["bones"].size(), static_cast<size_t>(kBones));
  ASSERT_EQ(dump["frames"].size(), 2u);
  for (const json& frame : dump["frames"]) {
    ASSERT_EQ(frame["records"].size(), static_cast<size_t>(kBones));
    for (int bone : {0, 1, 5000, kBones - 1}) {
      const json& record = frame["records"][bone];
      EXPECT_EQ(record["bone"], bone);
      EXPECT_EQ(record["name"], name(bone));
      // The record made for bone n starts its position with n, so a record matched to the wrong
      // bone would show here.
      EXPECT_EQ(record["position"][0]["value"], bone);
    }
  }

  // Bones picked by name, late in the tree, in both frames.
  const KinRun picked =
      Kin({"dump", "many.kin", "--bones", name(kBones - 1) + "," + name(7)});
  ASSERT_EQ(picked.exitCode, 0) << picked.err;
  for (int frame : {0, 1}) {
    const std::string head = "frame " + std::to_string(frame) + " (offset " +
                             std::to_string(frame) + ")\n  [7] \"" + name(7) +
                             "\"  position (7, 8, 9)";
    EXPECT_NE(picked.out.find(head), std::string::npos) << frame;
  }
  // The tree prints each of the 12,000 bones with a bracketed index, and two records are printed
  // in each of two frames, giving 12,000 + 4. The names contain no '['.
  EXPECT_EQ(std::count(picked.out.begin(), picked.out.end(), '['),
            kBones + 2 * 2)
      << "the bone tree, then two records in each frame";
}

// Runs each command twice. stdout, stderr and the exit code must match byte for byte, including
// for the invalid file.
TEST_F(KinCommand, OutputIsDeterministic) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"dump", "--json", "bad.kin"},
           {"validate", "bad.kin", "good.kin"},
           {"info", "bad.kin"}}) {
    const KinRun first = Kin(args);
    const KinRun second = Kin(args);
    EXPECT_EQ(first.out, second.out);
    EXPECT_EQ(first.err, second.err);
    EXPECT_EQ(first.exitCode, second.exitCode);
  }
}

// stdout is capped at 64 bytes, fewer than the dump needs. The failed write must give exit 2 and a
// "cannot write" message, not a silent success.
TEST_F(KinCommand, FailedOutputIsAnIoError) {
  const KinRun run = Kin({"dump", "good.kin"}, 64);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("cannot write"), std::string::npos) << run.err;
}

}  // namespace
