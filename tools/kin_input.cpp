/*
 * Opens what a KIN-reading command was given. A path is opened as a FileSource, then checked by
 * name and content not to be a source format. "-" is spooled to a file and adopted as a
 * FileSource, and its first bytes are checked instead. ReadKinInputWithin opens the input this
 * way, then hands the source to ReadSourceWithin.
 */
#include "tools/kin_input.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "tools/bounded_read.h"
#include "tools/file_kind.h"
#include "tools/standard_streams.h"
#include "tools/text_format.h"

namespace kin::tools {
namespace {

// `error`, for a folder given where a KIN file belongs, with the files to
// name instead.
Error WithFolderHint(const std::string& argument, Error error) {
  std::error_code ignored;
  // Only a directory gets the hint. The error code is ignored, so a failed check leaves the error
  // as it was.
  if (!std::filesystem::is_directory(argument, ignored)) return error;
  std::string folder = argument;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  error.message += ": name the files in it, such as '" + folder + "/*.kin'";
  return error;
}

}  // namespace

Result<KinInput> OpenKinInput(const std::string& argument) {
  KinInput input;
  if (!NamesStandardStream(argument)) {
    input.label = argument;
    input.heading = FileLabel(argument);
    Result<std::unique_ptr<reader::FileSource>> source =
        reader::FileSource::Open(argument);
    // Opening comes before the format check, so an unreadable path reports its I/O error rather
    // than a guess at its format.
    if (!source) return WithFolderHint(argument, std::move(source).error());
    if (Status notKin = CheckNotSourceFile(argument); !notKin) {
      return std::move(notKin).error();
    }
    input.source = std::move(source).value();
    return input;
  }
  input.label = kStandardInputName;
  input.heading = kStandardInputName;
  Result<OpenedFile> spooled = SpoolStandardInput();
  if (!spooled) return std::move(spooled).error();
  std::unique_ptr<reader::FileSource> source =
      reader::FileSource::Adopt(spooled.value(), input.label);
  // Reads at most kSniffBytes, fewer for a short input. If that read fails the check is skipped
  // and the reader reports the problem.
  std::string start(
      static_cast<size_t>(std::min<uint64_t>(source->Size(), kSniffBytes)),
      '\0');
  if (source->Read(0, start.data(), start.size())) {
    if (Status notKin = CheckNotSourceStart(start, input.label); !notKin) {
      return std::move(notKin).error();
    }
  }
  input.source = std::move(source);
  return input;
}

Result<reader::Animation> ReadKinInputWithin(
    const std::string& argument, uint64_t maxRecordBytes,
    const std::string& holder, const progress::WorkProgress& onProgress) {
  Result<KinInput> input = OpenKinInput(argument);
  if (!input) return std::move(input).error();
  return ReadSourceWithin(*input.value().source, input.value().label,
                          maxRecordBytes, holder, onProgress);
}

}  // namespace kin::tools
