// The KIN files that the `kin convert` and `kin view` tests feed in: the
// bundled example and the real samples, each exported by `kin export`, and
// a small file built byte by byte that holds what glTF cannot (rotations of
// other lengths than 1, NaN and infinities, names that are not UTF-8,
// events outside the frames, words past 2^31).
#ifndef KIN_TESTS_TOOLS_TOOL_FIXTURES_H_
#define KIN_TESTS_TOOLS_TOOL_FIXTURES_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/kin_bytes.h"
#include "tests/support/run_kin.h"
#include "tests/support/temp_dir.h"

namespace tool_test {

// An animation file that `kin export` reads.
struct Source {
  std::string label;  // names the case in test output
  std::string path;
};

inline void PrintTo(const Source& source, std::ostream* out) {
  *out << source.label;
}

// The bundled example, then the samples (where their folder exists) that
// between them cover every format and the shapes that matter here: a
// two-bone chain of two frames, long clips, a deep tree, a skin whose
// joints meet at a node above them.
inline std::vector<Source> ExportSources() {
  std::vector<Source> sources = {
      {"example_wave", std::string(KIN_EXAMPLES_DIR) + "/wave.bvh"}};
  const std::string samples = KIN_SAMPLES_DIR;
  for (const char* path :
       {"bvh/test_simple.bvh", "bvh/jumping_jacks.bvh", "bvh/dab.bvh",
        "gltf/Fox.glb", "gltf/RiggedFigure.gltf", "gltf/SimpleSkin.gltf",
        "fbx/animation_with_skeleton.fbx", "fbx/huesitos.fbx",
        "collada/RiggedSimple.dae"}) {
    const std::string file = samples + "/" + path;
    if (!std::filesystem::exists(file)) continue;
    std::string label = path;
    for (char& c : label) {
      if (c == '/' || c == '.') c = '_';
    }
    sources.push_back({label, file});
  }
  return sources;
}

// What kin convert and kin view print on stderr when a KIN file is timed
// at the rate they assume (no --fps).
inline std::string AssumedRateNote(const std::string& input) {
  return "kin: " + input +
         ": note: a KIN file stores no frame rate: 30 fps assumed (choose "
         "one with --fps)\n";
}

// Runs kin with `args` in `dir`, with `dir` as its temporary directory too;
// fails the test when kin does not exit normally.
inline run_kin::KinRun KinIn(const test_files::TempDir& dir,
                             const std::vector<std::string>& args) {
  const run_kin::KinRun run =
      run_kin::RunKin(args, dir.path().string(), dir.path().string());
  EXPECT_NE(run.exitCode, -1) << "kin did not exit normally";
  return run;
}

// Exports `input` with `kin export` into `dir` and returns the KIN file's
// path; fails the test and returns "" when the export fails.
inline std::string ExportToKin(const std::string& input,
                               const test_files::TempDir& dir) {
  const std::string output =
      dir.File(std::filesystem::path(input).stem().string() + ".kin");
  const run_kin::KinRun run = run_kin::RunKin(
      {"export", "-q", input, "-o", output}, dir.path().string());
  if (run.exitCode != 0) {
    ADD_FAILURE() << "kin export " << input << " failed (" << run.exitCode
                  << "):\n"
                  << run.err;
    return "";
  }
  return output;
}

inline uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

inline kin_bytes::Record Rec(float px, float py, float pz, float qx, float qy,
                             float qz, float qw) {
  return {
      {Bits(px), Bits(py), Bits(pz), Bits(qx), Bits(qy), Bits(qz), Bits(qw)}};
}

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInf = std::numeric_limits<float>::infinity();
inline constexpr float kHalfSqrt2 = 0.70710677f;

// The edge file's words and names.
inline constexpr uint32_t kEdgeValueA = 0x80000000u;
inline constexpr uint32_t kEdgeValueB = 7;
inline const char kEdgeName[] = "edge\xff";
inline const char kStrayBone[] = "sp\xffne";

// Four bones, hips (root) -> "sp\xffne" -> head, and hips -> leg, over
// three frames:
// - frame 0: every value finite; the spine's rotation (0, 0, 2, 0) has
//   length 2;
// - frame 1: NaN in the hips' position, +inf in the leg's, a spine rotation
//   of length 0 and an infinite head rotation;
// - frame 2: a leg rotation of length 3, and a head rotation of length
//   1.000001, close enough to 1 to be written as it is.
// Events at offsets -2 (value 0xffffffff), 1 (a Latin-1 name) and 10.
inline std::string EdgeFile() {
  using kin_bytes::Frame;
  const float h = kHalfSqrt2;
  return kin_bytes::File({
      kin_bytes::Info(kEdgeName, 3, kEdgeValueA, kEdgeValueB),
      kin_bytes::Events(
          {{-2, 0xFFFFFFFFu, "before"}, {1, 5, "st\xe9p"}, {10, 0, "after"}}),
      kin_bytes::Skeleton(
          {"hips", {{kStrayBone, {{"head", {}}}}, {"leg", {}}}}),
      Frame(0, {Rec(0, 1, 0, 0, 0, 0, 1), Rec(0, 0.5f, 0, 0, 0, 2, 0),
                Rec(0, 0.3f, 0, 0, h, 0, h), Rec(0.2f, -0.5f, 0, 0, 0, 0, 1)}),
      Frame(1,
            {Rec(kNaN, 1, 0, 0, 0, 0, 1), Rec(0, 0.5f, 0, 0, 0, 0, 0),
             Rec(0, 0.3f, 0, kInf, 0, 0, 1), Rec(kInf, -0.5f, 0, 0, 0, 0, 1)}),
      Frame(2, {Rec(1, 1, 0, 0, 0, 0, 1), Rec(0, 0.5f, 0, 0.6f, 0, 0, 0.8f),
                Rec(0, 0.3f, 0, 0, 0, 0, 1.000001f),
                Rec(0.2f, -0.5f, 0, 0, 0, 0, 3)}),
  });
}

// One bone, one frame: the smallest animation glTF can hold.
inline std::string OneFrameFile() {
  return kin_bytes::File({kin_bytes::Info("still", 1, 0, 0),
                          kin_bytes::Events({{0, 1, "only"}}),
                          kin_bytes::Skeleton({"root", {}}),
                          kin_bytes::Frame(0, {Rec(1, 2, 3, 0, 0, 0, 1)})});
}

// Names that would end the page's script element or open an HTML comment
// if written as they are; two bones, two frames.
inline const char kMarkupName[] = "</script><!--name";
inline const char kMarkupBone[] = "<b>root</b>";
inline const char kMarkupEvent[] = "</SCRIPT>";
inline std::string MarkupFile() {
  return kin_bytes::File({kin_bytes::Info(kMarkupName, 2, 0, 0),
                          kin_bytes::Events({{1, 2, kMarkupEvent}}),
                          kin_bytes::Skeleton({kMarkupBone, {{"a&b\"'", {}}}}),
                          kin_bytes::Frame(0, {Rec(0, 0, 0, 0, 0, 0, 1),
                                               Rec(0, 1, 0, 0, 0, 0, 1)}),
                          kin_bytes::Frame(1, {Rec(0, 0, 0, 0, 0, 0, 1),
                                               Rec(1, 0, 0, 0, 0, 0, 1)})});
}

// A valid KIN file with no frames (an empty range).
inline std::string FramelessFile() {
  return kin_bytes::File({kin_bytes::Info("none", 0, 0, 0),
                          kin_bytes::Events({}),
                          kin_bytes::Skeleton({"root", {}})});
}

// A KIN file of two bones moving along x and y over `frames` frames: long
// enough for every stage of a command to report.
inline std::string LongFile(int frames) {
  std::vector<std::string> chunks = {
      kin_bytes::Info("long", frames, 0, 0), kin_bytes::Events({}),
      kin_bytes::Skeleton({"root", {{"tip", {}}}})};
  for (int n = 0; n < frames; ++n) {
    const float t = static_cast<float>(n);
    chunks.push_back(kin_bytes::Frame(
        n, {Rec(t, 0, 0, 0, 0, 0, 1), Rec(0, t, 0, 0, 0, 0, 1)}));
  }
  return kin_bytes::File(chunks);
}

}  // namespace tool_test

#endif  // KIN_TESTS_TOOLS_TOOL_FIXTURES_H_
