// Prints a judgement of the second FBX referee (referee_check.h) as the
// sample tests print theirs, and fails the test where kin is off:
//   [ referee  ] FILE, clip 'C' (at R a second, N bones): position off by
//                ... (every judged clip)
//   [ limit    ] FILE, clip 'C': 'Model' and below left to the reference: why
//   [ not judged ] FILE, clip 'C': why (left to the reference)
//   [ note     ] FILE: what was done otherwise than asked
#ifndef KIN_TESTS_HOST_IMPORT_FBX_REFEREE_REPORT_H_
#define KIN_TESTS_HOST_IMPORT_FBX_REFEREE_REPORT_H_

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "referee_check.h"

namespace fbx_referee {

// Prints `judgement` of the file called `label`; a failure for an error
// and for every judged clip that does not pass, with what `describe` says
// of the clip (if given). Returns how many clips were judged (with a frame
// compared).
inline int ExpectAgreesWithReferee(
    const std::string& label, const FileJudgement& judgement,
    const std::function<std::string(const std::string&)>& describe = {}) {
  const char* file = label.c_str();
  if (!judgement.error.empty()) {
    std::printf("[ referee  ] %s: not judged: %s\n", file,
                judgement.error.c_str());
    ADD_FAILURE() << label << ": " << judgement.error;
    return 0;
  }
  for (const std::string& note : judgement.notes) {
    std::printf("[ note     ] %s: %s\n", file, note.c_str());
  }
  int judged = 0;
  for (const ClipJudgement& clip : judgement.clips) {
    const char* name = clip.clip.c_str();
    if (!clip.judged) {
      std::printf("[ not judged ] %s, clip '%s': %s; left to the reference\n",
                  file, name, clip.note.c_str());
      continue;
    }
    for (const auto& [model, why] : clip.limits) {
      std::printf(
          "[ limit    ] %s, clip '%s': '%s' and below left to the "
          "reference: %s\n",
          file, name, model.c_str(), why.c_str());
    }
    std::string leftOut;
    for (const std::string& bone : clip.leftOut) leftOut += " " + bone;
    if (!leftOut.empty()) {
      std::printf("[ limit    ] %s, clip '%s': bones not judged:%s\n", file,
                  name, leftOut.c_str());
    }
    if (clip.bonesJudged == 0 && clip.measure.problems.empty()) {
      std::printf(
          "[ not judged ] %s, clip '%s': every bone is left to the "
          "reference\n",
          file, name);
      continue;
    }
    judged += clip.measure.framesCompared > 0 ? 1 : 0;
    std::printf("[ referee  ] %s, clip '%s' (at %d a second, %d bones): %s\n",
                file, name, judgement.rate, clip.bonesJudged,
                clip.measure.Summary().c_str());
    EXPECT_TRUE(clip.measure.Passes())
        << label << ", clip '" << clip.clip
        << "' against the referee: " << clip.measure.positionFailures
        << " positions beyond " << fbx_export_check::kPositionTolerance
        << " of the figure, " << clip.measure.rotationFailures
        << " rotations beyond 1-|dot| " << fbx_export_check::kRotationTolerance
        << "; " << clip.measure.Summary()
        << (describe ? "\n" + describe(clip.clip) : std::string());
  }
  if (judged == 0) {
    std::printf(
        "[ not judged ] %s: no clip of it is within the referee's "
        "reach\n",
        file);
  }
  return judged;
}

}  // namespace fbx_referee

#endif  // KIN_TESTS_HOST_IMPORT_FBX_REFEREE_REPORT_H_
