// `kin export` of an FBX file judged against the tests' second referee, the
// FBX converter built on the FBX vendor's SDK (referee_converter.h):
//
//   1. The rate: the file's own frame rate as `kin export --list` gives it
//      when the converter bakes at it (24, 30 or 60 a second), else 30.
//   2. A copy of the file with a null keyed over each clip's window, from
//      its start to kin's last frame (referee_window.h), so that the
//      converter bakes every frame kin writes.
//   3. `kin export --animation '*' --space model --axes gltf --units m
//      --fps RATE` of the file and of the copy (the converter writes metres
//      and +Y up, right-handed), with `--source-units cm` and `--source-up
//      y` for a file that states neither (the SDK's reading of such files);
//      the copy's export must equal the file's on the file's bones.
//   4. The converter on the copy; its .glb read back (referee_glb.h), each
//      node's world transform composed at every sample.
//   5. Per clip, every bone of kin's output (by name; kin's own "root" at
//      the scene root) at every frame n against the node's world transform
//      at the sample of the same time (the converter's first baked frame
//      is in its output): the position within 1e-4 of the figure's size,
//      the rotation (the world transform's, with its scale removed) within
//      1e-5 in 1 - |dot| (kin_export_check.h), but for the bones at or
//      below a model the referee cannot judge (referee_limits.h), which are
//      left to the tests' own reference and listed.
#ifndef KIN_TESTS_HOST_IMPORT_FBX_REFEREE_CHECK_H_
#define KIN_TESTS_HOST_IMPORT_FBX_REFEREE_CHECK_H_

#include <string>
#include <vector>

#include "kin_export_check.h"
#include "referee_limits.h"

namespace fbx_referee {

struct ClipJudgement {
  std::string clip;
  // False when the referee cannot judge the clip at all (`note` says why):
  // it is left to the tests' own reference.
  bool judged = false;
  std::string note;
  fbx_export_check::Measure measure;
  Limits limits;                     // models left to the reference, why
  std::vector<std::string> leftOut;  // kin's bones at or below them
  int bonesJudged = 0;
};

struct FileJudgement {
  // Why the judgement could not be made (kin or the converter refused the
  // file, a copy could not be written): a failure.
  std::string error;
  int rate = 0;
  std::vector<std::string> notes;  // what was done otherwise than asked
  std::vector<ClipJudgement> clips;
};

// Judges `kin export` of the FBX file `input` as above, working in
// `scratch` (a test's own directory).
FileJudgement JudgeByReferee(const std::string& input,
                             const std::string& scratch);

}  // namespace fbx_referee

#endif  // KIN_TESTS_HOST_IMPORT_FBX_REFEREE_CHECK_H_
