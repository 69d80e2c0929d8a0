// `kin convert IN -o -` and `kin view IN -o -`: standard output carries
// the bytes of the file the command writes, and nothing else; the notes
// and the result line go to stderr; a write that fails (a full disk, a
// closed pipe) is an error with a message, never a silent death.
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
