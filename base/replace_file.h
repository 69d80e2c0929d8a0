// Putting a file in place whole or not at all: every command that writes a
// file (`kin export`, `kin convert`, `kin view`) writes it under a hidden
// temporary name beside its target and then renames it over the target, so
// that a failure leaves neither a partial file nor a damaged older one.
//
// The target is the output's final target: when the output is a symbolic
// link, the file the link leads to, so that a link given as the output is
// written through, not replaced. A file that is replaced keeps its mode and
// (where the system allows) its owner. POSIX.
#ifndef KIN_BASE_REPLACE_FILE_H_
#define KIN_BASE_REPLACE_FILE_H_

#include <functional>
#include <string>
#include <utility>

#include "base/result.h"

namespace kin {

// The file a write to `output` lands in: `output` itself, or, when it is a
// symbolic link, the file the link leads to (links followed to the end,
// even to a file that does not exist yet). Fails (I/O, naming `output`)
// when a link cannot be read or the links loop.
Result<std::string> FinalTarget(const std::string& output);

// Makes a file or directory under a free hidden name beside the final
// target of `output` (".walk.kin.1234-5.tmp"): `make` tries one name and
// returns 0, or the errno of its failure (EEXIST: taken, another name is
// tried). Returns the name made, and sets `*target` to the final target.
// Fails (I/O, naming `output`) as `FinalTarget` does, when `make` fails
// otherwise, and when no free name is found.
Result<std::string> MakeHiddenBeside(
    const std::string& output,
    const std::function<int(const std::string& name)>& make,
    std::string* target);

// Renames `from` over `target`, first giving it the mode (and, where
// allowed, the owner) of a regular file there. Returns 0, or the errno of
// the failure; `from` stays where it is on failure.
int RenameOver(const std::string& from, const std::string& target);

// Writes `bytes` to a new temporary file beside `output`'s final target and
// renames it over that target. Fails (I/O, "cannot write 'OUTPUT': " and
// the system's reason) when the file cannot be made, written or renamed;
// nothing is left beside the output then, and an older file is untouched.
Status ReplaceFile(const std::string& output, const std::string& bytes);

// An empty file beside an output, removed when this goes away unless it was
// committed. Movable, not copyable.
class TemporaryFile {
 public:
  // Creates the file, with the permissions a new file gets, under a hidden
  // name of its own beside the output's final target (see
  // `MakeHiddenBeside`). Fails (I/O, naming the output) when it cannot.
  static Result<TemporaryFile> CreateBeside(const std::string& output);

  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  // The temporary file; empty once committed, discarded or moved from.
  const std::string& path() const { return path_; }
  // Whether anything is still at the temporary path.
  bool Exists() const;
  // Renames the file over the output's final target (`RenameOver`). Fails
  // (I/O, naming the output) when the rename fails; the temporary file is
  // removed either way.
  Status Commit();
  // Removes the file now.
  void Discard();

 private:
  friend Status ReplaceFile(const std::string& output,
                            const std::string& bytes);
  TemporaryFile(std::string path, std::string output, std::string target)
      : path_(std::move(path)),
        output_(std::move(output)),
        target_(std::move(target)) {}

  std::string path_;  // empty once committed or moved from
  std::string output_;
  std::string target_;
};

}  // namespace kin

#endif  // KIN_BASE_REPLACE_FILE_H_
