// The `kin export` command line: exit codes, one error line per failure
// naming the file, no output on failure, and the example export.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "host/job/export_settings.h"
#include "kin_parse.h"
#include "manifest_runs.h"
#include "test_support.h"
#include "tests/support/run_kin.h"

namespace kin::host {
namespace {

namespace fs = std::filesystem;
using run_kin::RunKin;
using testing::TempDir;

// The example every test here runs: the expectations below rely on it holding one unnamed
// animation of 30 frames, 0 to 29, at 30 fps, with 9 bones whose first is Hips.
const std::string kExample = std::string(KIN_EXAMPLES_DIR) + "/wave.bvh";

// Each test gets a fresh TempDir, so files written by one test never reach another, and the scans
// for files left behind see only what that test made.
class CliTest : public ::testing::Test {
 protected:
  // Passes the test's folder as both folders RunKin takes. Relative names in args therefore land
  // in it: "-o w.kin" is read back as dir / "w.kin".
  run_kin::KinRun Kin(std::vector<std::string> args) {
    return RunKin(args, dir.path(), dir.path());
  }
  TempDir dir;
};

// With no -o, the output takes the input's stem plus ".kin" and goes into the folder the command
// runs in.
TEST_F(CliTest, ExportsTheExampleIntoTheCurrentDirectory) {
  const run_kin::KinRun run = Kin({"export", kExample});
  ASSERT_EQ(0, run.exitCode) << run.err;
  EXPECT_EQ("", run.err);  // stderr is a file: no progress line
  // The summary names the output, its counts and the axes it assumed, since BVH states none.
  EXPECT_NE(std::string::npos,
            run.out.find("-> wave.kin (9 bones, 30 frames at 30 fps; +Y "
                         "up (assumed), right-handed, unit unknown)"));
  EXPECT_NE(std::string::npos, run.out.find("1 of 1 file exported"));
  kin_parse::KinFile file;
  std::string error;
  // The written file is parsed, not just checked for existence, so a wrong frame count or bone
  // order fails here.
  ASSERT_TRUE(kin_parse::ParseFile(dir / "wave.kin", &file, &error)) << error;
  EXPECT_EQ("wave", file.name);  // BVH names no animation: the file's stem
  EXPECT_EQ(30, file.frameCount);
  ASSERT_EQ(9u, file.bones.size());
  EXPECT_EQ("Hips", file.bones[0].name);
  EXPECT_EQ("RightHand", file.bones[7].name);
  // The root's position at frame 0, as the file's first motion line has it.
  EXPECT_NEAR(90, file.frames[0].records[0][1], 1e-4);
}

// A directory named with a trailing '/' is made when missing, with its
// parents; a dry run makes nothing, and a name without the '/' stays a
// file name.
TEST_F(CliTest, AnOutputDirectoryWithItsSlashIsMade) {
  // A dry run still exits 0 but must not make the folder it would write to.
  ASSERT_EQ(0,
            Kin({"export", kExample, "--dry-run", "-o", "planned/"}).exitCode);
  EXPECT_FALSE(fs::exists(dir / "planned"));
  // Both "made" and "made/deeper" are missing; the trailing '/' has them both made.
  const run_kin::KinRun run = Kin({"export", kExample, "-o", "made/deeper/"});
  ASSERT_EQ(0, run.exitCode) << run.err;
  kin_parse::KinFile file;
  std::string error;
  EXPECT_TRUE(kin_parse::ParseFile(dir / "made/deeper/wave.kin", &file, &error))
      << error;
  // No folder called "plain" exists, and without the '/' the name is taken as the output file
  // itself.
  ASSERT_EQ(0, Kin({"export", kExample, "-o", "plain"}).exitCode);
  EXPECT_TRUE(fs::is_regular_file(dir / "plain"));
}

TEST_F(CliTest, OptionsReachTheFile) {
  // The event's value is a hex string in JSON, read as 9, and its frame 4 sits inside the range
  // given below.
  dir.Write("events.json", R"([{"frame": 4, "name": "json", "value": "0x9"}])");
  const run_kin::KinRun run =
      Kin({"export",    kExample,     "-o",        "w.kin",
           "--range",   "2:11",       "--name",    "hello",
           "--event",   "3:cli:5",    "--events",  "events.json",
           "--value-a", "0xdeadbeef", "--value-b", "17",
           "--fps",     "15",         "--space",   "model",
           "-j",        "1"});
  ASSERT_EQ(0, run.exitCode) << run.err;
  kin_parse::KinFile file;
  std::string error;
  ASSERT_TRUE(kin_parse::ParseFile(dir / "w.kin", &file, &error)) << error;
  EXPECT_EQ("hello", file.name);
  // --range is inclusive at both ends: 2:11 gives 11 - 2 + 1 = 10 frames.
  EXPECT_EQ(10, file.frameCount);
  // 0xdeadbeef fits in 32 bits; the error cases below refuse 0x1FFFFFFFF, which does not.
  EXPECT_EQ(0xDEADBEEFu, file.valueA);
  EXPECT_EQ(17u, file.valueB);
  ASSERT_EQ(2u, file.events.size());
  // Event frames become offsets from the range's start: the --event at frame 3 becomes 3 - 2 = 1,
  // and the JSON event at frame 4 becomes 2, so the command-line one comes first.
  EXPECT_EQ(1, file.events[0].offset);
  EXPECT_EQ("cli", file.events[0].name);
  EXPECT_EQ(5u, file.events[0].value);
  EXPECT_EQ(2, file.events[1].offset);
  EXPECT_EQ(9u, file.events[1].value);
}

// The exit codes these cases hold: 1 for the command line and manifests, 2 for files that cannot
// be opened or written, 3 for contents that cannot be used, 4 for plug-ins that fail.
TEST_F(CliTest, ErrorsGiveTheirCodeAndOneLineNamingTheCause) {
  // Starts like BVH but cannot be parsed: exit 3, not 2, since it opens fine.
  dir.Write("garbage.bvh", "HIERARCHY\nROOT {{{{ nonsense");
  // An event with a frame and nothing else is refused as invalid input.
  dir.Write("bad.json", "[{\"frame\": 1}]");
  dir.Write("notes.dat", "not an animation at all");
  dir.Write("bad-manifest.json",
            "{\"jobs\": [],\n \"defaults\": {\"fsp\": 1}}");
  fs::create_directory(dir / "outdir");
  // A pipe nobody writes to must not make the command wait.
  ASSERT_EQ(0, mkfifo((dir / "fifo.bvh").c_str(), 0600));
  // 16 << 20 is 16,777,216 bytes; one byte more is refused for its size alone, whatever its
  // contents, with exit 3.
  fs::resize_file(dir.Write("huge.json", "[]"), (16 << 20) + 1);
  // The expected exit code, and text that must appear in stderr. An empty why is found in any
  // output, so that case checks the code alone.
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* why;
  } cases[] = {
      {{}, 1, ""},
      {{"export"}, 1, "inputs"},
      {{"export", kExample, "--bogus"}, 1, "--bogus"},
      {{"export", kExample, "--range", "9"}, 1, "--range"},
      {{"export", kExample, "--range", "9:3"}, 1, "ends before it starts"},
      {{"export", kExample, "--value-a", "0x1FFFFFFFF"}, 1, "--value-a"},
      {{"export", kExample, "--value-b", "-1"}, 1, "--value-b"},
      {{"export", kExample, "--event", "x:y"}, 1, "--event"},
      {{"export", kExample, "--fps", "0"}, 1, "--fps"},
      {{"export", kExample, "--space", "world"}, 1, "--space"},
      {{"export", kExample, "-j", "0"}, 1, "-j"},
      {{"export", kExample, kExample, "-o", "one.kin"}, 1, "2 inputs"},
      {{"export", kExample, "--clip", "a=0:5", "--range", "0:3"},
       1,
       "--clip: give --clip or --range, not both"},
      {{"export", kExample, "--clip", "=0:5"}, 1, "--clip: '=0:5' is not a"},
      {{"export", kExample, "--animation", "*", "--name", "n"},
       1,
       "--name: --animation '*' may give several outputs"},
      {{"export", kExample, "--animation", "*", "-o", "one.kin"},
       1,
       "may give several outputs: give a directory"},
      {{"export", kExample, "--clip", "late=20:30"},
       1,
       "--clip 'late=20:30': the animation (unnamed) has frames 0 to 29"},
      {{"export", kExample, "--range", "20:30"},
       1,
       "--range 20:30: the animation (unnamed) has frames 0 to 29"},
      {{"export", "--config", "bad-manifest.json", "-q"},
       1,
       "kin: bad-manifest.json:2: fsp: no such setting"},
      {{"export", "--config", "missing.json", "-q"},
       2,
       "missing.json: cannot open"},
      {{"export", "missing.bvh"}, 2, "missing.bvh: cannot open"},
      // I/O wins over invalid input, whatever the order of the inputs.
      {{"export", "garbage.bvh", "missing.bvh"}, 2, "missing.bvh"},
      {{"export", "missing.bvh", "garbage.bvh"}, 2, "garbage.bvh"},
      {{"export", kExample, "--events", "missing.json"}, 2, "missing.json"},
      {{"export", kExample, "-o", "no/such/dir/x.kin"},
       2,
       "cannot write 'no/such/dir/x.kin': the folder 'no/such/dir' does not "
       "exist: make it, or give -o 'no/such/dir/' to have it made"},
      {{"export", kExample, "-o", "notes.dat/"},
       2,
       "cannot make the output directory 'notes.dat/'"},
      {{"export", "fifo.bvh"}, 2, "fifo.bvh: cannot open: not a regular"},
      {{"export", kExample, "--events", "fifo.bvh"}, 2, "not a regular"},
      {{"export", kExample, "--events", "huge.json"}, 3, "larger than"},
      {{"export", "garbage.bvh"}, 3, "garbage.bvh: cannot import"},
      {{"export", "notes.dat"}, 3, "notes.dat: cannot import"},
      {{"export", kExample, "--animation", "jump"}, 3, "no animation 'jump'"},
      {{"export", kExample, "--animation", "1"},
       3,
       "no animation '1': the file has 1 animation: 0 (unnamed)"},
      {{"export", kExample, "--events", "bad.json"}, 3, "bad.json"},
      {{"export", kExample, "--plugin", "nothing.so"}, 4, "nothing.so"},
      {{"export", kExample, "--plugin", KIN_FAKE_WRONG_TYPE_PATH},
       4,
       "expected 1"},
      {{"export", kExample, "--plugin", KIN_FAKE_REFUSES_PATH},
       4,
       "ExportAnim returned 16"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += arg + " ";
    SCOPED_TRACE(line);
    const run_kin::KinRun run = Kin(c.args);
    EXPECT_EQ(c.code, run.exitCode) << run.err;
    // This is a substring search, so a why can be the full message or just the option it names.
    EXPECT_NE(std::string::npos, run.err.find(c.why)) << run.err;
    // Only I/O and later failures are counted by line. Usage errors may print more lines, such as
    // a usage hint.
    if (c.code >= 2) {
      // One line per failed input; the summary goes to stdout.
      const std::string own = run_kin::KinOwnLines(run.err);
      // The only three-argument cases that get here give two bad inputs, one missing and one
      // garbage. Each gets its own line, and the exit code is the I/O one.
      EXPECT_EQ(c.args.size() == 3 && c.args[2] != kExample ? 2 : 1,
                std::count(own.begin(), own.end(), '\n'))
          << run.err;
    }
    // Every error line starts the same way.
    std::istringstream lines(run_kin::KinOwnLines(run.err));
    // Every line kin writes itself must open with "kin: ", whatever the failure.
    for (std::string line; std::getline(lines, line);) {
      EXPECT_EQ(0u, line.find("kin: ")) << line;
    }
    // No case may leave a .kin output or a name starting with a dot. The fixtures written above
    // pass, since they have neither.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(entry.path().extension() != ".kin" && name.front() != '.')
          << "left behind: " << name;
    }
  }
}

// An exception kin does not expect, reaching its own code (thrown here by a
// stand-in plug-in), is a bug in kin: exit 5, not a bad file's 3, with an
// error naming each input it met and, once at the end of the run, the
// request to report it.
TEST_F(CliTest, AnInternalErrorExitsFiveAndAsksForABugReport) {
  // A second input, so the plug-in's throw is met twice and the bug request can be checked to
  // appear once.
  const std::string copy =
      dir.Write("copy.bvh", kin_parse::ReadBytes(kExample));
  const run_kin::KinRun run = Kin({"export", kExample, copy, "-o", "out/",
                                   "--plugin", KIN_FAKE_THROWS_PATH});
  EXPECT_EQ(5, run.exitCode) << run.err;
  const std::string bug =
      "kin: this is a bug in kin, not a fault of its input: please report it "
      "as a bug in kin, with the command you ran and, if you can, its input "
      "files\n";
  const std::string own = run_kin::KinOwnLines(run.err);
  // Each input gets its own internal-error line, with the exception's text after the input's path.
  for (const std::string& input : {kExample, copy}) {
    EXPECT_NE(std::string::npos,
              own.find("kin: " + input +
                       ": internal error: a stand-in plug-in threw this\n"))
        << own;
  }
  // The request must be the very last thing kin writes.
  ASSERT_GE(own.size(), bug.size());
  EXPECT_EQ(bug, own.substr(own.size() - bug.size())) << own;
  // The first and last match being at the same place means the request appears exactly once, not
  // once per input.
  EXPECT_EQ(own.find(bug), own.rfind(bug)) << own;
  // Neither input may leave an output after the throw.
  EXPECT_FALSE(fs::exists(dir / "out/wave.kin"));
  EXPECT_FALSE(fs::exists(dir / "out/copy.kin"));
}

// A source file given to a KIN command, and a KIN file given to export:
// one line saying which command the file wants, exit 3, nothing written.
TEST_F(CliTest, EachCommandSaysWhichCommandAFileOfTheOtherKindWants) {
  const std::string source =
      dir.Write("dance.bvh", kin_parse::ReadBytes(kExample));
  // The same bytes under a name that says nothing: told apart by content.
  const std::string unnamed =
      dir.Write("dance.data", kin_parse::ReadBytes(kExample));
  // Four commands that read KIN files, each given the BVH, plus "info" on the copy whose extension
  // says nothing.
  const std::vector<std::vector<std::string>> kinCommands = {
      {"info", source},
      {"validate", source},
      {"dump", source},
      {"convert", source, "-o", "dance.glb"},
      {"info", unnamed}};
  for (const auto& args : kinCommands) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const run_kin::KinRun run = Kin(args);
    EXPECT_EQ(3, run.exitCode);
    // This compares the whole output, so the hint must be the only line.
    EXPECT_EQ("kin: " + args[1] +
                  ": not a KIN file (it looks like BVH): to make one, run "
                  "kin export " +
                  args[1] + "\n",
              run_kin::KinOwnLines(run.err));
    // convert must refuse before writing its -o target.
    EXPECT_FALSE(fs::exists(dir / "dance.glb"));
  }
  // Makes a real KIN file, so export can be shown refusing one.
  ASSERT_EQ(0, Kin({"export", source, "-o", "dance.kin"}).exitCode);
  const run_kin::KinRun again = Kin({"export", "dance.kin", "-o", "x.kin"});
  EXPECT_EQ(3, again.exitCode);
  EXPECT_NE(std::string::npos,
            again.err.find("this is a KIN file: kin export makes KIN files "
                           "from animation files"))
      << again.err;
  // The refused export writes nothing.
  EXPECT_FALSE(fs::exists(dir / "x.kin"));
  // A KIN file is still a KIN file to the KIN commands.
  EXPECT_EQ(0, Kin({"info", "dance.kin"}).exitCode);
}

// What the module leaves out, and outputs far larger than their input, are
// said before anything is written.
TEST_F(CliTest, EventsLeftOutAndHugeOutputsAreSaid) {
  // Frame 3 is inside 0:29; frames 200 and -1 fall outside it. The warning comes even on a dry
  // run, since it is said before writing.
  const run_kin::KinRun events =
      Kin({"export", kExample, "--event", "3:in", "--event", "200:out",
           "--event", "-1:early", "--dry-run"});
  ASSERT_EQ(0, events.exitCode) << events.err;
  // Only the two left-out events are named, here in the order they were given.
  EXPECT_EQ("kin: " + kExample +
                ": warning: animation 0: 2 events are outside frames 0:29 "
                "and not written ('out' at frame 200, 'early' at frame -1)\n",
            run_kin::KinOwnLines(events.err));

  // 64 MiB and more, twenty times the input and more: 9 bones of 28 bytes
  // a frame at 300,000 fps from a file of 7,882 bytes. Its 29 frames of
  // 0.0333333 s end 0.03 of a frame before frame 290,000: frames 0 to
  // 289,999.
  const run_kin::KinRun large =
      Kin({"export", kExample, "--fps", "300000", "--dry-run"});
  ASSERT_EQ(0, large.exitCode) << large.err;
  // Only the start of the warning is checked, up to the comma; the rest of the line is left free.
  EXPECT_NE(std::string::npos,
            run_kin::KinOwnLines(large.err).find(
                ": warning: animation 0: the output has 74.1 MiB "
                "(290000 frames at 300000 fps), "))
      << large.err;
  // The same file at its own rate raises neither warning.
  const run_kin::KinRun usual = Kin({"export", kExample, "--dry-run"});
  EXPECT_EQ("", run_kin::KinOwnLines(usual.err));
}

// A wrong option, --axes value, bone or manifest key is answered with the
// nearest right one; a name right but for case is taken, with a warning,
// and writes what the right name writes.
TEST_F(CliTest, WrongNamesAreAnsweredWithTheNearestAndCaseIsForgiven) {
  // The copy makes messages name "wave.bvh" as given, not the example's full path.
  dir.Write("wave.bvh", kin_parse::ReadBytes(kExample));
  // "fsp" is on the manifest's third line, which the expected error must name.
  dir.Write("typo.json",
            "{\"jobs\": [\n {\"input\": \"wave.bvh\",\n"
            "  \"fsp\": 60}]}");
  // A misspelt top-level key gets its own message, describing a manifest's shape.
  dir.Write("job.json", "{\"job\": [{\"input\": \"wave.bvh\"}]}");
  // Each case holds kin's whole error output, so any extra line fails it.
  const struct {
    std::vector<std::string> args;
    std::string line;  // kin's whole error output
  } refused[] = {
      {{"export", "wave.bvh", "--fsp", "60"},
       "kin: export: no option '--fsp'; did you mean '--fps'?\n"},
      {{"export", "wave.bvh", "--axis", "unity"},
       "kin: export: no option '--axis'; did you mean '--axes'?\n"},
      {{"exprot", "wave.bvh"},
       "kin: no command 'exprot'; did you mean 'export'?\n"},
      {{"export", "wave.bvh", "--axes", "unty"},
       "kin: --axes: 'unty' is not a target; did you mean 'unity'? Expected "
       "'gltf', 'blender', 'unity' or 'unreal'\n"},
      {{"export", "wave.bvh", "--axes", "maya"},
       "kin: --axes: 'maya' is not a target: expected 'gltf', 'blender', "
       "'unity' or 'unreal'\n"},
      {{"export", "--config", "typo.json"},
       "kin: typo.json:3: fsp: no such setting; did you mean 'fps'? The keys "
       "are the long names of kin export's options (kin export "
       "--config-reference lists them)\n"},
      {{"export", "--config", "job.json"},
       "kin: job.json:1: job: not a key of a manifest; did you mean 'jobs'? "
       "It has \"defaults\", \"jobs\" and \"//\" comments; a manifest is "
       "{\"defaults\": {...}, \"jobs\": [{...}, ...]}\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args.back());
    const run_kin::KinRun run = Kin(c.args);
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ(c.line, run_kin::KinOwnLines(run.err));
  }
  // A bone typed wrong: the job fails, naming the nearest bone.
  const run_kin::KinRun root = Kin({"export", "wave.bvh", "--root", "hip"});
  EXPECT_EQ(1, root.exitCode);
  // Only the start is fixed; the list of the skeleton's bones follows it.
  EXPECT_EQ(0u, run_kin::KinOwnLines(root.err).find(
                    "kin: wave.bvh: --root: no bone is named 'hip'; did "
                    "you mean 'Hips'? The skeleton has "))
      << root.err;
  // The failed job writes no output.
  EXPECT_FALSE(fs::exists(dir / "wave.kin"));

  // Right but for case: the same file as the right name, and a warning.
  dir.Write("case.json",
            "{\"Jobs\": [{\"input\": \"wave.bvh\", \"FPS\": 60, "
            "\"output\": \"manifest.kin\"}]}");
  // A right command, one that differs only in case, and the exact warnings the second must print.
  // "Unity" for --axes is taken with none.
  const struct {
    std::vector<std::string> right;
    std::vector<std::string> alike;
    std::vector<std::string> warnings;
  } forgiven[] = {
      {{"export", "wave.bvh", "--source-up", "y", "--axes", "unity", "-o",
        "right.kin"},
       {"export", "wave.bvh", "--source-up", "y", "--axes", "Unity", "-o",
        "alike.kin"},
       {}},
      {{"export", "wave.bvh", "--root", "Chest", "-o", "right.kin"},
       {"export", "wave.bvh", "--root", "CHEST", "-o", "alike.kin"},
       {"kin: wave.bvh: warning: --root 'CHEST' taken as 'Chest', which "
        "differs in case alone"}},
      {{"export", "wave.bvh", "--exclude", "Left*", "-o", "right.kin"},
       {"export", "wave.bvh", "--exclude", "left*", "-o", "alike.kin"},
       {"kin: wave.bvh: warning: --exclude 'left*' matches no bone as "
        "written; taken without regard to case"}},
      {{"export", "wave.bvh", "--fps", "60", "-o", "right.kin"},
       {"export", "--config", "case.json"},
       {"kin: case.json:1: warning: key 'Jobs' read as 'jobs'",
        "kin: case.json:1: warning: key 'FPS' read as 'fps'"}},
  };
  for (const auto& c : forgiven) {
    SCOPED_TRACE(c.alike[2] + " " + c.alike.back());
    // Outputs from the case before are removed, so a stale file cannot pass the comparison.
    fs::remove(dir / "right.kin");
    fs::remove(dir / "alike.kin");
    fs::remove(dir / "manifest.kin");
    ASSERT_EQ(0, Kin(c.right).exitCode);
    const run_kin::KinRun alike = Kin(c.alike);
    ASSERT_EQ(0, alike.exitCode) << alike.err;
    std::string warnings;
    for (const std::string& line : c.warnings) warnings += line + "\n";
    EXPECT_EQ(warnings, run_kin::KinOwnLines(alike.err));
    // The manifest case writes to the name its job gives, the others to alike.kin.
    const std::string written =
        fs::exists(dir / "alike.kin") ? "alike.kin" : "manifest.kin";
    // Taking a name that differs only in case must write the same bytes as the right name.
    EXPECT_EQ(kin_parse::ReadBytes(dir / "right.kin"),
              kin_parse::ReadBytes(dir / written));
  }
}

TEST_F(CliTest, FailedWritesLeaveNoOutput) {
  // Files may not pass 4 KiB: the module's writes fail part-way.
  const run_kin::KinRun run = RunKin({"export", kExample, "-o", "big.kin"},
                                     dir.path(), dir.path(), 4096);
  // The limit passed to RunKin makes the module's writes fail part-way: exit 4, with the output
  // named.
  EXPECT_EQ(4, run.exitCode) << run.err;
  EXPECT_NE(std::string::npos, run.err.find("big.kin"));
  // Any entry at all fails the test: neither a part-written big.kin nor any other file may remain.
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    ADD_FAILURE() << "left behind: " << entry.path();
  }
}

TEST_F(CliTest, AnOutputLinkIsWrittenThroughAndTheReplacedFileKeepsItsMode) {
  fs::create_directory(dir / "real");
  const std::string target = dir.Write("real/wave.kin", "older");
  // A mode other than the usual one, so keeping it is shown rather than happening by chance.
  ASSERT_EQ(0, chmod(target.c_str(), 0640));
  // The link's target is relative, resolved from the link's own folder.
  fs::create_symlink("real/wave.kin", dir / "link.kin");
  const run_kin::KinRun run = Kin({"export", kExample, "-o", "link.kin"});
  ASSERT_EQ(0, run.exitCode) << run.err;
  // The link must still be a link, not replaced by a regular file.
  EXPECT_TRUE(fs::is_symlink(dir / "link.kin"));
  kin_parse::KinFile file;
  std::string error;
  // The new contents are read through the target's path, proving the write went through the link.
  ASSERT_TRUE(kin_parse::ParseFile(target, &file, &error)) << error;
  EXPECT_EQ(30, file.frameCount);
  struct stat status;
  ASSERT_EQ(0, stat(target.c_str(), &status));
  // The mask 07777 drops the file-type bits, so only the permission bits are compared.
  EXPECT_EQ(0640u, status.st_mode & 07777);
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    left.push_back(entry.path().lexically_relative(dir.path()).string());
  }
  std::sort(left.begin(), left.end());
  // Nothing else may be left beside the link and its target.
  EXPECT_EQ((std::vector<std::string>{"link.kin", "real", "real/wave.kin"}),
            left);
}

TEST_F(CliTest, ListShowsAnimationsWithoutExporting) {
  const run_kin::KinRun run = Kin({"export", "--list", kExample});
  ASSERT_EQ(0, run.exitCode) << run.err;
  // --list prints the animations' index, name and channel count, and writes no file.
  EXPECT_NE(std::string::npos, run.out.find("1 animation"));
  EXPECT_NE(std::string::npos, run.out.find("0  (unnamed)"));
  EXPECT_NE(std::string::npos, run.out.find("9 channels"));
  EXPECT_FALSE(fs::exists(dir / "wave.kin"));
}

TEST_F(CliTest, QuietPrintsNothingOnSuccess) {
  // "." is an existing folder without a trailing '/', and the output goes inside it as wave.kin.
  const run_kin::KinRun run = Kin({"export", "-q", kExample, "-o", "."});
  ASSERT_EQ(0, run.exitCode) << run.err;
  EXPECT_EQ("", run.out);
  EXPECT_EQ("", run.err);
  EXPECT_TRUE(fs::exists(dir / "wave.kin"));
}

// Every key of a manifest is an option of the command line, and the
// reverse, from the one list of declarations: only --config and
// --config-reference are the command line's alone, and the inputs are
// its arguments without a name.
TEST_F(CliTest, EveryManifestKeyHasItsCommandLineTwinAndTheReverse) {
  const run_kin::KinRun help = Kin({"export", "--help"});
  ASSERT_EQ(0, help.exitCode) << help.err;
  std::set<std::string> options, positionals;
  std::istringstream lines(help.out);
  bool inPositionals = false;
  // Matches an option line: two spaces, an optional short form such as "-j,", then the long name,
  // whose dashes are dropped from the match.
  const std::regex option(R"(^  (?:-\w,)?--([a-z][a-z-]*)\b.*)");
  // Arguments are shown in capitals ("INPUT..."), under their own heading.
  const std::regex positional(R"(^  ([A-Z][A-Z-]*)(?:\.\.\.)? .*)");
  for (std::string line; std::getline(lines, line);) {
    // The Arguments heading starts the section of unnamed arguments. A blank line or the Options
    // heading ends it.
    if (line.rfind("Arguments:", 0) == 0) inPositionals = true;
    if (line.empty() || line.rfind("Options:", 0) == 0) inPositionals = false;
    std::smatch match;
    if (std::regex_match(line, match, option)) options.insert(match[1]);
    if (inPositionals && std::regex_match(line, match, positional)) {
      std::string name = match[1];
      // Lowercased so "INPUT" compares with the setting named "input".
      for (char& c : name) c = static_cast<char>(std::tolower(c));
      positionals.insert(name);
    }
  }
  const run_kin::KinRun reference = Kin({"export", "--config-reference"});
  ASSERT_EQ(0, reference.exitCode) << reference.err;
  std::set<std::string> keys;
  // --config-reference prints a manifest in JSON. Its "defaults" lists every manifest key, plus
  // "//" comment keys, which are skipped.
  const nlohmann::json manifest = nlohmann::json::parse(reference.out);
  for (const auto& [key, value] : manifest["defaults"].items()) {
    if (key.rfind("//", 0) != 0) keys.insert(key);
  }

  std::set<std::string> declared, commandLineOnly, manifestKeys;
  // The one list of declarations both sides should come from.
  for (const ExportSetting& setting : ExportSettings()) {
    declared.insert(setting.name);
    if (setting.Has(kCommandLineOnly)) commandLineOnly.insert(setting.name);
    if (!setting.Has(kCommandLineOnly)) manifestKeys.insert(setting.name);
  }
  EXPECT_EQ(std::set<std::string>{"input"}, positionals);
  // --help is not a declared setting, so it is left out of the comparison.
  options.erase("help");
  std::set<std::string> onCommandLine = options;
  onCommandLine.insert(positionals.begin(), positionals.end());
  EXPECT_EQ(declared, onCommandLine);
  EXPECT_EQ(manifestKeys, keys);
  // A setting for one side only is a decision: it is listed here.
  EXPECT_EQ((std::set<std::string>{"config", "config-reference"}),
            commandLineOnly);
  // These loops repeat the set checks one name at a time, so a failure names the key or option
  // that has no twin.
  for (const std::string& key : keys) {
    EXPECT_TRUE(options.count(key) == 1 || positionals.count(key) == 1) << key;
  }
  for (const std::string& name : onCommandLine) {
    EXPECT_TRUE(keys.count(name) == 1 || commandLineOnly.count(name) == 1)
        << name;
  }
}

TEST_F(CliTest, AManifestWritesWhatTheSameCommandLinesWrite) {
  dir.Write("events.json", R"([{"frame": 4, "name": "json", "value": "0x9"}])");
  dir.Write("copy.bvh", kin_parse::ReadBytes(kExample));
  // Four jobs: each map is one job's settings keyed by long option name, with lists for options
  // given more than once. The last job has two inputs.
  manifest_runs::ExpectManifestWritesWhatCommandLinesWrite(
      dir, {{{"input", kExample},
             {"fps", 15},
             {"range", "2:11"},
             {"name", "hello"},
             {"event", {"3:cli:5"}},
             {"events", "events.json"},
             {"value-a", "0xdeadbeef"},
             {"value-b", 17},
             {"space", "model"}},
            {{"input", kExample},
             {"animation", "*"},
             {"axes", "unreal"},
             {"source-up", "y"},
             {"source-units", "cm"},
             {"units", "m"},
             {"in-place", true},
             {"exclude", {"Left*", "Head"}}},
            {{"input", kExample},
             {"clip", {"raise=0:14", "wave=10:29"}},
             {"root", "Chest"},
             {"source-up", "y"},
             {"up", "z"},
             {"scale", 0.5}},
            {{"input", {kExample, "copy.bvh"}},
             {"source-up", "z"},
             {"handedness", "left"},
             {"animation", 0}}});
}

TEST_F(CliTest, TheCommandLineWinsOverAManifestAndADryRunSaysSo) {
  // The job's fps 10 overrides the defaults' 30, and the command line's --fps 12 overrides both;
  // the job's value is on the manifest's second line.
  dir.Write("m.json", R"({"defaults": {"fps": 30},
    "jobs": [{"input": ")" +
                          kExample + R"(", "fps": 10}]})");
  const run_kin::KinRun run =
      Kin({"export", "--config", "m.json", "--fps", "12", "--dry-run"});
  ASSERT_EQ(0, run.exitCode) << run.err;
  // The animation spans 29 / 30 = 0.9667 s. At 12 fps, frame 11 falls at 0.9167 s and frame 12
  // would pass the end, so 0.05 s remains unsampled.
  EXPECT_EQ(
      "kin export: m.json:2: fps 10 gives way to the command line's --fps 12 "
      "(job "
      "1)\n" +
          kExample + " --fps 12\n" +
          "  -> wave.kin: animation (unnamed), frames 0:11 at 12 "
          "fps, name 'wave', 9 bones; +Y up (assumed), right-handed, unit "
          "unknown; the last 0.05 s after frame 11 are not sampled\n"
          "kin export: dry run: 1 of 1 file would be exported; nothing "
          "was written\n",
      run.out);
  EXPECT_EQ("", run.err);
}

TEST_F(CliTest, ADryRunOfAManifestPrintsItsOutputsAndWritesNothing) {
  // The output folder exists beforehand, so the final listing can expect it and nothing in it.
  fs::create_directory(dir / "out");
  dir.Write("m.json", R"({"defaults": {"output": "out/"},
    "jobs": [{"input": ")" +
                          kExample + R"(", "clip": ["a=0:9", "b=10:29"]},
             {"input": ")" +
                          kExample + R"(", "fps": 10}]})");
  const run_kin::KinRun run =
      Kin({"export", "--config", "m.json", "--dry-run"});
  ASSERT_EQ(0, run.exitCode) << run.err;
  // The clips' names become suffixes of the outputs and their animation names. At 10 fps, frame 9
  // falls at 0.9 s, leaving 0.9667 - 0.9 = 0.0667 s unsampled. Two jobs with three outputs in all.
  EXPECT_EQ(
      kExample + " --output out/ --clip a=0:9 --clip b=10:29\n" +
          "  -> out/wave_a.kin: animation (unnamed), frames 0:9 at 30 "
          "fps, name 'a', 9 bones; +Y up (assumed), right-handed, unit "
          "unknown\n"
          "  -> out/wave_b.kin: animation (unnamed), frames 10:29 at 30 "
          "fps, name 'b', 9 bones; +Y up (assumed), right-handed, unit "
          "unknown\n" +
          kExample + " --output out/ --fps 10\n" +
          "  -> out/wave.kin: animation (unnamed), frames 0:9 at 10 "
          "fps, name 'wave', 9 bones; +Y up (assumed), right-handed, unit "
          "unknown; the last 0.0667 s after frame 9 are not sampled\n"
          "kin export: dry run: 2 of 2 files would be exported (3 "
          "outputs); nothing was written\n",
      run.out);
  EXPECT_EQ("", run.err);
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    left.push_back(entry.path().lexically_relative(dir.path()).string());
  }
  std::sort(left.begin(), left.end());
  // Only the manifest and the empty folder may remain after the dry run.
  EXPECT_EQ((std::vector<std::string>{"m.json", "out"}), left);
}

}  // namespace
}  // namespace kin::host
