/*
 * Decides where a command writes and gets the folder ready. ChooseOutputPath runs the steps in
 * order. It refuses standard input with no file name to write to, makes or checks the folder
 * through PrepareOutputFolder and builds the path through OutputPath. Last, it refuses a path that
 * is the input itself.
 */
#include "tools/output_file.h"

#include <filesystem>

#include "tools/standard_streams.h"

namespace kin::tools {

namespace fs = std::filesystem;

Status PrepareOutputFolder(const std::string& output) {
  if (output.empty()) return {};
  std::error_code error;
  // A trailing slash names a folder to create, parent folders included.
  if (output.back() == '/') {
    fs::create_directories(output, error);
    if (error) {
      return IoError("cannot make the output directory '" + output +
                     "': " + error.message());
    }
    return {};
  }
  const fs::path folder = fs::path(output).parent_path();
  // A path with no folder part writes to the current directory, and an existing folder needs
  // nothing. When exists fails, the folder counts as missing.
  if (folder.empty() || fs::exists(folder, error)) return {};
  return IoError("cannot write '" + output + "': the folder '" +
                 folder.string() + "' does not exist: make it, or give -o '" +
                 folder.string() + "/' to have it made");
}

Status CheckNotInput(const std::string& input, const std::string& output) {
  std::error_code status;
  // When the paths cannot be compared, as when the output does not exist yet, equivalent returns
  // false, so the check passes.
  if (fs::equivalent(input, output, status)) {
    return UsageError("the output '" + output + "' is the input '" + input +
                      "' itself");
  }
  return {};
}

std::string OutputPath(const std::string& input, const std::string& output,
                       const std::string& extension) {
  std::error_code status;
  // An output without a trailing slash that is not an existing directory is the file itself.
  // Otherwise the input's stem plus extension goes inside it: walk.bvh with out/ and .kin gives
  // out/walk.kin, and with an empty output gives walk.kin.
  if (!output.empty() && output.back() != '/' &&
      !fs::is_directory(output, status)) {
    return output;
  }
  const std::string name = fs::path(input).stem().string() + extension;
  return output.empty() ? name : (fs::path(output) / name).string();
}

Result<std::string> ChooseOutputPath(const std::string& input,
                                     const std::string& output,
                                     const std::string& extension) {
  if (NamesStandardStream(input)) {
    std::error_code status;
    if (output.empty() || output.back() == '/' ||
        fs::is_directory(output, status)) {
      return UsageError(
          "standard input has no name to make the output's from: give the "
          "file with -o (such as -o out" +
          extension + "), or -o - for standard output");
    }
  }
  if (Status folder = PrepareOutputFolder(output); !folder) {
    return folder.error();
  }
  const std::string path = OutputPath(input, output, extension);
  // Standard input has no path to compare with, so only named inputs are checked.
  if (!NamesStandardStream(input)) {
    if (Status distinct = CheckNotInput(input, path); !distinct) {
      return distinct.error();
    }
  }
  return path;
}

}  // namespace kin::tools
