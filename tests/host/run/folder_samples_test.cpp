// `kin export` over the real samples as a shell hands them over: a folder's
// files by a glob (a glTF buffer among them), every folder's files at once
// (two files of one stem, one COLLADA and one glTF), and the samples folder
// itself with its tree mirrored. Built only when the samples folder exists.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "export_alone.h"
#include "test_support.h"
#include "tests/support/run_kin.h"

namespace kin::host {
namespace {

namespace fs = std::filesystem;
using run_kin::KinOwnLines;
using run_kin::KinRun;
using run_kin::RunKin;
using testing::TempDir;

const std::string kSamples = KIN_SAMPLES_DIR;

class FolderSamplesTest : public ::testing::Test {
 protected:
  KinRun Kin(const std::vector<std::string>& args) {
    return RunKin(args, dir.path(), dir.path());
  }

  // Expects `output` to be byte for byte what exporting `source` alone
  // writes.
  void ExpectAsAlone(const std::string& source, const std::string& output) {
    testing::ExpectAsAlone(dir, source, output);
  }

  TempDir dir;
};

// What `samples/gltf/*` gives: every file of the folder, sorted as a shell
// sorts them here.
TEST_F(FolderSamplesTest, AGlobOfTheGltfFolderSkipsItsBuffer) {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(kSamples + "/gltf")) {
    files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> args = {"export"};
  args.insert(args.end(), files.begin(), files.end());
  args.insert(args.end(), {"-o", "out/"});
  const KinRun run = Kin(args);
  ASSERT_EQ(0, run.exitCode) << run.err;
  const std::string buffer = kSamples + "/gltf/interpolation_test.bin";
  EXPECT_EQ(0u, KinOwnLines(run.err).find(
                    "kin: warning: skipped '" + buffer +
                    "': a glTF buffer, not an animation file\n"))
      << run.err;
  size_t exported = 0;
  for (const std::string& file : files) {
    if (file == buffer) continue;
    ExpectAsAlone(file, "out/" + fs::path(file).stem().string() + ".kin");
    ++exported;
  }
  EXPECT_EQ(exported, static_cast<size_t>(std::distance(
                          fs::directory_iterator(dir / "out"), {})));
}

TEST_F(FolderSamplesTest, TheTwoRiggedSimplesKeepTheirExtensions) {
  const std::string dae = kSamples + "/collada/RiggedSimple.dae";
  const std::string gltf = kSamples + "/gltf/RiggedSimple.gltf";
  const KinRun run = Kin({"export", dae, gltf, "-o", "out/"});
  ASSERT_EQ(0, run.exitCode) << run.err;
  EXPECT_EQ(0u, KinOwnLines(run.err).find(
                    "kin: warning: '" + dae + "' and '" + gltf +
                    "' would both write 'out/RiggedSimple.kin': each keeps "
                    "its extension, 'out/RiggedSimple.dae.kin' and "
                    "'out/RiggedSimple.gltf.kin'\n"))
      << run.err;
  ExpectAsAlone(dae, "out/RiggedSimple.dae.kin");
  ExpectAsAlone(gltf, "out/RiggedSimple.gltf.kin");
}

// In a folder, XML is taken when it holds COLLADA or is an Ogre mesh, and
// any other XML is left out without a word.
TEST_F(FolderSamplesTest, XmlInAFolderIsTakenWhenItIsColladaOrAnOgreMesh) {
  const std::string dae = kSamples + "/collada/RiggedSimple.dae";
  const std::string mesh = kSamples + "/ogre/fish.mesh.xml";
  fs::create_directories(dir / "xml");
  fs::copy_file(dae, dir / "xml/rig.xml");
  fs::copy_file(mesh, dir / "xml/fish.mesh.xml");
  fs::copy_file(kSamples + "/ogre/fish.skeleton.xml",
                dir / "xml/fish.skeleton.xml");
  dir.Write("xml/notes.xml", "<?xml version=\"1.0\"?><notes/>\n");
  const KinRun run = Kin({"export", "xml", "-o", "out/"});
  ASSERT_EQ(0, run.exitCode) << run.err;
  EXPECT_EQ(std::string::npos, run.err.find("notes")) << run.err;
  EXPECT_EQ((std::vector<std::string>{"fish.mesh.kin", "rig.kin"}),
            test_files::SortedNames(dir / "out"));
  ExpectAsAlone(dae, "out/rig.kin");
  ExpectAsAlone(mesh, "out/fish.mesh.kin");
}

// The whole samples folder: each of its folders mirrored, the companions
// (a glTF buffer, an Ogre skeleton, the read-me) left out.
TEST_F(FolderSamplesTest, TheSamplesFolderIsMirroredInADryRun) {
  const KinRun run = Kin({"export", kSamples + "/", "-o", "out/", "--dry-run"});
  // Two samples cannot be exported (a mesh without its animation, a
  // Half-Life 1 model): invalid input; the others go on.
  EXPECT_EQ(3, run.exitCode) << run.err;
  std::vector<std::string> outputs;
  const std::regex arrow("  -> (out/[^:]+):");
  for (std::sregex_iterator at(run.out.begin(), run.out.end(), arrow), end;
       at != end; ++at) {
    outputs.push_back((*at)[1]);
  }
  for (const char* expected :
       {"out/bvh/dab.kin", "out/gltf/Fox.kin", "out/gltf/RiggedSimple.kin",
        "out/collada/RiggedSimple.kin", "out/ogre/fish.mesh.kin",
        "out/md5/Wave.kin", "out/x/anim_test.kin"}) {
    EXPECT_EQ(1, std::count(outputs.begin(), outputs.end(), expected))
        << expected;
  }
  size_t bvh = 0;
  for (const auto& entry : fs::directory_iterator(kSamples + "/bvh")) {
    bvh += entry.path().extension() == ".bvh";
  }
  EXPECT_EQ(bvh, static_cast<size_t>(std::count_if(
                     outputs.begin(), outputs.end(), [](const std::string& o) {
                       return o.rfind("out/bvh/", 0) == 0;
                     })));
  for (const char* left :
       {"interpolation_test.bin", "fish.skeleton", "README"}) {
    EXPECT_EQ(std::string::npos, run.out.find(left)) << left;
    EXPECT_EQ(std::string::npos, run.err.find(left)) << left;
  }
  EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace
}  // namespace kin::host
