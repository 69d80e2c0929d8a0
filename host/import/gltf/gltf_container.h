// The binary glTF container (.glb): a 12-byte header, a JSON chunk, an
// optional BIN chunk, and perhaps chunks of other types, which are skipped.
//
// `SplitGlb` checks every length in the container before it takes a byte
// from it; `JoinGlb` builds a container from its two parts. Both work on
// bytes in memory.
#ifndef KIN_HOST_IMPORT_GLTF_GLTF_CONTAINER_H_
#define KIN_HOST_IMPORT_GLTF_GLTF_CONTAINER_H_

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kin::host {

// True when `bytes` starts with the binary glTF magic "glTF".
bool HasGlbMagic(std::string_view bytes);

// The parts of a binary glTF file, pointing into its bytes.
struct GlbParts {
  std::string_view json;
  // The BIN chunk, when the chunk after the JSON one is a BIN chunk.
  std::optional<std::string_view> bin;
};

// Splits the binary glTF file `bytes` (bytes after the length the header
// gives are ignored). Fails (invalid input) saying what is wrong when the
// magic, the version (2), the header's length or a chunk's length or type
// is not what the container allows.
Result<GlbParts> SplitGlb(std::string_view bytes);

// A binary glTF file holding `json` (padded with spaces) and `bin` (padded
// with zeros; left out when absent or empty). Fails (invalid input) when
// the result would not fit the container's 32-bit length.
Result<std::string> JoinGlb(std::string_view json,
                            std::optional<std::string_view> bin);

}  // namespace kin::host

#endif  // KIN_HOST_IMPORT_GLTF_GLTF_CONTAINER_H_
