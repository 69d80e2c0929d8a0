// Exports one clip of a glTF file with `kin export` and checks the whole
// output against `gltf_reference::GltfReference`: the name, the bones
// (names and tree), the frame count (frames 0 to floor(last key × 30 +
// 0.001), none past the end, at 30 fps, given so that the frames of clips keyed
// at 24 fps fall between keys), and every record of every frame.
//
// Positions agree within 1e-5 × max(1, |expected|): the output is float32
// (relative precision 6e-8) of values the host computes in double from
// float32 keys, so that leaves two orders of magnitude for rounding, while
// a wrong key, interpolation or parent transform is off by far more.
// Rotations agree within 1e-5 per component, either sign, and no bone's
// quaternion changes hemisphere from one frame to the next.
#ifndef KIN_TESTS_HOST_IMPORT_GLTF_GLTF_EXPORT_CHECK_H_
#define KIN_TESTS_HOST_IMPORT_GLTF_GLTF_EXPORT_CHECK_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "gltf_reference.h"
#include "kin_parse.h"
#include "tests/support/run_kin.h"

namespace gltf_test {

// Collects mismatches and reports the first few, with their count.
class Mismatches {
 public:
  void Add(const std::string& what) {
    if (count_++ < 8) first_ += "\n  " + what;
  }
  void Report(const std::string& context) const {
    if (count_ > 0) {
      ADD_FAILURE() << context << ": " << count_
                    << " mismatches, first:" << first_;
    }
  }

 private:
  int count_ = 0;
  std::string first_;
};

inline void ExpectExportMatchesReference(const std::string& input, int clip,
                                         const std::string& scratch) {
  SCOPED_TRACE(input + " clip " + std::to_string(clip));
  const gltf_reference::GltfReference reference(input);
  const std::string output = scratch + "/clip" + std::to_string(clip) + ".kin";
  const run_kin::KinRun run =
      run_kin::RunKin({"export", input, "--animation", std::to_string(clip),
                       "--fps", "30", "-o", output},
                      scratch);
  ASSERT_EQ(0, run.exitCode) << run.err;
  kin_parse::KinFile file;
  std::string error;
  ASSERT_TRUE(kin_parse::ParseFile(output, &file, &error)) << error;

  EXPECT_EQ(reference.AnimationName(clip), file.name);
  const auto& bones = reference.Bones();
  ASSERT_EQ(bones.size(), file.bones.size());
  for (size_t b = 0; b < bones.size(); ++b) {
    EXPECT_EQ(bones[b].name, file.bones[b].name) << "bone " << b;
    EXPECT_EQ(bones[b].parent, file.bones[b].parent) << "bone " << b;
  }
  constexpr double kFps = 30;
  const int frames =
      static_cast<int>(std::floor(reference.LastKey(clip) * kFps + 0.001)) + 1;
  EXPECT_EQ(frames, file.frameCount);
  ASSERT_EQ(static_cast<size_t>(frames), file.frames.size());

  Mismatches mismatches;
  for (int n = 0; n < frames; ++n) {
    const auto& frame = file.frames[n];
    EXPECT_EQ(n, frame.offset);
    const std::vector<gltf_reference::Record> expected =
        reference.Pose(clip, n / kFps, 0.001 / kFps);
    for (size_t b = 0; b < bones.size(); ++b) {
      const auto& got = frame.records[b];
      const auto& want = expected[b];
      std::ostringstream where;
      where << "frame " << n << ", bone " << b << " '" << bones[b].name
            << "': ";
      for (int i = 0; i < 3; ++i) {
        const double tolerance =
            1e-5 * std::max(1.0, std::fabs(want.position[i]));
        if (!(std::fabs(got[i] - want.position[i]) <= tolerance)) {
          mismatches.Add(where.str() + "position " + std::to_string(i) +
                         " is " + std::to_string(got[i]) + ", expected " +
                         std::to_string(want.position[i]));
        }
      }
      double dot = 0;
      for (int i = 0; i < 4; ++i) dot += got[3 + i] * want.rotation[i];
      const double sign = dot < 0 ? -1 : 1;
      for (int i = 0; i < 4; ++i) {
        if (!(std::fabs(sign * got[3 + i] - want.rotation[i]) <= 1e-5)) {
          mismatches.Add(where.str() + "rotation " + std::to_string(i) +
                         " is " + std::to_string(sign * got[3 + i]) +
                         ", expected " + std::to_string(want.rotation[i]));
        }
      }
      if (n > 0) {
        const auto& before = file.frames[n - 1].records[b];
        double step = 0;
        for (int i = 3; i < 7; ++i) step += before[i] * got[i];
        if (step < 0) mismatches.Add(where.str() + "the quaternion flips sign");
      }
    }
  }
  mismatches.Report(input + " clip " + std::to_string(clip));
}

}  // namespace gltf_test

#endif  // KIN_TESTS_HOST_IMPORT_GLTF_GLTF_EXPORT_CHECK_H_
