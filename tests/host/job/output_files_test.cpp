// Naming the outputs (from the extension, the given file or the clips, with
// names safe for files, keeping the inputs' extensions where outputs of one
// stem meet) and the claims that refuse two outputs of one file.
#include "host/job/output_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace kin::host {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(OutputPaths, NamesOutputsFromTheExtensionOrTheGivenFile) {
  TempDir dir;
  ExportOptions options;
  options.inputs = {"a/walk.bvh", "b/run.fbx"};
  const auto resolve = [&options] {
    return ResolveOutputPaths(options, "KIN");
  };
  // The error of a resolution that must fail: a usage error.
  const auto refusal = [&resolve] {
    const Result<std::vector<std::string>> outputs = resolve();
    EXPECT_FALSE(outputs.ok());
    if (outputs.ok()) return std::string();
    EXPECT_EQ(ErrorKind::kUsage, outputs.error().kind);
    return outputs.error().message;
  };
  Result<std::vector<std::string>> outputs = resolve();
  ASSERT_TRUE(outputs.ok()) << outputs.error().message;
  EXPECT_EQ((std::vector<std::string>{"walk.kin", "run.kin"}), outputs.value());
  options.output = dir.path();
  outputs = resolve();
  ASSERT_TRUE(outputs.ok()) << outputs.error().message;
  EXPECT_EQ(dir / "walk.kin", outputs.value()[0]);
  options.output = "new-folder/";
  outputs = resolve();
  ASSERT_TRUE(outputs.ok()) << outputs.error().message;
  EXPECT_EQ("new-folder/run.kin", outputs.value()[1]);

  options.output = dir / "one.kin";
  EXPECT_NE(std::string::npos, refusal().find("2 inputs"));
  options.inputs = {"walk.bvh"};
  outputs = resolve();
  ASSERT_TRUE(outputs.ok()) << outputs.error().message;
  EXPECT_EQ(dir / "one.kin", outputs.value()[0]);
  EXPECT_FALSE(OutputsNamedByClip(options));

  // One file for outputs named after clips: a glob or several clips.
  options.animation = "Walk*";
  EXPECT_NE(std::string::npos,
            refusal().find("--animation 'Walk*' may give several outputs"));
  options.animation = "run";
  options.clips = {{"a", {0, 1}}, {"b", {2, 3}}};
  EXPECT_NE(std::string::npos, refusal().find("there are 2 clips"));
  options.clips.resize(1);  // one clip: that file
  outputs = resolve();
  ASSERT_TRUE(outputs.ok()) << outputs.error().message;
  EXPECT_EQ(dir / "one.kin", outputs.value()[0]);
  EXPECT_FALSE(OutputsNamedByClip(options));
  options.output = dir.path();
  EXPECT_TRUE(OutputsNamedByClip(options));
  options.clips.clear();
  EXPECT_TRUE(OutputsNamedByClip(options));  // --animation run: run's name
  options.animation = "[WR]*";
  EXPECT_TRUE(OutputsNamedByClip(options));
  options.animation.clear();
  EXPECT_FALSE(OutputsNamedByClip(options));
}

TEST(OutputPaths, ClipNamesAreMadeSafeForFileNames) {
  const struct {
    const char* clip;
    int index;
    const char* output;
  } cases[] = {
      {"Run", 0, "out/hero_Run.kin"},
      {"Take 001", 0, "out/hero_Take_001.kin"},
      {"Armature|mixamo.com|Layer0", 0,
       "out/hero_Armature_mixamo.com_Layer0.kin"},
      {"../../etc/passwd", 0, "out/hero__._.._etc_passwd.kin"},
      {".hidden", 0, "out/hero__hidden.kin"},
      {"a/b\\c:d*e?f\"g<h>i", 0, "out/hero_a_b_c_d_e_f_g_h_i.kin"},
      {"tab\there\nnewline", 0, "out/hero_tab_here_newline.kin"},
      {"Läufer-2_x", 0, "out/hero_Läufer-2_x.kin"},
      {"", 3, "out/hero_3.kin"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.output, ClipOutputPath("out/hero.kin", c.clip, c.index))
        << c.clip;
  }
  EXPECT_EQ("walk_Run.kin", ClipOutputPath("walk.kin", "Run", 0));
}

// Outputs named after inputs of one stem keep the inputs' extensions, but
// only where that tells every one of them apart; outputs the user named
// keep their names.
TEST(OutputPaths, OutputsOfOneFileKeepTheirInputsExtensionsWhereThatHelps) {
  const struct {
    const char* what;
    std::vector<PlannedOutput> planned;
    std::vector<std::string> after;
    size_t lines;
  } cases[] = {
      {"two formats",
       {{"a/Rig.dae", "out/Rig.kin", true},
        {"b/Rig.gltf", "out/./Rig.kin", true},
        {"c/walk.bvh", "out/walk.kin", true}},
       {"out/Rig.dae.kin", "out/./Rig.gltf.kin", "out/walk.kin"},
       1},
      {"one file twice",
       {{"a.bvh", "a.kin", true}, {"a.bvh", "a.kin", true}},
       {"a.kin", "a.kin"},
       0},
      {"one name from two folders, and another format",
       {{"x/a.bvh", "o/a.kin", true},
        {"y/a.bvh", "o/a.kin", true},
        {"z/a.fbx", "o/a.kin", true}},
       {"o/a.kin", "o/a.kin", "o/a.kin"},
       0},
      {"a named output is kept",
       {{"a.dae", "a.kin", false}, {"a.gltf", "a.kin", true}},
       {"a.kin", "a.kin"},
       0},
      {"two meetings",
       {{"m.dae", "m.kin", true},
        {"n.dae", "n.kin", true},
        {"m.glb", "m.kin", true},
        {"n.GLB", "n.kin", true}},
       {"m.dae.kin", "n.dae.kin", "m.glb.kin", "n.GLB.kin"},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PlannedOutput> planned = c.planned;
    const std::vector<std::string> lines =
        KeepExtensionsWhereOutputsMeet(&planned);
    std::vector<std::string> after;
    for (const PlannedOutput& output : planned) after.push_back(output.output);
    EXPECT_EQ(c.after, after);
    EXPECT_EQ(c.lines, lines.size());
  }
  std::vector<PlannedOutput> planned = {{"a/Rig.dae", "out/Rig.kin", true},
                                        {"b/Rig.gltf", "out/Rig.kin", true}};
  EXPECT_EQ((std::vector<std::string>{
                "'a/Rig.dae' and 'b/Rig.gltf' would both write 'out/Rig.kin': "
                "each keeps its extension, 'out/Rig.dae.kin' and "
                "'out/Rig.gltf.kin'"}),
            KeepExtensionsWhereOutputsMeet(&planned));
}

TEST(OutputClaims, RefuseTwoOutputsOfOneFileAndOutputsOverInputs) {
  TempDir dir;
  const std::string input = dir.Write("walk.kin", "precious");
  fs::create_directory(dir / "out");
  fs::create_symlink(dir / "out", dir / "link");
  OutputClaims claims({dir / "walk.bvh", input});
  const auto refusal = [](const Status& status) {
    EXPECT_FALSE(status.ok());
    if (status.ok()) return std::string();
    EXPECT_EQ(ErrorKind::kUsage, status.error().kind);
    return status.error().message;
  };
  ASSERT_TRUE(claims.Claim(dir / "out/walk.kin", 0, "a/walk.bvh").ok());
  // The same owner may claim a file again (a --clip output, then the
  // same output reported by its job).
  EXPECT_TRUE(claims.Claim(dir / "out/walk.kin", 0, "a/walk.bvh").ok());
  // Another owner may not, however the path is spelt.
  for (const std::string& spelt :
       {dir / "out/walk.kin", dir / "out/./walk.kin", dir / "x/../out/walk.kin",
        dir / "link/walk.kin"}) {
    EXPECT_EQ("'a/walk.bvh' and 'b/walk.gltf' would both write '" +
                  dir / "out/walk.kin" + "'",
              refusal(claims.Claim(spelt, 1, "b/walk.gltf")))
        << spelt;
  }
  // Never over an input, however it is spelt.
  EXPECT_EQ("the output '" + dir / "./walk.kin" + "' is the input '" + input +
                "' itself",
            refusal(claims.Claim(dir / "./walk.kin", 2, "c.bvh")));

  // The outputs named after the clips of one plain output, before the
  // clips are known.
  ASSERT_TRUE(
      claims.ClaimClipNames(dir / "out/hero.kin", 3, "a/hero.fbx").ok());
  EXPECT_EQ(
      "'a/hero.fbx' and 'b/hero.glb' would both write '" +
          dir / "out/hero_<clip>.kin" + "'",
      refusal(claims.ClaimClipNames(dir / "out/./hero.kin", 4, "b/hero.glb")));
  EXPECT_TRUE(claims.Claim(dir / "out/hero.kin", 4, "b/hero.glb").ok());

  // A released claim is free again.
  claims.Release(0);
  EXPECT_TRUE(claims.Claim(dir / "link/walk.kin", 1, "b/walk.gltf").ok());
  EXPECT_FALSE(claims.Claim(dir / "out/walk.kin", 0, "a/walk.bvh").ok());
}

}  // namespace
}  // namespace kin::host
