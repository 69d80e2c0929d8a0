// Where the outputs of a `kin export` run go, and how each one appears.
//
// `ResolveOutputPaths` names one output per input. `TemporaryOutput` is the
// file the plug-in writes: created empty beside the output, then renamed
// over it (`Commit`) or removed, so that a failed export leaves neither a
// partial file nor a damaged older one.
#ifndef KIN_HOST_OUTPUT_FILES_H_
#define KIN_HOST_OUTPUT_FILES_H_

#include <string>
#include <vector>

#include "host/export_options.h"
#include "reader/result.h"

namespace kin::host {

// The output path of each input: `options.output` itself when it names a
// file (one input only), else `<stem>.<extension in lower case>` in that
// directory, or in the current directory when it is empty. Fails (usage)
// when a file output is given for several inputs, two inputs would write
// the same file, or an output would be an input itself.
Result<std::vector<std::string>> ResolveOutputPaths(
    const ExportOptions& options, const std::string& extension);

// The file a write to `output` lands in: `output` itself, or, when it is a
// symbolic link, the file the link leads to (links followed to the end,
// even to a file that does not exist yet). Fails (I/O, naming `output`)
// when a link cannot be read or the links loop.
Result<std::string> FinalTarget(const std::string& output);

// An empty file beside an output, removed when this goes away unless it was
// committed. Movable, not copyable.
class TemporaryOutput {
 public:
  // Creates the file, with the permissions a new file gets, under a hidden
  // name of its own in the directory of the output's final target (see
  // `FinalTarget`), so that a link given as the output is written through,
  // not replaced. Fails (I/O, naming the output) when it cannot.
  static Result<TemporaryOutput> CreateBeside(const std::string& output);

  TemporaryOutput(TemporaryOutput&& other) noexcept;
  TemporaryOutput& operator=(TemporaryOutput&&) = delete;
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;
  ~TemporaryOutput();

  // The temporary file; empty once committed, discarded or moved from.
  const std::string& path() const { return path_; }
  // Whether anything is still at the temporary path.
  bool Exists() const;
  // Renames the file over the output's final target. A file it replaces
  // keeps its permissions (and its owner, where the system allows). Fails
  // (I/O, naming the output) when the rename fails; the temporary file is
  // removed either way.
  Status Commit();
  // Removes the file now.
  void Discard();

 private:
  TemporaryOutput(std::string path, std::string output, std::string target)
      : path_(std::move(path)),
        output_(std::move(output)),
        target_(std::move(target)) {}

  std::string path_;  // empty once committed or moved from
  std::string output_;
  std::string target_;
};

}  // namespace kin::host

#endif  // KIN_HOST_OUTPUT_FILES_H_
