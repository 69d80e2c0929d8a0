// Choosing where a command's one output file goes. The file is written
// whole or not at all with base/replace_file.h's `ReplaceFile`.
#ifndef KIN_TOOLS_OUTPUT_FILE_H_
#define KIN_TOOLS_OUTPUT_FILE_H_

#include <string>

#include "base/result.h"

namespace kin::tools {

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
