// `kin view` without a browser: the page embeds the KIN file's content bit
// for bit, an input that kin export reads is exported on the way exactly as
// `kin export` exports it and leaves nothing behind, no name can break the
// page, and failures follow the exit-code rule.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "reader/reader.h"
#include "tests/support/progress_lines.h"
#include "tests/support/run_kin.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/page_data.h"
#include "tests/tools/tool_fixtures.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using run_kin::KinRun;

// Runs kin in a test directory whose `tmp` folder is the children's
// TMPDIR, so that what `kin view` leaves there can be seen.
class ViewCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(tmp_);
    setenv("TMPDIR", tmp_.c_str(), 1);
  }
  void TearDown() override { unsetenv("TMPDIR"); }

  KinRun Kin(const std::vector<std::string>& args) {
    return tool_test::KinIn(dir_, args);
  }

  // What is left in the children's temporary directory.
  std::vector<std::string> LeftInTmp() const {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(tmp_)) {
      left.push_back(entry.path().filename().string());
    }
    return left;
  }

  json Data(const std::string& page) {
    return tool_test::PageJson(test_files::ReadAll(dir_.File(page)));
  }

  test_files::TempDir dir_;
  std::string tmp_ = dir_.File("tmp");
};

// The page's data against the file as the reader reads it.
void ExpectDataIsTheFile(const json& data,
                         const kin::reader::Animation& animation) {
  ASSERT_TRUE(data.is_object());
  EXPECT_EQ(data["frameCount"], animation.frames.size());
  EXPECT_EQ(data["valueA"], animation.valueA);
  EXPECT_EQ(data["valueB"], animation.valueB);
  ASSERT_EQ(data["events"].size(), animation.events.size());
  for (size_t i = 0; i < animation.events.size(); ++i) {
    EXPECT_EQ(data["events"][i]["frame"], animation.events[i].offset);
    EXPECT_EQ(data["events"][i]["value"], animation.events[i].value);
  }
  ASSERT_EQ(data["bones"].size(), animation.bones.size());
  for (size_t k = 0; k < animation.bones.size(); ++k) {
    EXPECT_EQ(data["bones"][k]["parent"], animation.bones[k].parent);
  }
  const std::vector<uint32_t> words =
      tool_test::Base64Words(data["records"].get<std::string>());
  ASSERT_EQ(words.size(), animation.frames.size() * animation.bones.size() * 7);
  size_t at = 0;
  for (const kin::reader::Frame& frame : animation.frames) {
    for (const kin::reader::Record& record : frame.records) {
      for (const float value : record) {
        ASSERT_EQ(words[at], tool_test::Bits(value)) << "word " << at;
        ++at;
      }
    }
  }
}

TEST_F(ViewCommand, PageHoldsTheFileBitForBit) {
  const std::string input = dir_.Write("edge.kin", tool_test::EdgeFile());
  const KinRun run = Kin({"view", "edge.kin", "--fps", "12.5"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "edge.kin -> edge.html (4 bones, 3 frames)\n");
  EXPECT_EQ(run.err, "");
  const auto animation = kin::reader::ReadFile(input);
  ASSERT_TRUE(animation);
  const json data = Data("edge.html");
  ExpectDataIsTheFile(data, animation.value());
  EXPECT_EQ(data["fps"], 12.5);
  EXPECT_EQ(data["fpsNote"], "");
  EXPECT_EQ(data["source"], "edge.kin");
  // Stray bytes become U+FFFD; the rest of each name is kept.
  EXPECT_EQ(data["name"], "edge\xEF\xBF\xBD");
  EXPECT_EQ(data["bones"][1]["name"], "sp\xEF\xBF\xBDne");
  EXPECT_EQ(data["events"][1]["name"], "st\xEF\xBF\xBDp");
  EXPECT_EQ(data["events"][0]["value"], 4294967295u);
  // The default rate, with a note that it is assumed (on stderr and in the
  // page), which --quiet leaves out of stderr.
  const KinRun assumed = Kin({"view", "edge.kin", "-o", "default.html"});
  ASSERT_EQ(assumed.exitCode, 0);
  const std::string note =
      "a KIN file stores no frame rate: 30 fps assumed (choose one with "
      "--fps)";
  EXPECT_EQ(assumed.err, tool_test::AssumedRateNote("edge.kin"));
  EXPECT_EQ(Data("default.html")["fps"], 30);
  EXPECT_EQ(Data("default.html")["fpsNote"], note);
  const KinRun quiet = Kin({"view", "edge.kin", "-q", "-o", "quiet.html"});
  ASSERT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(Data("quiet.html")["fpsNote"], note);
}

// A source file's page starts with the up axis of the export: the file's
// own (RiggedSimple.dae says <up_axis>Z_UP</up_axis>), for a file that
// states none the up its skeleton shows (dab.bvh stands along +Z) or
// --source-up over it, and --up over all.
TEST_F(ViewCommand, StartsWithTheExportsUpAxis) {
  const std::string samples = KIN_SAMPLES_DIR;
  const std::string dae = samples + "/collada/RiggedSimple.dae";
  const std::string bvh = samples + "/bvh/dab.bvh";
  if (!fs::exists(dae) || !fs::exists(bvh)) GTEST_SKIP() << "no samples";
  const struct {
    std::vector<std::string> args;
    const char* up;
  } cases[] = {
      {{dae}, "z"},
      {{dae, "--up", "y"}, "y"},
      {{bvh}, "z"},  // the up its skeleton shows
      {{bvh, "--source-up", "y"}, "y"},
      {{bvh, "--source-up", "z"}, "z"},
      {{bvh, "--source-up", "z", "--up", "y"}, "y"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"view", "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", "up.html"});
    const KinRun run = Kin(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Data("up.html")["up"], c.up) << c.args.back();
    EXPECT_EQ(Data("up.html")["fpsNote"], "");
  }
}

// A KIN file's page starts with --up, else the up its skeleton shows on
// the first frame (dab.bvh's export keeps the file's +Z), else y (the
// wave, an upper body, shows none).
TEST_F(ViewCommand, AKinFileStartsWithItsSkeletonsUpOrUp) {
  const std::string dab = std::string(KIN_SAMPLES_DIR) + "/bvh/dab.bvh";
  const std::string wave = std::string(KIN_EXAMPLES_DIR) + "/wave.bvh";
  if (!fs::exists(dab)) GTEST_SKIP() << "no samples";
  ASSERT_EQ(Kin({"export", "-q", dab, "-o", "dab.kin"}).exitCode, 0);
  ASSERT_EQ(Kin({"export", "-q", wave, "-o", "wave.kin"}).exitCode, 0);
  const struct {
    std::vector<std::string> args;
    const char* up;
  } cases[] = {
      {{"dab.kin"}, "z"},
      {{"dab.kin", "--up", "y"}, "y"},
      {{"wave.kin"}, "y"},
      {{"wave.kin", "--up", "z"}, "z"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"view", "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", "up.html"});
    const KinRun run = Kin(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Data("up.html")["up"], c.up) << ::testing::PrintToString(c.args);
  }
}

// The page needs no other file: no element or style rule loads anything.
TEST_F(ViewCommand, PageLoadsNothingElse) {
  dir_.Write("edge.kin", tool_test::EdgeFile());
  ASSERT_EQ(Kin({"view", "edge.kin"}).exitCode, 0);
  const std::string page = test_files::ReadAll(dir_.File("edge.html"));
  const std::regex loads(
      R"(<(script|link|img|iframe|object|embed)\b[^>]*\b(src|href|data)\s*=)",
      std::regex::icase);
  EXPECT_FALSE(std::regex_search(page, loads));
  EXPECT_EQ(page.find("@import"), std::string::npos);
  EXPECT_EQ(page.find("import("), std::string::npos);
}

// Names are data, never markup: the only "</script" in the page are the two
// that close its elements, and the names read back as they are.
TEST_F(ViewCommand, NamesCannotEndTheScript) {
  dir_.Write("markup.kin", tool_test::MarkupFile());
  ASSERT_EQ(Kin({"view", "markup.kin"}).exitCode, 0);
  std::string page = test_files::ReadAll(dir_.File("markup.html"));
  std::string lower = page;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  size_t closers = 0;
  for (size_t at = lower.find("</script"); at != std::string::npos;
       at = lower.find("</script", at + 1)) {
    ++closers;
  }
  EXPECT_EQ(closers, 2u);
  EXPECT_EQ(page.find("<!--"), std::string::npos);
  const json data = tool_test::PageJson(page);
  EXPECT_EQ(data["name"], tool_test::kMarkupName);
  EXPECT_EQ(data["bones"][0]["name"], tool_test::kMarkupBone);
  EXPECT_EQ(data["bones"][1]["name"], "a&b\"'");
  EXPECT_EQ(data["events"][0]["name"], tool_test::kMarkupEvent);
}

// A file kin export reads is exported on the way with the same settings:
// the page holds what `kin export` writes, played at the export's rate, and
// the temporary directory is gone afterwards.
TEST_F(ViewCommand, ExportsOnTheWayAsKinExportDoes) {
  const std::string bvh = std::string(KIN_EXAMPLES_DIR) + "/wave.bvh";
  const std::vector<std::string> settings = {
      "--fps",     "60",      "--range",   "3:40",      "--event",
      "5:up:1",    "--event", "70:late",   "--name",    "hello",
      "--value-a", "0x9",     "--value-b", "4000000000"};
  std::vector<std::string> view = {"view", bvh, "-o", "direct.html"};
  view.insert(view.end(), settings.begin(), settings.end());
  const KinRun viewed = Kin(view);
  ASSERT_EQ(viewed.exitCode, 0) << viewed.err;
  EXPECT_EQ(LeftInTmp(), std::vector<std::string>{});

  std::vector<std::string> exportArgs = {"export", "-q", bvh, "-o", "wave.kin"};
  exportArgs.insert(exportArgs.end(), settings.begin(), settings.end());
  ASSERT_EQ(Kin(exportArgs).exitCode, 0);
  const auto animation = kin::reader::ReadFile(dir_.File("wave.kin"));
  ASSERT_TRUE(animation);
  ASSERT_EQ(animation.value().frames.size(), 38u);

  json direct = Data("direct.html");
  ExpectDataIsTheFile(direct, animation.value());
  EXPECT_EQ(direct["fps"], 60);
  EXPECT_EQ(direct["name"], "hello");
  EXPECT_EQ(direct["source"], "wave.bvh");

  EXPECT_EQ(direct["up"], "y");

  // Without --fps the page plays at the file's own rate (BVH: its frame
  // time); an export to +Z up starts the page with z up (the wave's
  // skeleton, an upper body, shows no up: the export needs it said).
  const KinRun unsaid = Kin({"view", bvh, "-o", "own.html", "--up", "z"});
  EXPECT_EQ(unsaid.exitCode, 1);
  EXPECT_NE(unsaid.err.find("say it with --source-up"), std::string::npos)
      << unsaid.err;
  ASSERT_EQ(
      Kin({"view", bvh, "-o", "own.html", "--source-up", "y", "--up", "z"})
          .exitCode,
      0);
  const json own = Data("own.html");
  EXPECT_NEAR(own["fps"].get<double>(), 30, 1e-3);
  EXPECT_EQ(own["up"], "z");
  EXPECT_EQ(LeftInTmp(), std::vector<std::string>{});

  // One clip is shown as kin export writes it.
  ASSERT_EQ(
      Kin({"view", bvh, "-o", "clip.html", "--clip", "wave=2:9"}).exitCode, 0);
  fs::create_directory(dir_.File("clips"));
  ASSERT_EQ(
      Kin({"export", "-q", bvh, "-o", "clips/", "--clip", "wave=2:9"}).exitCode,
      0);
  const auto clip = kin::reader::ReadFile(dir_.File("clips/wave_wave.kin"));
  ASSERT_TRUE(clip);
  ASSERT_EQ(clip.value().frames.size(), 8u);
  const json clipData = Data("clip.html");
  ExpectDataIsTheFile(clipData, clip.value());
  EXPECT_EQ(clipData["name"], "wave");
  EXPECT_EQ(LeftInTmp(), std::vector<std::string>{});
}

// A glTF file is read as kin export reads it: one that kin convert wrote
// shows the KIN file it came from, its events and words included.
TEST_F(ViewCommand, AConvertedGltfShowsItsKinFile) {
  const std::string bvh = std::string(KIN_EXAMPLES_DIR) + "/wave.bvh";
  ASSERT_EQ(Kin({"export", "-q", bvh, "-o", "wave.kin", "--event",
                 "4:step:4294967295", "--value-a", "0xABCDEF01"})
                .exitCode,
            0);
  const KinRun converted = Kin({"convert", "wave.kin", "-o", "wave.glb"});
  ASSERT_EQ(converted.exitCode, 0) << converted.err;
  const KinRun viewed = Kin({"view", "wave.glb", "-o", "glb.html"});
  ASSERT_EQ(viewed.exitCode, 0) << viewed.err;
  const auto animation = kin::reader::ReadFile(dir_.File("wave.kin"));
  ASSERT_TRUE(animation);
  const json data = Data("glb.html");
  ExpectDataIsTheFile(data, animation.value());
  EXPECT_EQ(data["events"][0]["name"], "step");
  EXPECT_EQ(LeftInTmp(), std::vector<std::string>{});
}

// A source file of several animations gives one page that holds each, as
// `kin export` writes it, in the file's order, and lists them in the first;
// --animation with a glob keeps those it matches, and --clip given twice
// gives a page of both clips.
TEST_F(ViewCommand, EveryAnimationInOnePage) {
  const std::string fox = std::string(KIN_SAMPLES_DIR) + "/gltf/Fox.glb";
  if (!fs::exists(fox)) GTEST_SKIP() << fox << " is missing";
  // The Fox's animations in the file's order (kin export --list).
  const std::vector<std::string> names = {"Survey", "Walk", "Run"};
  std::vector<kin::reader::Animation> exported;
  for (const std::string& name : names) {
    ASSERT_EQ(
        Kin({"export", "-q", fox, "--animation", name, "-o", name + ".kin"})
            .exitCode,
        0);
    auto animation = kin::reader::ReadFile(dir_.File(name + ".kin"));
    ASSERT_TRUE(animation) << animation.error().message;
    exported.push_back(std::move(animation).value());
  }

  const KinRun run = Kin({"view", fox, "-o", "fox.html"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  size_t frames = 0;
  for (const auto& animation : exported) frames += animation.frames.size();
  EXPECT_EQ(run.out, fox + " -> fox.html (3 animations, " +
                         std::to_string(frames) + " frames)\n");
  const std::string page = test_files::ReadAll(dir_.File("fox.html"));
  const json first = tool_test::PageJson(page);
  ASSERT_TRUE(first.is_object());
  ASSERT_EQ(first["clips"].size(), names.size());
  for (size_t k = 0; k < names.size(); ++k) {
    SCOPED_TRACE(names[k]);
    const json data = tool_test::PageJson(page, static_cast<int>(k));
    ExpectDataIsTheFile(data, exported[k]);
    EXPECT_EQ(data["name"], names[k]);
    EXPECT_EQ(data["source"], "Fox.glb");
    EXPECT_EQ(first["clips"][k]["name"], names[k]);
    EXPECT_EQ(first["clips"][k]["frameCount"], exported[k].frames.size());
    EXPECT_EQ(first["clips"][k]["fps"], data["fps"]);
  }
  EXPECT_TRUE(tool_test::PageJson(page, 3).is_null());
  EXPECT_EQ(LeftInTmp(), std::vector<std::string>{});

  // A glob: those it matches, in the file's order; one: a page of one.
  const struct {
    const char* glob;
    std::vector<size_t> shown;
  } globs[] = {{"*u*", {0, 2}}, {"W*", {1}}};
  for (const auto& c : globs) {
    SCOPED_TRACE(c.glob);
    ASSERT_EQ(Kin({"view", "-q", fox, "--animation", c.glob, "-o", "glob.html"})
                  .exitCode,
              0);
    const std::string globPage = test_files::ReadAll(dir_.File("glob.html"));
    ASSERT_EQ(tool_test::PageJson(globPage)["clips"].size(), c.shown.size());
    for (size_t k = 0; k < c.shown.size(); ++k) {
      ExpectDataIsTheFile(tool_test::PageJson(globPage, static_cast<int>(k)),
                          exported[c.shown[k]]);
    }
    EXPECT_TRUE(tool_test::PageJson(globPage, static_cast<int>(c.shown.size()))
                    .is_null());
  }

  // Two clips of one animation.
  const std::string bvh = std::string(KIN_EXAMPLES_DIR) + "/wave.bvh";
  ASSERT_EQ(Kin({"view", "-q", bvh, "-o", "clips.html", "--clip", "a=0:5",
                 "--clip", "b=6:9"})
                .exitCode,
            0);
  const std::string clips = test_files::ReadAll(dir_.File("clips.html"));
  EXPECT_EQ(tool_test::PageJson(clips, 0)["name"], "a");
  EXPECT_EQ(tool_test::PageJson(clips, 0)["frameCount"], 6);
  EXPECT_EQ(tool_test::PageJson(clips, 1)["name"], "b");
  EXPECT_EQ(tool_test::PageJson(clips, 1)["frameCount"], 4);
}

TEST_F(ViewCommand, FailuresFollowTheExitCodeRule) {
  dir_.Write("edge.kin", tool_test::EdgeFile());
  dir_.Write("none.kin", tool_test::FramelessFile());
  std::string damaged = tool_test::EdgeFile();
  damaged[damaged.size() - 1] ^= 0x7F;
  damaged.resize(damaged.size() - 2);
  dir_.Write("damaged.kin", damaged);
  dir_.Write("junk.bvh", "HIERARCHY\nthis is no BVH file\n");
  const std::string bvh = std::string(KIN_EXAMPLES_DIR) + "/wave.bvh";
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"view", "edge.kin", "-o", "out.html", "--fps", "0"},
       1,
       "--fps: '0' is not a frame rate"},
      {{"view", "edge.kin", "-o", "out.html", "--animation", "run"},
       1,
       "--animation applies to files that kin export reads"},
      {{"view", "edge.kin", "-o", "out.html", "--axes", "unreal"},
       1,
       "--axes applies to files that kin export reads"},
      {{"view", "edge.kin", "-o", "out.html", "--up", "w"},
       1,
       "--up: 'w' is not an up axis"},
      {{"view", bvh, "-o", "out.html", "--range", "9:2"}, 1, "--range"},
      {{"view", bvh, "-o", "out.html", "--space", "model"}, 1, "--space"},
      {{"view", bvh, "-o", "out.html", "--dry-run"}, 1, "--dry-run"},
      {{"view", "edge.kin", "-o", "edge.kin"}, 1, "is the input"},
      {{"view", bvh, "-o", "out.html", "--plugin", "no-such-plugin.so"},
       4,
       "no-such-plugin.so"},
      {{"view", "missing.kin", "-o", "out.html"}, 2, "missing.kin"},
      {{"view", "edge.kin", "-o", "no/such/dir/out.html"},
       2,
       "cannot write 'no/such/dir/out.html': the folder 'no/such/dir' does "
       "not exist: make it, or give -o 'no/such/dir/' to have it made"},
      {{"view", "damaged.kin", "-o", "out.html"}, 3, "damaged.kin"},
      {{"view", "none.kin", "-o", "out.html"}, 3, "no frame to show"},
      {{"view", "junk.bvh", "-o", "out.html"}, 3, "junk.bvh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const KinRun run = Kin(c.args);
    EXPECT_EQ(run.exitCode, c.exit) << run.err;
    EXPECT_EQ(run.err.rfind("kin: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(dir_.File("out.html")));
    EXPECT_EQ(LeftInTmp(), std::vector<std::string>{});
  }
  EXPECT_EQ(test_files::ReadAll(dir_.File("edge.kin")), tool_test::EdgeFile());
}

// -q leaves out the result line; -o with a directory names the page after
// the input there.
TEST_F(ViewCommand, QuietAndIntoADirectory) {
  dir_.Write("edge.kin", tool_test::EdgeFile());
  fs::create_directory(dir_.File("pages"));
  const KinRun run = Kin({"view", "-q", "edge.kin", "-o", "pages/"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(
      tool_test::PageJson(test_files::ReadAll(dir_.File("pages/edge.html")))
          .is_object());
  // A folder given with its slash is made, with its parents.
  const KinRun made = Kin({"view", "-q", "edge.kin", "-o", "new/deeper/"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_TRUE(fs::exists(dir_.File("new/deeper/edge.html")));
}

// With KIN_PROGRESS=always (stderr is a file here), a line for each stage,
// within $COLUMNS, cleared before any other line and at the end, and the
// same page as without; kin export's own line while an input is exported
// on the way; none with -q.
TEST_F(ViewCommand, ProgressLineByStage) {
  dir_.Write("long.kin", tool_test::LongFile(3000));
  const KinRun plain = Kin({"view", "long.kin", "-o", "plain.html"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(plain.err, tool_test::AssumedRateNote("long.kin"));
  const KinRun plainExport =
      Kin({"view", std::string(KIN_EXAMPLES_DIR) + "/wave.bvh", "-o",
           "plain-wave.html"});
  ASSERT_EQ(plainExport.exitCode, 0) << plainExport.err;

  progress_lines::ScopedVariable always("KIN_PROGRESS", "always");
  progress_lines::ScopedVariable columns("COLUMNS", "40");
  const KinRun run = Kin({"view", "long.kin", "-o", "long.html"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "long.kin -> long.html (2 bones, 3000 frames)\n");
  const progress_lines::Stderr split = progress_lines::Split(run.err);
  EXPECT_FALSE(split.malformed);
  EXPECT_TRUE(split.clearedBeforeText) << run.err;
  EXPECT_EQ(split.text, plain.err);
  EXPECT_EQ(Data("long.html"), Data("plain.html"));
  EXPECT_EQ("",
            progress_lines::FirstOutOfOrder(
                split.drawn,
                {"kin: reading long.kin", "kin: writing the page's frames",
                 "kin: putting the page together", "kin: writing long.html"}))
      << run.err;
  for (const std::string& line : split.drawn) {
    EXPECT_LE(line.size(), 39u) << line;
  }

  // Exported on the way: kin export's line first, then the stages.
  const KinRun exported = Kin(
      {"view", std::string(KIN_EXAMPLES_DIR) + "/wave.bvh", "-o", "wave.html"});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  const progress_lines::Stderr exportSplit =
      progress_lines::Split(exported.err);
  EXPECT_FALSE(exportSplit.malformed);
  EXPECT_TRUE(exportSplit.clearedBeforeText) << exported.err;
  EXPECT_EQ(exportSplit.text, plainExport.err);
  // Its share may have moved before its first line.
  const auto isExportLine = [](const std::string& line) {
    return std::regex_match(line, std::regex("kin: [0-9]+%, [01]/1 files.*"));
  };
  const int files =
      static_cast<int>(std::find_if(exportSplit.drawn.begin(),
                                    exportSplit.drawn.end(), isExportLine) -
                       exportSplit.drawn.begin());
  const int reading = progress_lines::FirstStartingWith(
      exportSplit.drawn, "kin: reading wave.kin");
  ASSERT_LT(files, static_cast<int>(exportSplit.drawn.size())) << exported.err;
  EXPECT_GT(reading, files) << exported.err;
  EXPECT_EQ(Data("wave.html"), Data("plain-wave.html"));

  // Quiet: nothing on stderr at all.
  const KinRun quiet = Kin({"view", "-q", "long.kin", "-o", "quiet.html"});
  ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(quiet.out, "");
}

}  // namespace
