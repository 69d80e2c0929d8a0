// `kin convert IN -o -` and `kin view IN -o -`: standard output carries
// the bytes of the file the command writes, and nothing else; the notes
// and the result line go to stderr; a write that fails (a full disk, a
// closed pipe) is an error with a message, never a silent death. And
// `kin convert -` and `kin view -`: a KIN file on standard input writes
// what the same file named on the command line does.
#include <gtest/gtest.h>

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

class StandardOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tool_test::ExportToKin(kExample, dir_).empty());
  }

  KinRun Kin(const std::vector<std::string>& args,
             const run_kin::Streams& streams = {}, long fileSizeLimit = 0) {
    const KinRun run = run_kin::RunKinWith(args, streams, dir_.path(),
                                           dir_.path(), fileSizeLimit);
    EXPECT_NE(run.exitCode, -1)
        << "kin did not exit normally: signal " << run.signal;
    return run;
  }

  // Runs `command` once with `-o file` and once with `-o -`, and expects
  // the same bytes, the result line on stderr naming standard output.
  void ExpectSameBytes(std::vector<std::string> command,
                       const std::string& file,
                       const std::vector<std::string>& extra = {}) {
    SCOPED_TRACE(::testing::PrintToString(command) + " -o " + file);
    std::vector<std::string> toFile = command;
    toFile.insert(toFile.end(), {"-o", file});
    toFile.insert(toFile.end(), extra.begin(), extra.end());
    const KinRun written = Kin(toFile);
    ASSERT_EQ(written.exitCode, 0) << written.err;
    command.insert(command.end(), {"-o", "-"});
    command.insert(command.end(), extra.begin(), extra.end());
    const KinRun piped = Kin(command);
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    const std::string expected = test_files::ReadAll(dir_ / file);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(piped.out == expected)
        << piped.out.size() << " bytes on stdout, " << expected.size() << " in "
        << file;
    std::string line = written.out;
    ASSERT_NE(line.find(file), std::string::npos) << line;
    line.replace(line.find(file), file.size(), "standard output");
    EXPECT_EQ(run_kin::KinOwnLines(piped.err),
              run_kin::KinOwnLines(written.err) + line);
  }

  test_files::TempDir dir_;
};

#if defined(KIN_TEST_CONVERT)
TEST_F(StandardOutput, ConvertWritesTheFileItWouldWrite) {
  ExpectSameBytes({"convert", "wave.kin"}, "same.gltf");
  ExpectSameBytes({"convert", "wave.kin", "--fps", "60"}, "same.glb",
                  {"--format", "glb"});
}

// --format chooses the container of a name made from the input's, and
// must agree with a name given.
TEST_F(StandardOutput, ConvertFormatAndExtensionAgree) {
  const KinRun made = Kin({"convert", "wave.kin", "--format", "glb"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_EQ(test_files::ReadAll(dir_ / "wave.glb").substr(0, 4), "glTF");
  const KinRun clash =
      Kin({"convert", "wave.kin", "-o", "x.glb", "--format", "gltf"});
  EXPECT_EQ(clash.exitCode, 1);
  EXPECT_EQ(run_kin::KinOwnLines(clash.err),
            "kin: --format gltf, but 'x.glb' says glb by its extension: give "
            "one of them\n");
  EXPECT_FALSE(fs::exists(dir_ / "x.glb"));
  const KinRun unknown =
      Kin({"convert", "wave.kin", "-o", "-", "--format", "GLB"});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_EQ(run_kin::KinOwnLines(unknown.err),
            "kin: --format: 'GLB' is no glTF container: give gltf or glb\n");
  EXPECT_EQ(unknown.out, "");
}

// A write past the file size limit stands for a full disk.
TEST_F(StandardOutput, AFullDiskIsAnErrorWithAMessage) {
  const KinRun run = Kin({"convert", "wave.kin", "-o", "-"}, {}, 1000);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.signal, 0);
  EXPECT_NE(run.err.find("kin: cannot write to standard output: File too "
                         "large\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find(" -> "), std::string::npos) << run.err;
}
#endif

// Each command with a KIN file on standard input, against the same file
// named "standard input" (the name the page and the messages give it): the
// same bytes, the same lines. Without a file to write, the command stops
// before reading, and a source file on standard input is refused.
TEST_F(StandardOutput, AKinFileOnStandardInputWritesWhatItsFileWould) {
  fs::copy_file(dir_ / "wave.kin", dir_ / "standard input");
  std::vector<std::pair<std::string, std::string>> commands;
#if defined(KIN_TEST_CONVERT)
  commands.push_back({"convert", ".glb"});
#endif
#if defined(KIN_TEST_VIEW)
  commands.push_back({"view", ".html"});
#endif
  for (const auto& [command, extension] : commands) {
    SCOPED_TRACE(command);
    const KinRun named =
        Kin({command, "standard input", "-o", "named" + extension});
    ASSERT_EQ(named.exitCode, 0) << named.err;
    run_kin::Streams streams;
    streams.input = dir_ / "wave.kin";
    const KinRun piped =
        Kin({command, "-", "-o", "piped" + extension}, streams);
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_TRUE(test_files::ReadAll(dir_ / ("named" + extension)) ==
                test_files::ReadAll(dir_ / ("piped" + extension)));
    EXPECT_EQ(piped.out, "standard input -> piped" + extension + " (9 bones, " +
                             "30 frames)\n");
    EXPECT_EQ(run_kin::KinOwnLines(piped.err), run_kin::KinOwnLines(named.err));

    for (const std::vector<std::string>& output :
         {std::vector<std::string>{}, {"-o", "folder/"}}) {
      std::vector<std::string> args = {command, "-"};
      args.insert(args.end(), output.begin(), output.end());
      const KinRun unnamed = Kin(args, streams);
      EXPECT_EQ(unnamed.exitCode, 1);
      EXPECT_EQ(run_kin::KinOwnLines(unnamed.err),
                "kin: standard input has no name to make the output's from: "
                "give the file with -o (such as -o out" +
                    std::string(command == "view" ? ".html" : ".gltf") +
                    "), or -o - for standard output\n");
    }
    run_kin::Streams source;
    source.input = kExample;
    const KinRun bvh = Kin({command, "-", "-o", "bvh" + extension}, source);
    EXPECT_EQ(bvh.exitCode, 3);
    EXPECT_NE(bvh.err.find("kin: standard input: not a KIN file (it looks "
                           "like BVH)"),
              std::string::npos)
        << bvh.err;
    EXPECT_FALSE(fs::exists(dir_ / ("bvh" + extension)));
  }
}

#if defined(KIN_TEST_VIEW)
TEST_F(StandardOutput, ViewWritesThePageItWouldWrite) {
  ExpectSameBytes({"view", "wave.kin"}, "same.html");
  // Exported on the way.
  fs::copy_file(kExample, dir_ / "wave.bvh");
  ExpectSameBytes({"view", "wave.bvh"}, "exported.html");
}

TEST_F(StandardOutput, AClosedPipeIsAnErrorWithAMessage) {
  run_kin::Streams streams;
  streams.outputToClosedPipe = true;
  const KinRun run = Kin({"view", "wave.kin", "-o", "-"}, streams);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("kin: cannot write to standard output: Broken "
                         "pipe\n"),
            std::string::npos)
      << run.err;
}
#endif

}  // namespace
