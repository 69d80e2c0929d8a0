// `kin export` on files made to crash, exhaust or mislead the importer, and
// under the signals that stop a run: each input ends with its exit code and
// one line saying what happened, within a time bound, leaving no file and
// no process behind, and a batch finishes every other input.
//
// The files are generated here (the large ones would not belong in the
// repository); three are edited copies of files in the samples folder (two
// of them stored in a .zae archive) and are left out when it is missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kin_parse.h"
#include "test_support.h"
#include "tests/support/run_kin.h"

namespace kin::host {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const std::string kExample = std::string(KIN_EXAMPLES_DIR) + "/wave.bvh";
const std::string kSamples = KIN_SAMPLES_DIR;

// A BVH skeleton of `joints` joints, each the only child of the one before,
// with one frame of motion.
std::string BvhChain(int joints) {
  std::string text =
      "HIERARCHY\nROOT J0\n{\nOFFSET 0 0 0\nCHANNELS 6 "
      "Xposition Yposition Zposition Zrotation Xrotation "
      "Yrotation\n";
  for (int i = 1; i < joints; ++i) {
    text += "JOINT J" + std::to_string(i) +
            "\n{\nOFFSET 0 1 0\nCHANNELS 3 Zrotation Xrotation Yrotation\n";
  }
  text += "End Site\n{\nOFFSET 0 1 0\n}\n";
  for (int i = 0; i < joints; ++i) text += "}\n";
  text += "MOTION\nFrames: 1\nFrame Time: 0.0333333\n";
  for (int i = 0; i < 6 + 3 * (joints - 1); ++i) text += "0 ";
  return text + "\n";
}

// A glTF scene whose `count` nodes each hold the next as their only child.
std::string GltfNodeChain(int count) {
  std::string text =
      R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
      R"("nodes":[)";
  for (int i = 0; i < count; ++i) {
    text += R"({"name":"n)" + std::to_string(i) + "\"";
    if (i + 1 < count) text += R"(,"children":[)" + std::to_string(i + 1) + "]";
    text += i + 1 < count ? "}," : "}";
  }
  return text + "]}";
}

// `bytes` in base64.
std::string Base64(const std::string& bytes) {
  static const char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<uint8_t>(bytes[i + 2]);
    text += kDigits[(group >> 18) & 63];
    text += kDigits[(group >> 12) & 63];
    text += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
    text += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
  }
  return text;
}

// A glTF file of two animations of one bone: "first" lasts a second,
// "second" 100,000 seconds (three million frames at 30 fps).
std::string TwoClipGltf() {
  const float values[] = {0, 1, 0, 100000,     0, 0,
                          0, 1, 0, 0.7071068f, 0, 0.7071068f};
  const std::string buffer(reinterpret_cast<const char*>(values),
                           sizeof values);
  std::string text =
      R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
      R"("nodes":[{"name":"Root","children":[1]},{"name":"Bone"}],)"
      R"("buffers":[{"byteLength":48,"uri":"data:application/)"
      R"(octet-stream;base64,)" +
      Base64(buffer) +
      R"("}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":8},)"
      R"({"buffer":0,"byteOffset":8,"byteLength":8},)"
      R"({"buffer":0,"byteOffset":16,"byteLength":32}],"accessors":[)"
      R"({"bufferView":0,"componentType":5126,"count":2,"type":"SCALAR",)"
      R"("min":[0],"max":[1]},)"
      R"({"bufferView":1,"componentType":5126,"count":2,"type":"SCALAR",)"
      R"("min":[0],"max":[100000]},)"
      R"({"bufferView":2,"componentType":5126,"count":2,"type":"VEC4"}],)"
      R"("animations":[)";
  const char* names[] = {"first", "second"};
  for (int i = 0; i < 2; ++i) {
    text += std::string(i > 0 ? "," : "") + R"({"name":")" + names[i] +
            R"(","samplers":[{"input":)" + std::to_string(i) +
            R"(,"output":2}],"channels":[{"sampler":0,"target":{"node":1,)"
            R"("path":"rotation"}}]})";
  }
  return text + "]}";
}

// A sample file with its first `from` after `after` replaced by `to`; empty
// when the samples folder or the text is missing.
std::string EditedSample(const std::string& path, const std::string& after,
                         const std::string& from, const std::string& to) {
  std::string text = kin_parse::ReadBytes(kSamples + "/" + path);
  const size_t anchor = text.find(after);
  if (anchor == std::string::npos) return "";
  const size_t at = text.find(from, anchor);
  if (at == std::string::npos) return "";
  return text.replace(at, from.size(), to);
}

// A zip archive that stores `bytes` uncompressed as its one file `name`, as
// a .zae COLLADA archive holds its document.
std::string StoredZip(const std::string& name, const std::string& bytes) {
  const auto number = [](uint32_t value, int size) {
    std::string text;
    for (int i = 0; i < size; ++i) {
      text += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return text;
  };
  const uint32_t crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
            static_cast<uInt>(bytes.size())));
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  // Version 2.0, no flags, stored, no time: then the CRC and both sizes.
  const std::string common = number(20, 2) + number(0, 2) + number(0, 2) +
                             number(0, 4) + number(crc, 4) + number(size, 4) +
                             number(size, 4) + number(name.size(), 2) +
                             number(0, 2);
  const std::string local = number(0x04034b50, 4) + common + name + bytes;
  const std::string central = number(0x02014b50, 4) + number(20, 2) + common +
                              number(0, 2) + number(0, 2) + number(0, 2) +
                              number(0, 4) + number(0, 4) + name;
  const std::string end = number(0x06054b50, 4) + number(0, 2) + number(0, 2) +
                          number(1, 2) + number(1, 2) +
                          number(central.size(), 4) + number(local.size(), 4) +
                          number(0, 2);
  return local + central + end;
}

struct Hostile {
  const char* name;
  std::function<std::string()> bytes;  // empty: not available here
  std::vector<std::string> options;
  int exitCode;
  const char* says;  // the line after "kin: FILE: "; empty for success
  std::chrono::seconds bound;
  bool inBatch = true;  // also run in the batch below
};

const std::vector<Hostile>& HostileFiles() {
  static const std::vector<Hostile> files = {
      // kin's BVH reader limits nesting without recursing (the joint
      // 1,025 levels down opens on line 4098).
      {"chain.bvh",
       [] { return BvhChain(30000); },
       {},
       3,
       "cannot import: line 4098: joints nest deeper than 1024 levels",
       std::chrono::seconds(60)},
      // The glTF importer limits nesting before anything recurses.
      {"brackets.gltf",
       [] { return std::string(200000, '[') + std::string(200000, ']'); },
       {},
       3,
       "cannot import: the JSON nests deeper than 64 levels",
       std::chrono::seconds(60)},
      {"nodes.gltf",
       [] { return GltfNodeChain(100000); },
       {},
       3,
       "cannot import: nodes nest deeper than 1024 levels (node 1025)",
       std::chrono::seconds(60)},
      // One index in a <p> that is not a number, in a .zae archive (which
      // Assimp reads): the import grows without end, several hundred MB a
      // second.
      {"grow.zae",
       [] {
         const std::string text =
             EditedSample("collada/RiggedSimple.dae", "<p>", " 59 ", " 5! ");
         return text.empty() ? text : StoredZip("RiggedSimple.dae", text);
       },
       {"--max-memory", "256M"},
       3,
       "the import needed more than 256 MiB",
       std::chrono::seconds(60)},
      // The same file, given time only.
      {"slow.zae",
       [] {
         const std::string text =
             EditedSample("collada/RiggedSimple.dae", "<p>", " 59 ", " 5! ");
         return text.empty() ? text : StoredZip("RiggedSimple.dae", text);
       },
       {"--max-memory", "1024T", "--timeout", "1"},
       3,
       "the import took longer than 1 second",
       std::chrono::seconds(60),
       false},
      // A CUBICSPLINE sampler with one value per key instead of three.
      {"cubic.gltf",
       [] {
         return EditedSample("gltf/SimpleSkin.gltf", "\"samplers\"",
                             "\"LINEAR\"", "\"CUBICSPLINE\"");
       },
       {},
       3,
       "cannot import: animation 'animation_0' (0), channel 0, sampler 0 "
       "output: accessor 6 has 12 elements, where 12 keys with CUBICSPLINE "
       "interpolation need 36 (in-tangent, value and out-tangent per key)",
       std::chrono::seconds(60)},
  };
  return files;
}

// Names the file in test output.
void PrintTo(const Hostile& file, std::ostream* out) { *out << file.name; }

// The files under `dir`, by path relative to it.
std::vector<std::string> FilesUnder(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    names.push_back(entry.path().lexically_relative(dir).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// No report of a sanitizer from kin or any of its children.
void ExpectNoSanitizerReport(const std::string& err) {
  EXPECT_EQ(std::string::npos, err.find("Sanitizer")) << err;
  EXPECT_EQ(std::string::npos, err.find("runtime error")) << err;
}

TEST(HostileBatch, RunTimeNotesAreNotCountedAsKinsLines) {
  // A busy machine makes LeakSanitizer write notes between kin's lines;
  // error reports stay, for ExpectNoSanitizerReport to find.
  const std::string notes =
      "kin: a.bvh: bad row\n"
      "==4711==Unable to get registers from thread 4712.\n"
      "kin: b.bvh: bad row\n"
      "==88==ERROR: AddressSanitizer: heap-buffer-overflow\n"
      "==88==WARNING: LeakSanitizer is disabled\n";
  EXPECT_EQ(
      "kin: a.bvh: bad row\n"
      "kin: b.bvh: bad row\n"
      "==88==ERROR: AddressSanitizer: heap-buffer-overflow\n"
      "==88==WARNING: LeakSanitizer is disabled\n",
      run_kin::KinOwnLines(notes));
  EXPECT_EQ("kin: no newline", run_kin::KinOwnLines("kin: no newline"));
}

class HostileInput : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileInput, EndsWithItsCodeAndLineLeavingNothingBehind) {
  const Hostile& file = GetParam();
  const std::string bytes = file.bytes();
  if (bytes.empty()) GTEST_SKIP() << "no samples folder at " << kSamples;
  TempDir dir;
  const std::string input = dir.Write(file.name, bytes);
  fs::create_directory(dir / "out");
  std::vector<std::string> args = {"export", input, "-o", dir / "out"};
  args.insert(args.end(), file.options.begin(), file.options.end());

  const run_kin::KinRun run =
      run_kin::RunKin(args, dir.path(), dir.path(), 0, file.bound);
  ASSERT_FALSE(run.timedOut)
      << "still running after " << file.bound.count() << " s";
  EXPECT_FALSE(run.processesLeft);
  EXPECT_EQ(file.exitCode, run.exitCode) << run.err;
  ExpectNoSanitizerReport(run.err);
  const std::string stem = fs::path(file.name).stem().string();
  if (file.exitCode == 0) {
    kin_parse::KinFile kin;
    std::string error;
    EXPECT_TRUE(
        kin_parse::ParseFile(dir / ("out/" + stem + ".kin"), &kin, &error))
        << error;
    EXPECT_EQ(Sorted({file.name, "out", "out/" + stem + ".kin"}),
              FilesUnder(dir.path()));
  } else {
    EXPECT_EQ("kin: " + input + ": " + file.says + "\n", run.err);
    EXPECT_EQ(Sorted({file.name, "out"}), FilesUnder(dir.path()));
  }
}

INSTANTIATE_TEST_SUITE_P(Generated, HostileInput,
                         ::testing::ValuesIn(HostileFiles()),
                         [](const ::testing::TestParamInfo<Hostile>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

TEST(HostileBatch, EveryOtherInputIsExported) {
  // All the failing files at once with three good ones, two at a time:
  // each failure is one line as it fails and one after the summary, every
  // good file is exported whole.
  TempDir dir;
  fs::create_directory(dir / "out");
  std::vector<std::string> args = {"export", "-j",        "2",
                                   "-o",     dir / "out", "--max-memory",
                                   "256M",   "--timeout", "20"};
  std::vector<std::string> good;
  for (const char* name : {"first.bvh", "middle.bvh", "last.bvh"}) {
    good.push_back(dir.Write(name, kin_parse::ReadBytes(kExample)));
  }
  args.push_back(good[0]);
  int failing = 0;
  for (const Hostile& file : HostileFiles()) {
    if (file.exitCode == 0 || !file.inBatch) continue;
    const std::string bytes = file.bytes();
    if (bytes.empty()) continue;
    args.push_back(dir.Write(file.name, bytes));
    ++failing;
    if (failing == 2) args.push_back(good[1]);
  }
  args.push_back(good[2]);
  const run_kin::KinRun run =
      run_kin::RunKin(args, dir.path(), dir.path(), 0, std::chrono::minutes(3));
  ASSERT_FALSE(run.timedOut);
  EXPECT_FALSE(run.processesLeft);
  EXPECT_EQ(3, run.exitCode) << run.err;
  ExpectNoSanitizerReport(run.err);
  const std::string own = run_kin::KinOwnLines(run.err);
  EXPECT_EQ(2 * failing, std::count(own.begin(), own.end(), '\n')) << run.err;
  std::istringstream lines(own);
  int named = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("kin: failed: ", 0) != 0) continue;
    ++named;
    EXPECT_NE(std::string::npos,
              own.find("kin: " +
                       line.substr(std::string("kin: failed: ").size()) + "\n"))
        << line;
  }
  EXPECT_EQ(failing, named) << run.err;
  EXPECT_NE(
      std::string::npos,
      run.out.find("kin export: 3 of " + std::to_string(failing + 3) +
                   " files exported, " + std::to_string(failing) + " failed\n"))
      << run.out;
  std::vector<std::string> outputs;
  for (const std::string& name : FilesUnder(dir / "out")) {
    outputs.push_back(name);
  }
  EXPECT_EQ((std::vector<std::string>{"first.kin", "last.kin", "middle.kin"}),
            outputs);
  for (const std::string& name : outputs) {
    kin_parse::KinFile kin;
    std::string error;
    ASSERT_TRUE(kin_parse::ParseFile(dir / ("out/" + name), &kin, &error))
        << error;
    EXPECT_EQ(30, kin.frameCount) << name;
  }
}

TEST(StopSignals, StopTheExportRemoveTheTemporaryFilesAndKeepTheOldOutput) {
  // A long export of the example (five million frames, over a GB) stopped
  // once its temporary file has begun to grow.
  const struct {
    int signal;
    int exitCode;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const auto& c : cases) {
    SCOPED_TRACE(sigabbrev_np(c.signal));
    TempDir dir;
    const std::string older = dir.Write("wave.kin", "older");
    chmod(older.c_str(), 0640);
    const run_kin::KinProcess process = run_kin::StartKin(
        {"export", kExample, "--fps", "1000000", "-o", dir.path()}, dir.path(),
        dir.path());
    ASSERT_GT(process.pid, 0);
    // The job writes into a hidden directory of its own beside the output.
    const bool growing = testing::WaitFor([&dir] {
      std::error_code error;
      for (const auto& entry :
           fs::recursive_directory_iterator(dir.path(), error)) {
        const std::string folder =
            entry.path().parent_path().filename().string();
        std::error_code sized;
        if (folder.rfind(".wave.kin.", 0) == 0 &&
            fs::file_size(entry.path(), sized) > 0 && !sized) {
          return true;
        }
      }
      return false;
    });
    kill(process.pid, c.signal);
    const run_kin::KinRun run =
        run_kin::FinishKin(process, std::chrono::seconds(60));
    ASSERT_TRUE(growing) << "the export never began writing";
    ASSERT_FALSE(run.timedOut);
    EXPECT_FALSE(run.processesLeft);
    EXPECT_EQ(c.exitCode, run.exitCode) << run.err;
    EXPECT_EQ("kin: stopped by " + std::string("SIG") + sigabbrev_np(c.signal) +
                  ": 1 input cut short and 0 not started; their outputs are "
                  "as they were\nkin: cut short: " +
                  kExample + "\n",
              run.err);
    EXPECT_EQ("older", kin_parse::ReadBytes(older));
    struct stat status;
    ASSERT_EQ(0, stat(older.c_str(), &status));
    EXPECT_EQ(0640u, status.st_mode & 07777);
    EXPECT_EQ((std::vector<std::string>{"wave.kin"}), FilesUnder(dir.path()));
  }
}

// An input with several outputs writes them all into the run's private
// directory before any is put in place: a stop removes the finished ones
// with the one being written.
TEST(StopSignals, RemoveEveryOutputOfAnInputWrittenSoFar) {
  TempDir dir;
  const std::string input = dir.Write("two.gltf", TwoClipGltf());
  fs::create_directory(dir / "out");
  const std::string older = dir.Write("out/two_first.kin", "older");
  const run_kin::KinProcess process = run_kin::StartKin(
      {"export", input, "--animation", "*", "-o", dir / "out"}, dir.path(),
      dir.path());
  ASSERT_GT(process.pid, 0);
  // "first" is whole and "second" has begun, both in the job's directory.
  std::vector<std::string> seen;
  const bool both = testing::WaitFor([&dir, &seen] {
    seen.clear();
    std::error_code error;
    for (const auto& entry :
         fs::recursive_directory_iterator(dir / "out", error)) {
      const std::string folder = entry.path().parent_path().filename().string();
      std::error_code sized;
      if (folder.rfind(".two.kin.", 0) == 0 &&
          fs::file_size(entry.path(), sized) > 0 && !sized) {
        seen.push_back(entry.path().filename().string());
      }
    }
    std::sort(seen.begin(), seen.end());
    return seen.size() == 2;
  });
  kill(process.pid, SIGINT);
  const run_kin::KinRun run =
      run_kin::FinishKin(process, std::chrono::seconds(60));
  ASSERT_TRUE(both) << "the export never began its second output";
  // Input 0's first and second outputs, by the names it writes them under.
  EXPECT_EQ((std::vector<std::string>{"0-0", "0-1"}), seen);
  ASSERT_FALSE(run.timedOut);
  EXPECT_FALSE(run.processesLeft);
  EXPECT_EQ(130, run.exitCode) << run.err;
  EXPECT_EQ(
      "kin: stopped by SIGINT: 1 input cut short and 0 not started; their "
      "outputs are as they were\nkin: cut short: " +
          input + "\n",
      run.err);
  EXPECT_EQ("older", kin_parse::ReadBytes(older));
  EXPECT_EQ(Sorted({"out", "out/two_first.kin", "two.gltf"}),
            FilesUnder(dir.path()));
}

}  // namespace
}  // namespace kin::host
