// Where the outputs of a `kin export` run go, and how each one appears.
//
// `ResolveOutputPaths` names each input's plain output (mirroring the tree
// of a folder named); an input whose outputs are named after its clips
// (`OutputsNamedByClip`) writes `ClipOutputPath`s beside it instead.
// `KeepExtensionsWhereOutputsMeet` tells apart the outputs of a.dae and
// a.gltf; `OutputClaims` refuses two outputs of a run that would still be
// one file, and an output that would be an input.
//
// An input's job writes its files into a private `TemporaryDirectory`
// beside its outputs (one a run shares among its inputs); each file is then
// renamed over its output (`Commit`, through base/replace_file.h, which
// every command that writes a file uses), or removed, so that a failed
// export leaves neither a partial file nor a damaged older one.
#ifndef KIN_HOST_JOB_OUTPUT_FILES_H_
#define KIN_HOST_JOB_OUTPUT_FILES_H_

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "host/job/export_options.h"
#include "host/job/input_files.h"

namespace kin::host {

// Whether `options.output` names a directory (or is empty: the current
// one): it ends with '/' or is an existing directory.
bool OutputIsDirectory(const ExportOptions& options);

// Makes the directory `options.output` names with a trailing '/', with its
// parents, when it does not exist yet; nothing for any other output. Fails
// (I/O) when it cannot be made, saying why.
Status MakeOutputDirectory(const ExportOptions& options);

// Whether each output of an input is named after its clip: --animation is
// given (a name, an index or a glob: exporting Walk and then Run from one
// file writes two files) or --clip is, and the output is a directory.
bool OutputsNamedByClip(const ExportOptions& options);

// A clip's name as part of a file name: every byte other than an ASCII
// letter or digit, '-', '_', '.' or a byte of a multi-byte UTF-8 character
// (0x80 and above) becomes '_', and so does a leading '.'; an empty name
// becomes the clip's `index` in decimal.
std::string SafeClipName(const std::string& name, int index);

// The output of the clip `name` (index `index`) of an input whose plain
// output is `plain`: `<stem>_<SafeClipName>.<extension>` in the same
// directory (walk.kin, "Run 2" -> walk_Run_2.kin).
std::string ClipOutputPath(const std::string& plain, const std::string& name,
                           int index);

// The plain output path of each input file: `options.output` itself when
// it names a file, else `<stem>.<extension in lower case>` in that
// directory, or in the current directory when it is empty. A file found
// under a folder named keeps its folder's path under that folder
// (`InputFile::under`) below the output directory: `-o out/` writes
// samples/bvh/dab.bvh, found under samples/, to out/bvh/dab.kin, and
// without -o to bvh/dab.kin. Fails (usage) when a file
// output is given for several files, for a folder or for outputs named
// after clips (a glob in --animation, or more than one --clip); (I/O) when
// a file output's folder does not exist, saying how to have it made.
Result<std::vector<std::string>> ResolveOutputPaths(
    const ExportOptions& options, const std::vector<InputFile>& files,
    const std::string& extension);

// `ResolveOutputPaths` for `options.inputs`, each a file named itself.
Result<std::vector<std::string>> ResolveOutputPaths(
    const ExportOptions& options, const std::string& extension);

// Makes the folder that `output` lies in, with its parents, when it does
// not exist yet (a folder of a mirrored tree). Fails (I/O) when it cannot
// be made, saying why.
Status MakeFolderOf(const std::string& output);

// One output of a run as planned, before any is claimed.
struct PlannedOutput {
  std::string input;
  std::string output;
  // Named after its input (in an output directory), so that it may take
  // another name; false for an output the user named.
  bool namedAfterInput = false;
};

// Where outputs named after their inputs would be one file (however spelt)
// and their inputs' names differ, each keeps its input's extension before
// its own: `a/Rig.dae` and `b/Rig.gltf` with `-o out/` write
// out/Rig.dae.kin and out/Rig.gltf.kin, not both out/Rig.kin. Returns one
// line for each such meeting ("'a/Rig.dae' and 'b/Rig.gltf' would both
// write 'out/Rig.kin': each keeps its extension, 'out/Rig.dae.kin' and
// 'out/Rig.gltf.kin'"). Outputs that would still be one file (one file
// given twice, or a.bvh from two folders) are left as they are, for
// `OutputClaims` to refuse.
std::vector<std::string> KeepExtensionsWhereOutputsMeet(
    std::vector<PlannedOutput>* outputs);

// What a refusal of two inputs writing one output adds, when it is known
// before any input is read: how to choose.
inline constexpr const char* kOutputChoiceAdvice =
    ": give each file once, or send them to different places (each its own "
    "-o, in separate runs or manifest jobs; or a folder above both, whose "
    "tree -o DIR/ mirrors)";

// The outputs the inputs of a run have claimed. Each input (an `owner`
// number of the caller's) claims its outputs before it writes them.
class OutputClaims {
 public:
  // `inputs`: every input of the run, which no output may be.
  explicit OutputClaims(const std::vector<std::string>& inputs);

  // Claims `output` for `owner`, whose input `input` names it in messages.
  // Fails (usage) when another owner claimed the same file, however its
  // path is spelt or through whichever links (the message ending with
  // `advice`), or when it is an input of the run.
  Status Claim(const std::string& output, size_t owner,
               const std::string& input, const std::string& advice = "");
  // Claims every output named after a clip of the input whose plain output
  // is `plain`, before its clips are known. Fails (usage) when another
  // owner claimed those of the same plain output, the message ending with
  // `advice`.
  Status ClaimClipNames(const std::string& plain, size_t owner,
                        const std::string& input,
                        const std::string& advice = "");
  // Gives up every claim of `owner`.
  void Release(size_t owner);

 private:
  struct Claimant {
    size_t owner;
    std::string input;
    std::string spelt;  // the output as its claimant wrote it
  };
  Status ClaimKey(const std::string& key, const std::string& shown,
                  size_t owner, const std::string& input,
                  const std::string& advice);

  // The inputs that exist, by device and inode.
  std::map<std::pair<dev_t, ino_t>, std::string> inputs_;
  // By the file claimed, however spelt.
  std::map<std::string, Claimant> claims_;
};

// A private directory beside outputs, where jobs write their files; removed
// with everything in it when this goes away. Movable, not
// copyable.
class TemporaryDirectory {
 public:
  // Creates the directory, open to its owner only, under a hidden name of
  // its own in the directory of `output`'s final target (see
  // `MakeHiddenBeside`). Fails (I/O, naming the output) when it cannot.
  static Result<TemporaryDirectory> CreateBeside(const std::string& output);

  TemporaryDirectory(TemporaryDirectory&& other) noexcept;
  TemporaryDirectory& operator=(TemporaryDirectory&&) = delete;
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  ~TemporaryDirectory();

  // The directory; empty once discarded or moved from.
  const std::string& path() const { return path_; }
  // Puts the file `name` of the directory (a plain name: no '/') in place
  // of `output`, as `TemporaryFile::Commit` does: through links, keeping
  // the mode and owner of a file it replaces; across file systems by a copy
  // beside the output's final target. Fails (I/O, naming the output) when
  // it cannot, and when `name` is no regular file of the directory.
  Status Commit(const std::string& name, const std::string& output);
  // Removes the directory with everything in it now.
  void Discard();

 private:
  explicit TemporaryDirectory(std::string path) : path_(std::move(path)) {}

  std::string path_;
};

}  // namespace kin::host

#endif  // KIN_HOST_JOB_OUTPUT_FILES_H_
