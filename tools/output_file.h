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

// Fails (usage) when `output` names the same file as `input`.
Status CheckNotInput(const std::string& input, const std::string& output);

// The file name of `input` with its extension replaced by `extension`
// (with its dot), in the current directory: "clips/walk.kin" -> "walk.gltf".
std::string DefaultOutputName(const std::string& input,
                              const std::string& extension);

}  // namespace kin::tools

#endif  // KIN_TOOLS_OUTPUT_FILE_H_
