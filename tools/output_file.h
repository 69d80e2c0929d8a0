// Writing a command's output file whole or not at all.
#ifndef KIN_TOOLS_OUTPUT_FILE_H_
#define KIN_TOOLS_OUTPUT_FILE_H_

#include <string>

#include "reader/result.h"

namespace kin::tools {

// Writes `bytes` to a new hidden file beside `path` and renames it over
// `path`, so that a failure leaves neither a partial file nor a damaged
// older one. Fails (I/O, naming `path` and the system's reason) when the
// file cannot be written or renamed.
Status WriteWholeFile(const std::string& path, const std::string& bytes);

// Makes the directory a command's `output` names when it ends in '/' (with
// its parents), as kin export does. Fails (I/O) when it cannot be made,
// and when `output` names a file in a directory that does not exist,
// saying how to have it made.
Status PrepareOutputFolder(const std::string& output);

// Fails (usage) when `output` names the same file as `input`.
Status CheckNotInput(const std::string& input, const std::string& output);

// Where a command's one output goes: `output` itself when it names a file;
// `input`'s file name with its extension replaced by `extension` (with its
// dot) in the directory `output` names (it exists, or ends in '/'), or in
// the current directory when `output` is empty:
// ("clips/walk.kin", "", ".gltf") -> "walk.gltf".
std::string OutputPath(const std::string& input, const std::string& output,
                       const std::string& extension);

// The same for a command that reads `input` ("-" for standard input) and
// writes one file: makes the folder `output` names (`PrepareOutputFolder`),
// then gives `OutputPath`. Fails as `PrepareOutputFolder` and
// `CheckNotInput` do, and (usage) for standard input unless `output` names
// a file: it has no name to make one from.
Result<std::string> ChooseOutputPath(const std::string& input,
                                     const std::string& output,
                                     const std::string& extension);

}  // namespace kin::tools

#endif  // KIN_TOOLS_OUTPUT_FILE_H_
