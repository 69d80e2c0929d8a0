// The ASCII FBX format (6.x and 7.x):
//
//   ; a comment, to the end of the line
//   Name: value, value, ... {
//     Child: "a string", 1, -2.5e-3, 46186158000, T
//     Array: *4 {
//       a: 0,1,2,3
//     }
//   }
//
// A node is a name, a colon, its values separated by commas (none at all
// is allowed) and, in braces, its children. Values are numbers, quoted
// strings (no escapes: a string runs to the next quote, commas, colons
// and backslashes included), bare words (6.x key flags, `T`, `Y`) and 7.x
// arrays `*N { a: ... }`, which are located here (up to their closing
// brace) and decoded on request. A list continues on the next line when
// a comma ends a line or starts the next one (6.x wraps long lists so);
// `Content: ,` (a comma before the first value) is read as no value
// there. A node with nothing after its colon takes the values of the next
// line when that line starts with a number that no colon follows (Blender
// writes a 6.1 `Key:` so, its keys on the lines below).
#ifndef KIN_HOST_IMPORT_FBX_ASCII_PARSER_H_
#define KIN_HOST_IMPORT_FBX_ASCII_PARSER_H_

#include <string_view>

#include "host/import/fbx/fbx_document.h"

namespace kin::host::fbx {

// Fills `document` (which holds the bytes) from ASCII FBX, and sets its
// version from FBXHeaderExtension/FBXVersion or else the "; FBX 7.4.0
// project file" first line. Fails with invalid input "line N: ..." on
// anything malformed, when no version is stated, or when kin does not read
// the version it states (`IsReadableVersion`).
Status ParseAscii(Document& document);

// The version a "; FBX 7.4.0 project file" first line states (7400), or 0
// when `text` does not start so (a UTF-8 byte order mark is skipped).
int AsciiCommentVersion(std::string_view text);

}  // namespace kin::host::fbx

#endif  // KIN_HOST_IMPORT_FBX_ASCII_PARSER_H_
