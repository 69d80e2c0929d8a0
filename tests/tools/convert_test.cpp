// `kin convert`: the glTF it writes holds the KIN file's bones, tree, frames
// and events as the README says, read back with tinygltf's loader; what
// glTF cannot hold is changed as documented; and the command's failures
// follow the exit-code rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "convert/gltf_writer.h"
#include "reader/reader.h"
#include "tests/support/progress_lines.h"
#include "tests/support/run_kin.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/gltf_file.h"
#include "tests/tools/tool_fixtures.h"
#include "tools/bounded_read.h"

namespace {

using nlohmann::json;
using run_kin::KinRun;
using tool_test::Bits;

KinRun Kin(const std::vector<std::string>& args,
           const test_files::TempDir& dir) {
  return tool_test::KinIn(dir, args);
}

// The channel of `animation` that drives `path` of node `node`: its
// sampler's input and output accessors, or {-1, -1}.
std::pair<int, int> ChannelAccessors(const tinygltf::Animation& animation,
                                     int node, const std::string& path) {
  for (const tinygltf::AnimationChannel& channel : animation.channels) {
    if (channel.target_node == node && channel.target_path == path) {
      const tinygltf::AnimationSampler& sampler =
          animation.samplers.at(channel.sampler);
      EXPECT_EQ(sampler.interpolation, "LINEAR");
      return {sampler.input, sampler.output};
    }
  }
  return {-1, -1};
}

// The extras the README promises for `animation`, from the KIN model.
json ExpectedExtras(const kin::reader::Animation& animation) {
  json events = json::array();
  for (const kin::reader::Event& event : animation.events) {
    events.push_back({{"frame", event.offset},
                      {"name", event.name},
                      {"value", event.value}});
  }
  return {{"kin",
           {{"events", events},
            {"valueA", animation.valueA},
            {"valueB", animation.valueB}}}};
}

// Checks that `read` holds `animation` at `fps` with every value as the
// KIN file has it, bit for bit (the files here hold unit rotations only).
void ExpectSameAnimation(const tool_test::GltfRead& read,
                         const kin::reader::Animation& animation, double fps) {
  const tinygltf::Model& model = read.model;
  const size_t bones = animation.bones.size();
  ASSERT_EQ(model.nodes.size(), bones);
  ASSERT_EQ(model.scenes.size(), 1u);
  EXPECT_EQ(model.defaultScene, 0);
  EXPECT_EQ(model.scenes[0].nodes, std::vector<int>{0});
  ASSERT_EQ(model.animations.size(), 1u);
  const tinygltf::Animation& clip = model.animations[0];
  EXPECT_EQ(clip.name, animation.name);
  EXPECT_EQ(clip.channels.size(), 2 * bones);
  EXPECT_EQ(read.json["animations"][0]["extras"], ExpectedExtras(animation));

  const size_t frames = animation.frames.size();
  for (size_t k = 0; k < bones; ++k) {
    SCOPED_TRACE("bone " + std::to_string(k) + " " + animation.bones[k].name);
    const tinygltf::Node& node = model.nodes[k];
    EXPECT_EQ(node.name, animation.bones[k].name);
    std::vector<int> children;
    for (size_t c = 0; c < bones; ++c) {
      if (animation.bones[c].parent == static_cast<int32_t>(k)) {
        children.push_back(static_cast<int>(c));
      }
    }
    EXPECT_EQ(node.children, children);
    const kin::reader::Record& rest = animation.frames[0].records[k];
    ASSERT_EQ(node.translation.size(), 3u);
    ASSERT_EQ(node.rotation.size(), 4u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(node.translation[i], static_cast<double>(rest[i]));
    }
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(node.rotation[i], static_cast<double>(rest[3 + i]));
    }

    const auto [tInput, translations] =
        ChannelAccessors(clip, static_cast<int>(k), "translation");
    const auto [rInput, rotations] =
        ChannelAccessors(clip, static_cast<int>(k), "rotation");
    ASSERT_GE(translations, 0);
    ASSERT_GE(rotations, 0);
    for (const int input : {tInput, rInput}) {
      const std::vector<float> times = tool_test::AccessorFloats(model, input);
      ASSERT_EQ(times.size(), frames);
      for (size_t n = 0; n < frames; ++n) {
        ASSERT_EQ(times[n], static_cast<float>(static_cast<double>(n) / fps))
            << "frame " << n;
      }
      EXPECT_EQ(model.accessors[input].minValues, std::vector<double>{0.0});
      EXPECT_EQ(model.accessors[input].maxValues,
                std::vector<double>{static_cast<double>(times.back())});
    }
    const std::vector<float> t = tool_test::AccessorFloats(model, translations);
    const std::vector<float> r = tool_test::AccessorFloats(model, rotations);
    ASSERT_EQ(t.size(), 3 * frames);
    ASSERT_EQ(r.size(), 4 * frames);
    for (size_t n = 0; n < frames; ++n) {
      const kin::reader::Record& record = animation.frames[n].records[k];
      for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Bits(t[3 * n + i]), Bits(record[i])) << "frame " << n;
      }
      for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(Bits(r[4 * n + i]), Bits(record[3 + i])) << "frame " << n;
      }
    }
  }
}

class ConvertSource : public ::testing::TestWithParam<tool_test::Source> {};

// Every exported source, written both ways, reads back as the KIN file.
TEST_P(ConvertSource, HoldsEveryBoneFrameAndEvent) {
  test_files::TempDir dir;
  const std::string kin = tool_test::ExportToKin(GetParam().path, dir);
  ASSERT_FALSE(kin.empty());
  const auto animation = kin::reader::ReadFile(kin);
  ASSERT_TRUE(animation) << animation.error().message;
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "glb" : "gltf");
    const std::string output = dir.File(binary ? "out.glb" : "out.gltf");
    const KinRun run = Kin({"convert", kin, "-o", output}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, tool_test::AssumedRateNote(kin));
    const tool_test::GltfRead read =
        tool_test::ReadGltf(test_files::ReadAll(output), binary);
    ASSERT_TRUE(read.ok) << read.error;
    ExpectSameAnimation(read, animation.value(), 30);
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, ConvertSource,
                         ::testing::ValuesIn(tool_test::ExportSources()),
                         [](const auto& info) { return info.param.label; });

// Events on frames, values past 2^31 and an empty event list, at a rate
// other than the default; --fps sets the key times.
TEST(Convert, EventsWordsAndRate) {
  test_files::TempDir dir;
  const std::string with = dir.File("with.kin");
  const KinRun exported =
      Kin({"export", "-q", std::string(KIN_EXAMPLES_DIR) + "/wave.bvh", "-o",
           with, "--event", "3:wave start:4294967295", "--event", "29:end",
           "--event", "0:first:2147483648", "--value-a", "0xffffffff",
           "--value-b", "0x7fffffff"},
          dir);
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  const auto animation = kin::reader::ReadFile(with);
  ASSERT_TRUE(animation);
  ASSERT_EQ(animation.value().events.size(), 3u);  // in file order

  const KinRun run = Kin({"convert", with, "-o", "w.glb", "--fps", "24"}, dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("no frame rate"), std::string::npos) << run.err;
  const tool_test::GltfRead read =
      tool_test::ReadGltf(test_files::ReadAll(dir.File("w.glb")), true);
  ASSERT_TRUE(read.ok) << read.error;
  ExpectSameAnimation(read, animation.value(), 24);
  // Numbers as JSON integers, never with a fraction.
  const std::string text = read.json["animations"][0]["extras"].dump();
  EXPECT_NE(text.find("\"value\":4294967295"), std::string::npos) << text;
  EXPECT_NE(text.find("\"valueA\":4294967295"), std::string::npos) << text;

  // No events: an empty list, not null.
  const std::string plain =
      tool_test::ExportToKin(std::string(KIN_EXAMPLES_DIR) + "/wave.bvh", dir);
  ASSERT_EQ(Kin({"convert", plain, "-o", "p.gltf"}, dir).exitCode, 0);
  const tool_test::GltfRead empty =
      tool_test::ReadGltf(test_files::ReadAll(dir.File("p.gltf")), false);
  ASSERT_TRUE(empty.ok) << empty.error;
  EXPECT_EQ(empty.json["animations"][0]["extras"]["kin"]["events"],
            json::array());
}

// What glTF cannot hold, changed as the README says, with one warning per
// kind of change.
TEST(Convert, ChangesWhatGltfCannotHold) {
  test_files::TempDir dir;
  const std::string input = dir.Write("edge.kin", tool_test::EdgeFile());
  const KinRun run = Kin({"convert", input, "-o", "edge.gltf"}, dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("kin: " + input +
                         ": warning: 2 rotations were not of unit length"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("warning: 2 translations and 2 rotations held NaN"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("warning: 3 names were not UTF-8"), std::string::npos)
      << run.err;

  const tool_test::GltfRead read =
      tool_test::ReadGltf(test_files::ReadAll(dir.File("edge.gltf")), false);
  ASSERT_TRUE(read.ok) << read.error;
  const tinygltf::Model& model = read.model;
  const std::string fffd = "\xEF\xBF\xBD";
  EXPECT_EQ(model.animations.at(0).name, "edge" + fffd);
  ASSERT_EQ(model.nodes.size(), 4u);
  EXPECT_EQ(model.nodes[1].name, "sp" + fffd + "ne");
  EXPECT_EQ(read.json["animations"][0]["extras"],
            json::parse(R"({"kin": {"events": [
                {"frame": -2, "name": "before", "value": 4294967295},
                {"frame": 1, "name": "st\ufffdp", "value": 5},
                {"frame": 10, "name": "after", "value": 0}],
              "valueA": 2147483648, "valueB": 7}})"));

  const float h = tool_test::kHalfSqrt2;
  // Per bone: the translations and rotations of frames 0, 1, 2.
  const std::vector<std::vector<float>> translations = {
      {0, 1, 0, 0, 1, 0, 1, 1, 0},                        // NaN: frame 0's held
      {0, 0.5f, 0, 0, 0.5f, 0, 0, 0.5f, 0},               // as written
      {0, 0.3f, 0, 0, 0.3f, 0, 0, 0.3f, 0},               // as written
      {0.2f, -0.5f, 0, 0.2f, -0.5f, 0, 0.2f, -0.5f, 0}};  // +inf: held
  const std::vector<std::vector<float>> rotations = {
      {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1},
      // (0,0,2,0) divided by 2; length 0 holds it; a unit one as it is.
      {0, 0, 1, 0, 0, 0, 1, 0, 0.6f, 0, 0, 0.8f},
      // An infinity holds frame 0's; 1.000001 is within the tolerance.
      {0, h, 0, h, 0, h, 0, h, 0, 0, 0, 1.000001f},
      // (0,0,0,3) divided by 3.
      {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}};
  const tinygltf::Animation& clip = model.animations[0];
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE("bone " + std::to_string(k));
    const std::vector<float> t = tool_test::AccessorFloats(
        model, ChannelAccessors(clip, k, "translation").second);
    const std::vector<float> r = tool_test::AccessorFloats(
        model, ChannelAccessors(clip, k, "rotation").second);
    ASSERT_EQ(t.size(), translations[k].size());
    ASSERT_EQ(r.size(), rotations[k].size());
    for (size_t i = 0; i < t.size(); ++i) {
      EXPECT_EQ(Bits(t[i]), Bits(translations[k][i])) << "component " << i;
    }
    for (size_t i = 0; i < r.size(); ++i) {
      EXPECT_EQ(Bits(r[i]), Bits(rotations[k][i])) << "component " << i;
    }
    // The rest transform is frame 0's written key.
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(model.nodes[k].rotation[i], static_cast<double>(r[i]));
    }
  }
}

// Each failure: its exit code, one "kin: " line that says what is wrong,
// nothing on stdout and no output file.
TEST(Convert, FailuresFollowTheExitCodeRule) {
  test_files::TempDir dir;
  dir.Write("edge.kin", tool_test::EdgeFile());
  dir.Write("none.kin", tool_test::FramelessFile());
  std::string damaged = tool_test::EdgeFile();
  damaged[0] = 'X';
  dir.Write("damaged.kin", damaged);
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"convert", "edge.kin", "-o", "out.fbx"}, 1, "does not end in .gltf"},
      {{"convert", "edge.kin", "-o", "out"}, 1, "does not end in .gltf"},
      {{"convert", "edge.kin", "-o", "out.gltf", "--fps", "0"},
       1,
       "--fps: '0' is not a frame rate"},
      {{"convert", "edge.kin", "-o", "out.gltf", "--fps", "nan"},
       1,
       "is not a frame rate"},
      {{"convert", "edge.kin", "-o", "out.gltf", "extra.kin"}, 1, ""},
      {{"convert", "missing.kin", "-o", "out.gltf"}, 2, "missing.kin"},
      {{"convert", "edge.kin", "-o", "no/such/dir/out.gltf"},
       2,
       "cannot write 'no/such/dir/out.gltf': the folder 'no/such/dir' does "
       "not exist: make it, or give -o 'no/such/dir/' to have it made"},
      {{"convert", "damaged.kin", "-o", "out.gltf"}, 3, "damaged.kin"},
      {{"convert", "none.kin", "-o", "out.gltf"}, 3, "has no frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const KinRun run = Kin(c.args, dir);
    EXPECT_EQ(run.exitCode, c.exit) << run.err;
    EXPECT_EQ(run.err.rfind("kin: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.gltf")));
  }
  // A glTF path that is the input itself is refused before anything is
  // read or written.
  const std::string same = dir.Write("same.gltf", tool_test::EdgeFile());
  const KinRun run = Kin({"convert", same, "-o", same}, dir);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(test_files::ReadAll(same), tool_test::EdgeFile());
  // Only the outputs named above were ever made.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"damaged.kin", "edge.kin",
                                            "none.kin", "same.gltf"}));
}

// Without -o the output is the input's name with .gltf, in the current
// directory; -o with a directory puts it there.
TEST(Convert, NamesTheOutputAfterTheInput) {
  test_files::TempDir dir;
  std::filesystem::create_directory(dir.File("clips"));
  std::filesystem::create_directory(dir.File("out"));
  dir.Write("clips/edge.kin", tool_test::EdgeFile());
  const KinRun here = Kin({"convert", "clips/edge.kin"}, dir);
  ASSERT_EQ(here.exitCode, 0) << here.err;
  // Without --fps: a note on the rate assumed, on stderr, first.
  EXPECT_EQ(here.err.rfind(tool_test::AssumedRateNote("clips/edge.kin"), 0), 0u)
      << here.err;
  EXPECT_EQ(here.out, "clips/edge.kin -> edge.gltf (4 bones, 3 frames)\n");
  EXPECT_TRUE(std::filesystem::exists(dir.File("edge.gltf")));
  const KinRun there = Kin({"convert", "clips/edge.kin", "-o", "out"}, dir);
  ASSERT_EQ(there.exitCode, 0) << there.err;
  EXPECT_EQ(there.out, "clips/edge.kin -> out/edge.gltf (4 bones, 3 frames)\n");
  EXPECT_TRUE(std::filesystem::exists(dir.File("out/edge.gltf")));
  // A folder given with its slash is made, with its parents, as kin export
  // makes it.
  const KinRun made = Kin(
      {"convert", "clips/edge.kin", "-o", "new/deeper/", "--fps", "30"}, dir);
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_TRUE(std::filesystem::exists(dir.File("new/deeper/edge.gltf")));
}

// Times are n / fps in single precision until two frames would share one;
// the refusal names the first two that would.
TEST(GltfKeyTimes, StrictlyIncreasingOrRefused) {
  const auto times = kin::tools::GltfKeyTimes(455, 29.97);
  ASSERT_TRUE(times);
  for (size_t n = 0; n < 455; ++n) {
    ASSERT_EQ(times.value()[n], static_cast<float>(n / 29.97));
  }
  // Past 2^24 frames even a rate of 1 cannot be told apart; the first
  // collision is where the single-precision quotients first repeat.
  const size_t frames = (size_t{1} << 24) + 2;
  const auto refused = kin::tools::GltfKeyTimes(frames, 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, kin::ErrorKind::kInvalidInput);
  size_t first = 0;
  for (size_t n = 1; n < frames && first == 0; ++n) {
    if (static_cast<float>(n) == static_cast<float>(n - 1)) first = n;
  }
  ASSERT_NE(first, 0u);
  EXPECT_NE(refused.error().message.find("frames " + std::to_string(first - 1) +
                                         " and " + std::to_string(first) +
                                         " would get the same time"),
            std::string::npos)
      << refused.error().message;
}

// The commands that hold a file whole refuse one whose records pass their
// limit, counted without reading the records; at the limit, the file is
// read as the reader reads it.
// With KIN_PROGRESS=always (stderr is a file here), a line for each stage,
// within $COLUMNS, cleared before the note and at the end; the file is the
// same as without; never with KIN_PROGRESS=never, nor by default.
TEST(Convert, ProgressLineByStage) {
  test_files::TempDir dir;
  dir.Write("long.kin", tool_test::LongFile(3000));
  const KinRun plain = Kin({"convert", "long.kin", "-o", "plain.glb"}, dir);
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(plain.err, tool_test::AssumedRateNote("long.kin"));
  {
    progress_lines::ScopedVariable never("KIN_PROGRESS", "never");
    const KinRun run = Kin({"convert", "long.kin", "-o", "never.glb"}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, plain.err);
  }
  progress_lines::ScopedVariable always("KIN_PROGRESS", "always");
  progress_lines::ScopedVariable columns("COLUMNS", "40");
  const KinRun run = Kin({"convert", "long.kin", "-o", "long.glb"}, dir);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const progress_lines::Stderr split = progress_lines::Split(run.err);
  EXPECT_FALSE(split.malformed);
  EXPECT_TRUE(split.clearedBeforeText) << run.err;
  EXPECT_EQ(split.text, plain.err);
  EXPECT_EQ(run.out, "long.kin -> long.glb (2 bones, 3000 frames)\n");
  EXPECT_EQ(test_files::ReadAll(dir.File("long.glb")),
            test_files::ReadAll(dir.File("plain.glb")));
  // Each stage shows as it begins, in order.
  EXPECT_EQ("", progress_lines::FirstOutOfOrder(
                    split.drawn,
                    {"kin: reading long.kin", "kin: making glTF keys",
                     "kin: encoding the glTF file", "kin: writing long.glb"}))
      << run.err;
  for (const std::string& line : split.drawn) {
    EXPECT_LE(line.size(), 39u) << line;
  }
}

TEST(ReadFileWithin, RefusesRecordsPastTheLimitAndReadsTheRest) {
  test_files::TempDir dir;
  dir.Write("edge.kin", tool_test::EdgeFile());
  const std::string path = dir.File("edge.kin");
  const auto whole = kin::reader::ReadFile(path);
  ASSERT_TRUE(whole);
  const size_t bones = whole.value().bones.size();
  const size_t frames = whole.value().frames.size();
  ASSERT_GT(bones * frames, 1u);
  const uint64_t bytes = bones * frames * 7 * sizeof(float);

  const auto within = kin::tools::ReadFileWithin(path, bytes, "kin convert");
  ASSERT_TRUE(within) << within.error().message;
  EXPECT_EQ(within.value().frames.size(), frames);
  EXPECT_EQ(within.value().frames.back().records,
            whole.value().frames.back().records);

  const auto refused =
      kin::tools::ReadFileWithin(path, bytes - 1, "kin convert");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, kin::ErrorKind::kInvalidInput);
  EXPECT_NE(refused.error().message.find(path + ": " + std::to_string(frames) +
                                         " frames of " + std::to_string(bones) +
                                         " bones"),
            std::string::npos)
      << refused.error().message;
  EXPECT_NE(refused.error().message.find("kin convert holds in memory"),
            std::string::npos);

  const auto missing =
      kin::tools::ReadFileWithin(dir.File("none.kin"), bytes, "kin convert");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, kin::ErrorKind::kIo);
}

// The reading and the keys tell how far they are: rising counts of the
// file's bytes and of one key per bone and frame, ending with the whole;
// what is read and written is the same as without.
TEST(ReadFileWithin, TellsTheBytesReadAndTheKeysMade) {
  test_files::TempDir dir;
  const std::string path = dir.Write("long.kin", tool_test::LongFile(5000));
  const int64_t size = static_cast<int64_t>(std::filesystem::file_size(path));
  std::vector<std::pair<int64_t, int64_t>> heard;
  const auto hear = [&heard](int64_t done, int64_t total) {
    heard.emplace_back(done, total);
  };
  const auto read =
      kin::tools::ReadFileWithin(path, uint64_t{1} << 30, "kin convert", hear);
  ASSERT_TRUE(read) << read.error().message;
  const auto whole = kin::reader::ReadFile(path);
  ASSERT_TRUE(whole);
  EXPECT_EQ(read.value().frames.back().records,
            whole.value().frames.back().records);
  // At least the first read and the last (the file is under a MiB),
  // rising, ending with the file's size.
  ASSERT_GE(heard.size(), 2u);
  EXPECT_EQ(heard.back(), std::make_pair(size, size));
  for (size_t i = 1; i < heard.size(); ++i) {
    EXPECT_GT(heard[i].first, heard[i - 1].first);
    EXPECT_EQ(heard[i].second, size);
  }

  heard.clear();
  const auto file = kin::tools::WriteGltf(
      read.value(), 30, kin::tools::GltfContainer::kBinary, hear);
  ASSERT_TRUE(file) << file.error().message;
  const int64_t keys = 2 * 5000;
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back(), std::make_pair(keys, keys));
  // Every few hundred frames, not every frame.
  EXPECT_GE(heard.size(), static_cast<size_t>(keys / 1000));
  EXPECT_LE(heard.size(), static_cast<size_t>(keys / 100));
  for (size_t i = 1; i < heard.size(); ++i) {
    EXPECT_GT(heard[i].first, heard[i - 1].first);
    EXPECT_EQ(heard[i].second, keys);
  }
  const auto quiet = kin::tools::WriteGltf(read.value(), 30,
                                           kin::tools::GltfContainer::kBinary);
  ASSERT_TRUE(quiet);
  EXPECT_EQ(quiet.value().bytes, file.value().bytes);
}

}  // namespace
