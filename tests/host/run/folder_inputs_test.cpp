// `kin export` given folders: the animation files under them, the tree
// mirrored under -o DIR/ (or the current directory), companions
// (buffers, images) skipped, links to folders not followed, outputs of one
// name told apart by their inputs' extensions, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "export_alone.h"
#include "kin_parse.h"
#include "test_support.h"
#include "tests/support/run_kin.h"

namespace kin::host {
namespace {

namespace fs = std::filesystem;
using run_kin::KinOwnLines;
using run_kin::KinRun;
using run_kin::RunKin;
using testing::TempDir;

const std::string kExample = std::string(KIN_EXAMPLES_DIR) + "/wave.bvh";

// Every output a result line or a dry run names ("-> out/a.kin"), in
// order.
std::vector<std::string> NamedOutputs(const std::string& out) {
  std::vector<std::string> outputs;
  const std::regex arrow("-> ([^ :]+)[ :]");
  for (std::sregex_iterator at(out.begin(), out.end(), arrow), end; at != end;
       ++at) {
    outputs.push_back((*at)[1]);
  }
  return outputs;
}

// Every file under `top` (hidden ones too), relative to it, sorted.
std::vector<std::string> FilesUnder(const fs::path& top) {
  std::vector<std::string> files;
  if (!fs::exists(top)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    if (entry.is_regular_file()) {
      files.push_back(entry.path().lexically_relative(top).string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A tree of animation files and of files that are none:
//
//   tree/wave.bvh             tree/a/b/deep.bvh
//   tree/a/Wave2.BVH          tree/a/b/skin.gltf   (made by kin convert)
//   tree/a/link.bvh -> b/deep.bvh
//   tree/a/loop -> ..         (a link to a folder: a loop if followed)
//   tree/a/buffer.bin, tex.png, notes.txt, old.kin   (not animation files)
//   tree/.hidden/h.bvh        tree/empty/
class FolderInputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string bvh = kin_parse::ReadBytes(kExample);
    ASSERT_EQ(0, Kin({"export", kExample, "-o", "w.kin"}).exitCode);
    ASSERT_EQ(0, Kin({"convert", "w.kin", "-o", "w.gltf"}).exitCode);
    ASSERT_EQ(0, Kin({"convert", "w.kin", "-o", "w.glb"}).exitCode);
    fs::create_directories(dir / "tree/a/b");
    fs::create_directories(dir / "tree/.hidden");
    fs::create_directories(dir / "tree/empty");
    dir.Write("tree/wave.bvh", bvh);
    dir.Write("tree/a/Wave2.BVH", bvh);
    dir.Write("tree/a/b/deep.bvh", bvh);
    fs::copy_file(dir / "w.gltf", dir / "tree/a/b/skin.gltf");
    fs::create_symlink("b/deep.bvh", dir / "tree/a/link.bvh");
    fs::create_symlink("..", dir / "tree/a/loop");
    dir.Write("tree/a/buffer.bin", std::string("\0\1\2\3", 4));
    dir.Write("tree/a/tex.png", "\x89PNG\r\n\x1a\n");
    dir.Write("tree/a/notes.txt", "how these were made\n");
    // XML that Assimp would be handed for its extension alone.
    dir.Write("tree/a/settings.xml", "<?xml version=\"1.0\"?><settings/>\n");
    fs::copy_file(dir / "w.kin", dir / "tree/a/old.kin");
    dir.Write("tree/.hidden/h.bvh", bvh);
  }

  KinRun Kin(const std::vector<std::string>& args) {
    return RunKin(args, dir.path(), dir.path());
  }

  // Expects each output to be byte for byte what exporting its source
  // alone writes.
  void ExpectEachAsAlone(
      const std::vector<std::pair<std::string, std::string>>& pairs) {
    for (const auto& [source, output] : pairs) {
      testing::ExpectAsAlone(dir, source, output);
    }
  }

  TempDir dir;
};

TEST_F(FolderInputsTest, AFolderIsItsAnimationFilesWithItsTreeMirrored) {
  // In the order of their paths, byte by byte: 'W' before 'b'.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"tree/a/Wave2.BVH", "out/a/Wave2.kin"},
      {"tree/a/b/deep.bvh", "out/a/b/deep.kin"},
      {"tree/a/b/skin.gltf", "out/a/b/skin.kin"},
      {"tree/a/link.bvh", "out/a/link.kin"},
      {"tree/wave.bvh", "out/wave.kin"},
  };
  std::vector<std::string> outputs;
  for (const auto& pair : expected) outputs.push_back(pair.second);
  const std::string loopSkipped =
      "kin: warning: skipped 'tree/a/loop': a link to a folder, not "
      "followed\n";

  const KinRun dry = Kin({"export", "tree", "-o", "out/", "--dry-run"});
  ASSERT_EQ(0, dry.exitCode) << dry.err;
  EXPECT_EQ(outputs, NamedOutputs(dry.out));
  EXPECT_EQ(0u, KinOwnLines(dry.err).find(loopSkipped)) << dry.err;
  EXPECT_FALSE(fs::exists(dir / "out"));

  // Result lines come as the exports end.
  const KinRun run = Kin({"export", "tree/", "-o", "out/"});
  ASSERT_EQ(0, run.exitCode) << run.err;
  std::vector<std::string> reported = NamedOutputs(run.out);
  std::sort(reported.begin(), reported.end());
  std::sort(outputs.begin(), outputs.end());
  EXPECT_EQ(outputs, reported);
  const std::string err = KinOwnLines(run.err);
  EXPECT_EQ(0u, err.find(loopSkipped)) << err;
  // Files that are no animation files are left out without a word.
  for (const char* quiet : {"buffer.bin", "tex.png", "notes.txt", "old.kin",
                            ".hidden", "h.bvh", "empty"}) {
    EXPECT_EQ(std::string::npos, err.find(quiet)) << quiet;
  }
  EXPECT_EQ(
      (std::vector<std::string>{"a/Wave2.kin", "a/b/deep.kin", "a/b/skin.kin",
                                "a/link.kin", "wave.kin"}),
      FilesUnder(dir / "out"));
  ExpectEachAsAlone(expected);

  // Without -o the tree is mirrored under the current directory, where a
  // file named itself goes too, never into the sources' folders.
  const KinRun here = Kin({"export", "tree/a"});
  ASSERT_EQ(0, here.exitCode) << here.err;
  ExpectEachAsAlone({{"tree/a/b/deep.bvh", "b/deep.kin"},
                     {"tree/a/b/skin.gltf", "b/skin.kin"},
                     {"tree/a/Wave2.BVH", "Wave2.kin"}});
  EXPECT_FALSE(fs::exists(dir / "tree/a/b/deep.kin"));

  // A manifest's folder, relative to the manifest, mirrored the same way.
  fs::create_directories(dir / "project");
  dir.Write("project/m.json",
            R"({"jobs": [{"input": "../tree/a", "output": "mout/"}]})");
  const KinRun manifest = Kin({"export", "--config", "project/m.json"});
  ASSERT_EQ(0, manifest.exitCode) << manifest.err;
  EXPECT_EQ((std::vector<std::string>{"Wave2.kin", "b/deep.kin", "b/skin.kin",
                                      "link.kin"}),
            FilesUnder(dir / "project/mout"));
  ExpectEachAsAlone({{"tree/a/b/skin.gltf", "project/mout/b/skin.kin"}});
}

// Companions named among the inputs are skipped with one warning each; a
// binary glTF under a buffer's name is still read.
TEST_F(FolderInputsTest, NamedCompanionsAreSkippedWithAWarningEach) {
  const KinRun run =
      Kin({"export", "tree/a/b/skin.gltf", "tree/a/buffer.bin",
           "tree/a/tex.png", "tree/a/notes.txt", "-o", "named/"});
  ASSERT_EQ(0, run.exitCode) << run.err;
  const std::string err = KinOwnLines(run.err);
  EXPECT_EQ(0u, err.find("kin: warning: skipped 'tree/a/buffer.bin': a glTF "
                         "buffer, not an animation file\n"
                         "kin: warning: skipped 'tree/a/tex.png': an image, "
                         "not an animation file\n"
                         "kin: warning: skipped 'tree/a/notes.txt': a text "
                         "file, not an animation file\n"))
      << err;
  EXPECT_EQ((std::vector<std::string>{"skin.kin"}), FilesUnder(dir / "named"));
  EXPECT_NE(std::string::npos, run.out.find("1 of 1 file exported"));

  // A companion's name that names nothing is a missing file, as ever.
  const KinRun missing = Kin({"export", "gone.bin"});
  EXPECT_EQ(2, missing.exitCode);
  EXPECT_EQ(0u, KinOwnLines(missing.err).find("kin: gone.bin: cannot open"))
      << missing.err;

  // Under a companion's name, a file that one of kin's readers takes by
  // its content is read.
  fs::copy_file(dir / "w.glb", dir / "disguised.bin");
  dir.Write("motion.txt", kin_parse::ReadBytes(kExample));
  const KinRun disguised =
      Kin({"export", "disguised.bin", "motion.txt", "-o", "d/"});
  ASSERT_EQ(0, disguised.exitCode) << disguised.err;
  EXPECT_EQ(std::string::npos, disguised.err.find("skipped"));
  ExpectEachAsAlone(
      {{"w.glb", "d/disguised.kin"}, {"motion.txt", "d/motion.kin"}});
}

// Outputs that would be one file keep their inputs' extensions, said in
// one line before anything is written.
TEST_F(FolderInputsTest, OutputsOfOneNameKeepTheirInputsExtensions) {
  fs::create_directories(dir / "clash");
  dir.Write("clash/walk.bvh", kin_parse::ReadBytes(kExample));
  fs::copy_file(dir / "w.gltf", dir / "clash/walk.gltf");
  fs::copy_file(dir / "w.glb", dir / "clash/walk.glb");
  const KinRun run = Kin({"export", "clash/", "-o", "cout/"});
  ASSERT_EQ(0, run.exitCode) << run.err;
  EXPECT_EQ(
      "kin: warning: 'clash/walk.bvh', 'clash/walk.glb' and 'clash/walk.gltf' "
      "would all write 'cout/walk.kin': each keeps its extension, "
      "'cout/walk.bvh.kin', 'cout/walk.glb.kin' and 'cout/walk.gltf.kin'\n",
      KinOwnLines(run.err).substr(0, KinOwnLines(run.err).find('\n') + 1));
  EXPECT_EQ((std::vector<std::string>{"walk.bvh.kin", "walk.glb.kin",
                                      "walk.gltf.kin"}),
            FilesUnder(dir / "cout"));
  ExpectEachAsAlone({{"clash/walk.bvh", "cout/walk.bvh.kin"},
                     {"clash/walk.glb", "cout/walk.glb.kin"},
                     {"clash/walk.gltf", "cout/walk.gltf.kin"}});
}

// Each refusal stops the run before anything is written, with exit 1 and
// one line saying what to do.
TEST_F(FolderInputsTest, RefusalsNameTheFolderOrTheFilesAndWriteNothing) {
  fs::create_directories(dir / "companions");
  dir.Write("companions/a.bin", "buffer");
  dir.Write("companions/a.png", "image");
  fs::create_directories(dir / "twin");
  dir.Write("twin/wave.bvh", kin_parse::ReadBytes(kExample));
  // 64 folders below the top are looked into, not 65.
  std::string deep = "deep";
  for (int level = 0; level < 64; ++level) deep += "/d";
  fs::create_directories(dir / deep);
  dir.Write(deep + "/x.bvh", kin_parse::ReadBytes(kExample));
  ASSERT_EQ(0, Kin({"export", "deep", "-o", "deepout/"}).exitCode);
  EXPECT_TRUE(fs::exists(dir / ("deepout" + deep.substr(4) + "/x.kin")));
  fs::create_directories(dir / (deep + "/d"));
  fs::rename(dir / (deep + "/x.bvh"), dir / (deep + "/d/x.bvh"));

  const std::string reads =
      "kin reads files ending in .gltf, .glb, .fbx, .dae, .bvh, .iqm, and "
      "through Assimp ";
  const struct {
    std::vector<std::string> args;
    std::string says;  // the start of the one line on stderr
  } cases[] = {
      {{"tree/empty"},
       "kin: 'tree/empty': no animation file in this folder or below it; " +
           reads},
      {{"companions/"},
       "kin: 'companions/': no animation file in this folder or below it; " +
           reads},
      {{"companions/a.bin"},
       "kin: warning: skipped 'companions/a.bin': a glTF buffer, not an "
       "animation file\nkin: no animation file among the inputs: " +
           reads},
      {{"deep"},
       "kin: 'deep': folders nested deeper than 64 levels, at '" + deep +
           "/d'"},
      {{"tree/a/b", "-o", "r/one.kin"},
       "kin: -o 'r/one.kin' names one file, but 'tree/a/b' is a folder: give "
       "a directory"},
      {{"tree/wave.bvh", "tree/wave.bvh", "-o", "r/"},
       "kin: 'tree/wave.bvh' and 'tree/wave.bvh' would both write "
       "'r/wave.kin': give each file once, or send them to different places"},
      {{"tree/wave.bvh", "twin/wave.bvh", "-o", "r/"},
       "kin: 'tree/wave.bvh' and 'twin/wave.bvh' would both write "
       "'r/wave.kin': give each file once, or send them to different places"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"export"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args[0]);
    const KinRun run = Kin(args);
    EXPECT_EQ(1, run.exitCode);
    const std::string err = KinOwnLines(run.err);
    EXPECT_EQ(0u, err.find(c.says)) << err;
    EXPECT_EQ(1u, std::count(err.begin() + static_cast<long>(c.says.size()),
                             err.end(), '\n'))
        << err;
    EXPECT_EQ("", run.out);
    EXPECT_FALSE(fs::exists(dir / "r"));
  }
}

}  // namespace
}  // namespace kin::host
