// Reading a KIN file whole, for the commands that hold every record in
// memory (`kin convert`, `kin view`), within a limit on its records.
//
// A first pass counts the bones and frames without reading the records
// (`reader::SummarizeFile`, a few MiB whatever the file's size), so that a
// file too large for the command is refused before its frames are read.
// The second pass, which reads the records, can say how far it is.
#ifndef KIN_TOOLS_BOUNDED_READ_H_
#define KIN_TOOLS_BOUNDED_READ_H_

#include <cstdint>
#include <string>

#include "base/result.h"
#include "progress/work_progress.h"
#include "reader/byte_source.h"
#include "reader/model.h"

namespace kin::tools {

// The animation of the KIN file at `path`, as `reader::ReadFile` reads it.
// Fails as `ReadFile` does, and with invalid input, naming `path`, the
// frames, the bones and `holder` ("kin convert"), when its records would
// take more than `maxRecordBytes`. While the records are read,
// `onProgress` (when given) hears the bytes read and the file's size, about
// once a MiB.
Result<reader::Animation> ReadFileWithin(
    const std::string& path, uint64_t maxRecordBytes, const std::string& holder,
    const progress::WorkProgress& onProgress = {});

// The same for `source`, which messages name `label`.
Result<reader::Animation> ReadSourceWithin(
    reader::ByteSource& source, const std::string& label,
    uint64_t maxRecordBytes, const std::string& holder,
    const progress::WorkProgress& onProgress = {});

}  // namespace kin::tools

#endif  // KIN_TOOLS_BOUNDED_READ_H_
