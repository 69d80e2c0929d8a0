// The input of the commands that read KIN files (`kin info`, `dump`,
// `validate`, `convert`, `view`): a KIN file named on the command line, or
// standard input for "-" (standard_streams.h),
// opened for the reader and checked not to be a source file that `kin
// export` reads instead.
#ifndef KIN_TOOLS_KIN_INPUT_H_
#define KIN_TOOLS_KIN_INPUT_H_

#include <memory>
#include <string>

#include "base/result.h"
#include "progress/work_progress.h"
#include "reader/byte_source.h"
#include "reader/model.h"

namespace kin::tools {

struct KinInput {
  // How messages start: the path as given, or "standard input".
  std::string label;
  // How a report names it: the path as `FileLabel` writes it, or "standard
  // input".
  std::string heading;
  std::unique_ptr<reader::FileSource> source;
};

// Opens `argument`: the file it names, or a copy of standard input for
// "-". Fails (I/O) as `reader::FileSource::Open` or `SpoolStandardInput`
// do; (usage) when standard input is a terminal; (invalid input) as
// `CheckNotSourceFile` when the file looks like a source file.
Result<KinInput> OpenKinInput(const std::string& argument);

// The animation of the KIN file `argument` names, or of standard input for
// "-", read whole within `maxRecordBytes` of records (`ReadSourceWithin`
// of bounded_read.h, whose messages name the path or "standard input").
// Fails as `OpenKinInput` does, then as `ReadSourceWithin`.
Result<reader::Animation> ReadKinInputWithin(
    const std::string& argument, uint64_t maxRecordBytes,
    const std::string& holder, const progress::WorkProgress& onProgress = {});

}  // namespace kin::tools

#endif  // KIN_TOOLS_KIN_INPUT_H_
