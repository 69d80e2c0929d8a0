// The binary FBX format: a 27-byte header ("Kaydara FBX Binary  \0\x1a\0"
// and the version as a little-endian uint32: 3000 in FBX 5.x files, whose
// FBXHeaderExtension/FBXVersion says 5000 or 5800), then node records.
//
// A record is its end offset (from the start of the file), its property
// count, the byte length of its property list (each 32-bit below version
// 7500, 64-bit from 7500 on), the length of its name (one byte), the name,
// the properties, and then its children: records up to its end offset, the
// last of them a null record (a header of zeros). The top-level list ends
// with a null record too; what follows it (the footer) is not read.
//
// A property is a type byte and its data: C (1 byte), Y (int16), I (int32),
// F (float32), D (float64), L (int64), S and R (uint32 length and bytes),
// and the arrays b i l f d (uint32 element count, uint32 encoding: 0 raw,
// 1 zlib, uint32 data length, and the data).
#ifndef KIN_HOST_IMPORT_FBX_BINARY_PARSER_H_
#define KIN_HOST_IMPORT_FBX_BINARY_PARSER_H_

#include <string_view>

#include "host/import/fbx/fbx_document.h"

namespace kin::host::fbx {

// The size of the binary header, and the magic it starts with (the first
// 18 bytes decide that a file is binary FBX, good or damaged).
inline constexpr size_t kBinaryHeaderSize = 27;
inline constexpr std::string_view kBinaryMagic{"Kaydara FBX Binary  \0", 21};
inline constexpr std::string_view kBinaryMagicStart{"Kaydara FBX Binary"};

// zlib expands at most about 1032 times: a deflated array that claims to
// decode to more than this many bytes per compressed byte is refused.
inline constexpr uint64_t kMostInflatedPerByte = 1032;

// Fills `document` (which holds the bytes) from binary FBX. Fails with
// invalid input "byte offset N: ..." on anything malformed, on a version
// kin does not read, and on a 5.x header whose FBXHeaderExtension states
// no version of kFlatVersions; no node or value is usable then.
Status ParseBinary(Document& document);

}  // namespace kin::host::fbx

#endif  // KIN_HOST_IMPORT_FBX_BINARY_PARSER_H_
