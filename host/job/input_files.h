// The files a `kin export` run reads, from the inputs it is given (on the
// command line or in a manifest's job).
//
// A file named stands for itself, whatever its name, and fails in its own
// job when it cannot be read; but one that only comes with animation files
// (a glTF buffer, an image: `companion_files.h`) is skipped with a
// warning. A folder stands for every animation file under it, at any depth:
// each file whose name ends in an extension kin reads
// (`IsFolderAnimationFile`) and that is no companion, in the order of their
// paths (bytewise, each folder's entries sorted by name). Names starting
// with '.' are left out, and so is anything but regular files and folders;
// a link to a file counts as the file, a link to a folder is not followed
// (with a warning), and a folder met twice (a bind mount) is walked once.
#ifndef KIN_HOST_JOB_INPUT_FILES_H_
#define KIN_HOST_JOB_INPUT_FILES_H_

#include <cstddef>
#include <string>
#include <vector>

#include "base/result.h"

namespace kin::host {

// One file of a run.
struct InputFile {
  // The file: as named, or the folder named joined with its path under it
  // ("samples/bvh/dab.bvh").
  std::string path;
  // The folder named that it was found under ("samples/"); empty for a
  // file named itself.
  std::string folder;
  // The path of its own folder under `folder` ("bvh"); empty at the top of
  // `folder` and for a file named itself.
  std::string under;
};

// The deepest a folder's files are looked for, in folders below it.
inline constexpr int kMaxFolderDepth = 64;
// The most files one run finds in folders.
inline constexpr size_t kMaxFolderFiles = 100000;
// The most names one run looks at in folders, animation files or not.
inline constexpr size_t kMaxFolderEntries = 1000000;

// The files `inputs` stand for, in the order of the inputs, each folder's
// files in the order above; adds a line to `warnings` for each file
// skipped or link not followed ("skipped 'x.bin': a glTF buffer, not an
// animation file"), on failure too. A path that does not exist stays, for
// its job to report. Fails (usage) when a folder holds no animation file
// (naming it and the extensions kin reads), when every input was skipped,
// when a folder's folders nest deeper than `kMaxFolderDepth`, or when the
// folders hold more than `kMaxFolderFiles` animation files or
// `kMaxFolderEntries` names; (I/O) when a folder cannot be read, saying
// why.
Result<std::vector<InputFile>> FindInputFiles(
    const std::vector<std::string>& inputs, std::vector<std::string>* warnings);

}  // namespace kin::host

#endif  // KIN_HOST_JOB_INPUT_FILES_H_
