// Runs the tests' second FBX referee: FBX2glTF (npm fbx2gltf 0.9.7, built on
// the FBX vendor's SDK 2019.2), which reads an FBX file with that SDK and
// bakes every node's transform at whole frames of a rate (24, 30 or 60 a
// second) into a binary glTF file, one animation per stack or take, named
// as it, each over the span of its keys. The build copies the program into
// the build tree and names it in KIN_FBX2GLTF_PATH.
//
// What the run prints is kept, and the frames each animation was baked
// over read from it ("Animation NAME: [FIRST - LAST]", frames at the rate
// on the file's time line).
#ifndef KIN_TESTS_HOST_IMPORT_FBX_REFEREE_CONVERTER_H_
#define KIN_TESTS_HOST_IMPORT_FBX_REFEREE_CONVERTER_H_

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "tests/support/run_kin.h"

namespace fbx_referee {

struct ConverterRun {
  bool ok = false;
  std::string message;  // why it failed: its exit and what it printed
  std::string glb;      // the file it wrote
  // Per animation: the first and last frame baked, at the rate.
  std::map<std::string, std::pair<int64_t, int64_t>> baked;
  std::string output;  // everything it printed
};

// Converts `fbx` at `rate` frames a second into `outBase`.glb; `scratch`
// (a test's own directory) takes the captured output.
inline ConverterRun RunConverter(const std::string& fbx, int rate,
                                 const std::string& outBase,
                                 const std::string& scratch) {
  ConverterRun run;
  const run_kin::KinRun result = run_kin::RunProgram(
      KIN_FBX2GLTF_PATH,
      {"--binary", "--anim-framerate", "bake" + std::to_string(rate), "-i", fbx,
       "-o", outBase},
      scratch, scratch);
  run.output = result.out + result.err;
  if (result.exitCode != 0) {
    run.message = "FBX2glTF failed on " + fbx + " (exit " +
                  std::to_string(result.exitCode) +
                  (result.timedOut ? ", timed out" : "") + "): " + run.output;
    return run;
  }
  std::istringstream lines(run.output);
  std::string line;
  const std::string animation = "Animation ";
  while (std::getline(lines, line)) {
    const size_t range = line.rfind(": [");
    if (line.rfind(animation, 0) != 0 || range == std::string::npos) continue;
    long long first = 0, last = 0;
    if (std::sscanf(line.c_str() + range, ": [%lld - %lld]", &first, &last) ==
        2) {
      run.baked[line.substr(animation.size(), range - animation.size())] = {
          first, last};
    }
  }
  run.glb = outBase + ".glb";
  run.ok = true;
  return run;
}

}  // namespace fbx_referee

#endif  // KIN_TESTS_HOST_IMPORT_FBX_REFEREE_CONVERTER_H_
