/*
 * Decides where each input's output is written and checks that plan before any file is written.
 * ResolveOutputPaths turns -o and the inputs into plain output paths, and
 * KeepExtensionsWhereOutputsMeet renames outputs named after inputs whose paths would be one file.
 * OutputClaims then records which owner writes which file, so that two inputs cannot share an
 * output and no output is an input. Key supplies the spelling-independent notion of "the same
 * file" that both the renaming and the claims compare. A TemporaryDirectory holds a job's files
 * until Commit renames each over its output, or until Discard or the destructor removes them all.
 */
#include "host/job/output_files.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <map>

#include "base/errno_text.h"
#include "base/replace_file.h"

namespace kin::host {
namespace {

namespace fs = std::filesystem;

// The file `path` names, however it is spelt: absolute, with `.`, `..` and
// the links of the part that exists resolved.
std::string Key(const std::string& path) {
  std::error_code error;
  // Falls back step by step: when the path cannot be made absolute, its lexical normal form; when
  // it cannot be resolved, the absolute path normalized. Because weakly_canonical resolves only
  // the existing prefix, 'out/./a.kin' and 'out/a.kin' give one key even before either file
  // exists.
  const fs::path absolute = fs::absolute(path, error);
  if (error) return fs::path(path).lexically_normal().string();
  const fs::path canonical = fs::weakly_canonical(absolute, error);
  if (error) return absolute.lexically_normal().string();
  return canonical.string();
}

}  // namespace

bool OutputIsDirectory(const ExportOptions& options) {
  // The error-code overload keeps is_directory from throwing, and an error counts as no directory,
  // so an unreadable path is taken as a file name.
  std::error_code status;
  return options.output.empty() || options.output.back() == '/' ||
         fs::is_directory(options.output, status);
}

Status MakeOutputDirectory(const ExportOptions& options) {
  // Only a trailing '/' asks for the directory to be made. An existing directory named without
  // one, or an empty output, needs nothing.
  if (options.output.empty() || options.output.back() != '/') return {};
  std::error_code error;
  fs::create_directories(options.output, error);
  if (error) {
    return IoError("cannot make the output directory '" + options.output +
                   "': " + error.message());
  }
  return {};
}

bool OutputsNamedByClip(const ExportOptions& options) {
  // Clip naming needs a directory. With a file output, ResolveOutputPaths allows at most one clip,
  // whose data goes to that file's own name.
  return (!options.animation.empty() || !options.clips.empty()) &&
         OutputIsDirectory(options);
}

std::string SafeClipName(const std::string& name, int index) {
  // Clip 3 with no name gives '3', so walk.kin gives walk_3.kin.
  if (name.empty()) return std::to_string(index);
  std::string safe = name;
  for (size_t i = 0; i < safe.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(safe[i]);
    // Bytes from 0x80 up are kept, so UTF-8 names survive whole. '/' and '\' become '_', so a name
    // cannot reach another folder. A '.' is kept only after the first byte, so '.hidden' becomes
    // '_hidden'.
    const bool kept = std::isalnum(c) || c == '-' || c == '_' ||
                      (c == '.' && i > 0) || c >= 0x80;
    if (!kept) safe[i] = '_';
  }
  return safe;
}

std::string ClipOutputPath(const std::string& plain, const std::string& name,
                           int index) {
  fs::path path(plain);
  // stem and extension split at the last '.', so rig.v2.kin with the clip Run gives
  // rig.v2_Run.kin.
  path.replace_filename(path.stem().string() + "_" + SafeClipName(name, index) +
                        path.extension().string());
  return path.string();
}

Result<std::vector<std::string>> ResolveOutputPaths(
    const ExportOptions& options, const std::vector<InputFile>& files,
    const std::string& extension) {
  std::vector<std::string> outputs;
  // The plug-in's extension is lowered for file names, so 'KIN' gives '.kin'.
  std::string lower = extension;
  for (char& c : lower) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // A file output must get exactly one file. Each check below refuses a case that could give more:
  // an input found in a folder, several inputs, a glob in --animation, several clips.
  if (!OutputIsDirectory(options)) {
    const std::string names = "-o '" + options.output + "' names one file";
    for (const InputFile& file : files) {
      if (!file.folder.empty()) {
        return UsageError(names + ", but '" + file.folder +
                          "' is a folder: give a directory");
      }
    }
    if (files.size() != 1) {
      return UsageError(names + ", but there are " +
                        std::to_string(files.size()) +
                        " inputs: give a directory");
    }
    if (IsAnimationPattern(options.animation)) {
      return UsageError(names + ", but --animation '" + options.animation +
                        "' may give several outputs: give a directory");
    }
    if (options.clips.size() > 1) {
      return UsageError(names + ", but there are " +
                        std::to_string(options.clips.size()) +
                        " clips: give a directory");
    }
    // A missing parent folder is reported rather than made, unlike a directory output with a
    // trailing '/'. An output with no folder part lies in the current directory.
    const fs::path folder = fs::path(options.output).parent_path();
    std::error_code error;
    if (!folder.empty() && !fs::exists(folder, error)) {
      return IoError("cannot write '" + options.output + "': the folder '" +
                     folder.string() +
                     "' does not exist: make it, or give -o '" +
                     folder.string() + "/' to have it made");
    }
    outputs.push_back(options.output);
    return outputs;
  }
  for (const InputFile& file : files) {
    const fs::path input(file.path);
    fs::path directory(options.output);
    // A folder's tree under the output directory (the current one
    // without -o), as a file named itself goes there.
    if (!file.folder.empty()) directory /= file.under;
    // samples/bvh/dab.bvh found under samples/ has under 'bvh', so -o out/ gives out/bvh/dab.kin.
    // lexically_normal drops the './' and empty parts that joining may leave.
    const fs::path output = directory / (input.stem().string() + "." + lower);
    // Outputs stay in the order of files, one each. Two files meeting at one output are not
    // refused here; that is left to KeepExtensionsWhereOutputsMeet and OutputClaims.
    outputs.push_back(output.lexically_normal().string());
  }
  return outputs;
}

Result<std::vector<std::string>> ResolveOutputPaths(
    const ExportOptions& options, const std::string& extension) {
  std::vector<InputFile> files;
  for (const std::string& input : options.inputs) {
    // A command-line input is its own file, found under no folder, so it gets no tree below the
    // output directory.
    files.push_back({input, "", ""});
  }
  return ResolveOutputPaths(options, files, extension);
}

Status MakeFolderOf(const std::string& output) {
  const fs::path folder = fs::path(output).parent_path();
  std::error_code error;
  // An existing folder, or an output with no folder part, needs nothing.
  if (folder.empty() || fs::is_directory(folder, error)) return {};
  fs::create_directories(folder, error);
  if (error) {
    return IoError("cannot make the folder '" + folder.string() +
                   "': " + error.message());
  }
  return {};
}

std::vector<std::string> KeepExtensionsWhereOutputsMeet(
    std::vector<PlannedOutput>* outputs) {
  // The outputs named after their inputs, by the file they would be, in
  // the order of the outputs.
  std::map<std::string, std::vector<size_t>> byFile;
  std::vector<std::string> order;
  for (size_t i = 0; i < outputs->size(); ++i) {
    const PlannedOutput& planned = (*outputs)[i];
    if (!planned.namedAfterInput) continue;
    // Grouping by Key makes out/Rig.kin and out/./Rig.kin one file. order keeps first-seen order,
    // so messages follow the outputs rather than the map's sorting.
    std::vector<size_t>& sharing = byFile[Key(planned.output)];
    if (sharing.empty()) order.push_back(Key(planned.output));
    sharing.push_back(i);
  }
  std::vector<std::string> lines;
  for (const std::string& file : order) {
    const std::vector<size_t>& sharing = byFile[file];
    // A file named by only one output needs no new name.
    if (sharing.size() < 2) continue;
    std::vector<std::string> renamed;
    std::map<std::string, size_t> renamedKeys;
    for (size_t i : sharing) {
      const PlannedOutput& planned = (*outputs)[i];
      fs::path output(planned.output);
      // Uses the input's whole file name with the output's extension: a/Rig.dae and out/Rig.kin
      // give out/Rig.dae.kin.
      output.replace_filename(fs::path(planned.input).filename().string() +
                              output.extension().string());
      renamed.push_back(output.string());
      // Counts distinct renamed files. If a.bvh comes from two folders, both rename to
      // out/a.bvh.kin, so there is one key for two outputs.
      ++renamedKeys[Key(output.string())];
    }
    // Kept as they are when the inputs' own names meet too.
    if (renamedKeys.size() != sharing.size()) continue;
    std::string inputs;
    std::string written;
    for (size_t k = 0; k < sharing.size(); ++k) {
      // Two names join as 'x' and 'y'; three join as 'x', 'y' and 'z'.
      const std::string separator =
          k == 0 ? "" : (k + 1 == sharing.size() ? " and " : ", ");
      inputs += separator + "'" + (*outputs)[sharing[k]].input + "'";
      written += separator + "'" + renamed[k] + "'";
    }
    // The line quotes the shared output under its old name, so it is built before the outputs are
    // rewritten below.
    lines.push_back(
        inputs +
        (sharing.size() == 2 ? " would both write '" : " would all write '") +
        (*outputs)[sharing[0]].output + "': each keeps its extension, " +
        written);
    for (size_t k = 0; k < sharing.size(); ++k) {
      (*outputs)[sharing[k]].output = renamed[k];
    }
  }
  return lines;
}

// Inputs are recorded by device and inode, so any path or link to the same file matches. An input
// that cannot be stat'ed is not recorded.
OutputClaims::OutputClaims(const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    struct stat file;
    if (stat(input.c_str(), &file) == 0) {
      inputs_.emplace(std::make_pair(file.st_dev, file.st_ino), input);
    }
  }
}

Status OutputClaims::Claim(const std::string& output, size_t owner,
                           const std::string& input,
                           const std::string& advice) {
  struct stat file;
  // An output that does not exist yet cannot be an input, so only existing outputs are compared.
  if (stat(output.c_str(), &file) == 0) {
    const auto found = inputs_.find(std::make_pair(file.st_dev, file.st_ino));
    if (found != inputs_.end()) {
      return UsageError("the output '" + output + "' is the input '" +
                        found->second + "' itself");
    }
  }
  return ClaimKey(Key(output), output, owner, input, advice);
}

Status OutputClaims::ClaimClipNames(const std::string& plain, size_t owner,
                                    const std::string& input,
                                    const std::string& advice) {
  fs::path shown(plain);
  shown.replace_filename(shown.stem().string() + "_<clip>" +
                         shown.extension().string());
  // The 'clips of ' prefix gives claims on a clip set keys of their own. Two inputs with one plain
  // output are refused before their clip names are known, and the message shows walk_<clip>.kin.
  return ClaimKey("clips of " + Key(plain), shown.string(), owner, input,
                  advice);
}

Status OutputClaims::ClaimKey(const std::string& key, const std::string& shown,
                              size_t owner, const std::string& input,
                              const std::string& advice) {
  // emplace keeps the first claimant. A repeat claim by the same owner succeeds; a different owner
  // is refused, and the message names the first claimant's spelling.
  const auto [at, added] = claims_.emplace(key, Claimant{owner, input, shown});
  if (added || at->second.owner == owner) return {};
  return UsageError("'" + at->second.input + "' and '" + input +
                    "' would both write '" + at->second.spelt + "'" + advice);
}

void OutputClaims::Release(size_t owner) {
  // erase returns the iterator after the erased one, so the loop advances correctly whether or not
  // it erases.
  for (auto at = claims_.begin(); at != claims_.end();) {
    at = at->second.owner == owner ? claims_.erase(at) : std::next(at);
  }
}

Result<TemporaryDirectory> TemporaryDirectory::CreateBeside(
    const std::string& output) {
  std::string target;
  Result<std::string> made = MakeHiddenBeside(
      output,
      [](const std::string& candidate) {
        // Tries one candidate name: mkdir with 0700 makes a directory only its owner can enter,
        // and gives back 0 on success or the errno on failure.
        return mkdir(candidate.c_str(), 0700) == 0 ? 0 : errno;
      },
      &target);
  if (!made) return std::move(made).error();
  return TemporaryDirectory(std::move(made).value());
}

TemporaryDirectory::TemporaryDirectory(TemporaryDirectory&& other) noexcept
    : path_(std::move(other.path_)) {
  // Clearing the moved-from path keeps its destructor from removing the directory that this object
  // now owns.
  other.path_.clear();
}

TemporaryDirectory::~TemporaryDirectory() { Discard(); }

void TemporaryDirectory::Discard() {
  if (path_.empty()) return;
  std::error_code ignored;
  // Errors are ignored, and path_ is cleared, so a second call, or the destructor after it, does
  // nothing.
  fs::remove_all(path_, ignored);
  path_.clear();
}

Status TemporaryDirectory::Commit(const std::string& name,
                                  const std::string& output) {
  const std::string from = path_ + "/" + name;
  struct stat file;
  // Refuses names that could leave the directory ('', '.', '..', or any '/'), and anything but a
  // regular file. lstat does not follow links, so a link left in the directory counts as no file
  // written.
  if (path_.empty() || name.empty() || name == "." || name == ".." ||
      name.find('/') != std::string::npos || lstat(from.c_str(), &file) != 0 ||
      !S_ISREG(file.st_mode)) {
    return IoError("cannot write '" + output + "': the export wrote no file");
  }
  // Follows links from output, so the rename replaces the file they lead to rather than the link.
  Result<std::string> target = FinalTarget(output);
  if (!target) return std::move(target).error();
  const int error = RenameOver(from, target.value());
  if (error == 0) return {};
  // EXDEV means the two paths lie on different file systems, where rename cannot move a file.
  if (error != EXDEV) {
    return IoError("cannot write '" + output + "': " + ErrnoText(error));
  }
  // The output lies on another file system: a copy beside it is renamed.
  Result<TemporaryFile> copy = TemporaryFile::CreateBeside(output);
  if (!copy) return std::move(copy).error();
  std::error_code copied;
  fs::copy_file(from, copy.value().path(), fs::copy_options::overwrite_existing,
                copied);
  if (copied) {
    return IoError("cannot write '" + output + "': " + copied.message());
  }
  return copy.value().Commit();
}

}  // namespace kin::host
