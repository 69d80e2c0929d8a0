/*
 * Turns the inputs of a run into the files it reads. `FindInputFiles` stats each input. It keeps a
 * file named, or a path that does not exist, as it stands, skips a companion file with a warning,
 * and hands each folder to a new `FolderWalk`. The walk lists one folder, sorts its names and
 * recurses into each subfolder as it meets it, so every folder's files come out in name order,
 * depth first. All the walks of one run share the file and entry counters, so the limits hold for
 * the whole run, while each walk keeps its own set of folders already entered.
 */
#include "host/job/input_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>

#include "base/errno_text.h"
#include "host/import/companion_files.h"
#include "host/import/file_importer.h"

namespace kin::host {
namespace {

// `folder` and `name` as one path, with one '/' between them.
std::string Join(const std::string& folder, const std::string& name) {
  // An empty folder gives the name alone, and a folder already ending in '/' gets no second one:
  // "samples/" and "a.bvh" give "samples/a.bvh".
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The walk of one folder named, and what it found.
class FolderWalk {
 public:
  // `top_` keeps a reference to `top`, so `top` and the four targets must outlive the walk.
  FolderWalk(const std::string& top, std::vector<InputFile>* found,
             std::vector<std::string>* warnings, size_t* files, size_t* entries)
      : top_(top),
        found_(found),
        warnings_(warnings),
        files_(files),
        entries_(entries) {}

  // Adds the animation files under `folder` (`under` below the top, at
  // `depth`) to `found`, and what it skips to `warnings`. Fails as
  // `FindInputFiles` does.
  Status Walk(const std::string& folder, const std::string& under, int depth) {
    std::vector<std::string> names;
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) {
      return IoError("cannot read the folder '" + folder +
                     "': " + ErrnoText(errno));
    }
    // readdir returns null both at the end and on an error, so errno is cleared first and read
    // after the loop to tell the two apart.
    errno = 0;
    while (const dirent* entry = readdir(listing)) {
      // Counts every name read, hidden ones, "." and ".." included, across all walks of the run;
      // the listing is closed before failing.
      if (++*entries_ > kMaxFolderEntries) {
        closedir(listing);
        return UsageError("'" + top_ + "': more than " +
                          std::to_string(kMaxFolderEntries) +
                          " names in its folders: give smaller folders");
      }
      // Hidden names, "." and "..".
      if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    const int error = errno;
    closedir(listing);
    if (error != 0) {
      return IoError("cannot read the folder '" + folder +
                     "': " + ErrnoText(error));
    }
    // Sorting before any stat fixes the order of the files found, so it does not depend on the
    // order the file system lists them in.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::string path = Join(folder, name);
      struct stat status;
      // lstat sees a link itself rather than its target; a name removed since it was listed is
      // skipped without a warning.
      if (lstat(path.c_str(), &status) != 0) continue;  // gone since
      if (S_ISLNK(status.st_mode)) {
        // stat follows the link: a broken link is skipped silently, and a link to a file goes on
        // with the target's status, found under the link's own path.
        if (stat(path.c_str(), &status) != 0) continue;  // leads nowhere
        if (S_ISDIR(status.st_mode)) {
          warnings_->push_back("skipped '" + path +
                               "': a link to a folder, not followed");
          continue;
        }
      }
      if (S_ISDIR(status.st_mode)) {
        // A folder already entered (same device and inode, as through a bind mount) is skipped
        // without a warning, before its depth is checked.
        if (!Enter(status)) continue;
        // The top is depth 0, so folders down to 64 levels below it are walked; a folder at depth
        // 65 fails the whole run.
        if (depth + 1 > kMaxFolderDepth) {
          return UsageError("'" + top_ + "': folders nested deeper than " +
                            std::to_string(kMaxFolderDepth) + " levels, at '" +
                            path + "'");
        }
        // `under` grows one name per level: "" at the top, then "bvh", then "bvh/run".
        Status walked =
            Walk(path, under.empty() ? name : under + "/" + name, depth + 1);
        // A failure below stops every walk above it; the warnings added so far stay.
        if (!walked) return walked;
      } else if (S_ISREG(status.st_mode) && IsFolderAnimationFile(path) &&
                 CompanionKind(path).empty()) {
        if (++*files_ > kMaxFolderFiles) {
          return UsageError("'" + top_ + "': more than " +
                            std::to_string(kMaxFolderFiles) +
                            " animation files in folders: give fewer folders");
        }
        found_->push_back({path, top_, under});
      }
    }
    return {};
  }

  // Records the folder of `status`; false when it was walked already.
  bool Enter(const struct stat& status) {
    // `emplace` reports false when the pair is already in the set, which is what makes a folder
    // walked once.
    return walked_.emplace(status.st_dev, status.st_ino).second;
  }

 private:
  const std::string& top_;
  std::vector<InputFile>* found_;
  std::vector<std::string>* warnings_;
  size_t* files_;
  size_t* entries_;
  std::set<std::pair<dev_t, ino_t>> walked_;
};

}  // namespace

Result<std::vector<InputFile>> FindInputFiles(
    const std::vector<std::string>& inputs,
    std::vector<std::string>* warnings) {
  std::vector<InputFile> found;
  size_t files = 0;
  size_t entries = 0;
  for (const std::string& input : inputs) {
    struct stat status;
    // stat follows links, so a named link to a folder is walked; a path that cannot be stat-ed is
    // kept with an empty folder and under.
    if (stat(input.c_str(), &status) != 0) {
      found.push_back({input, "", ""});  // its job says why it cannot be read
      continue;
    }
    if (!S_ISDIR(status.st_mode)) {
      const std::string kind = CompanionKind(input);
      if (kind.empty()) {
        found.push_back({input, "", ""});
      } else {
        warnings->push_back("skipped '" + input + "': " + kind +
                            ", not an animation file");
      }
      continue;
    }
    FolderWalk walk(input, &found, warnings, &files, &entries);
    // Entering the top first means that a bind mount of it found inside is not walked a second
    // time.
    walk.Enter(status);
    const size_t before = found.size();
    Status walked = walk.Walk(input, "", 0);
    if (!walked) return std::move(walked).error();
    // Comparing sizes before and after this input makes a folder without animation files fail even
    // when earlier inputs found some.
    if (found.size() == before) {
      return UsageError("'" + input +
                        "': no animation file in this folder or below it; kin "
                        "reads files ending in " +
                        SourceExtensionsText());
    }
  }
  // Reached only when every input was a skipped companion; no inputs at all give an empty list and
  // no error.
  if (found.empty() && !inputs.empty()) {
    return UsageError(
        "no animation file among the inputs: kin reads files ending in " +
        SourceExtensionsText());
  }
  return found;
}

}  // namespace kin::host
