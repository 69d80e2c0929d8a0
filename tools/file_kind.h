// What kind of file a command was given: a KIN file, or an animation file
// that `kin export` reads (glTF, FBX, COLLADA, BVH, IQM), so that the KIN
// commands can say which command a source file wants instead of a message
// about the KIN format's inner parts.
#ifndef KIN_TOOLS_FILE_KIND_H_
#define KIN_TOOLS_FILE_KIND_H_

#include <cstddef>
#include <string>

#include "base/result.h"

namespace kin::tools {

// Whether the file at `path` starts as a KIN file does (its container
// tag). A file that cannot be read counts as one, so that the reader
// reports why.
bool LooksLikeKin(const std::string& path);

// The name of the source format the file at `path` looks like ("BVH",
// "FBX", "glTF", "COLLADA", "IQM"), by its name or content as `kin export`
// tells them apart; empty when it looks like none of them, or when this
// build has no `kin export`.
std::string SourceFormatOf(const std::string& path);

// Fails with invalid input, saying the file is not a KIN file, what it
// looks like and that `kin export` makes one from it, when the file at
// `path` does not start as a KIN file and looks like a source format;
// succeeds otherwise (the reader then reports anything else).
Status CheckNotSourceFile(const std::string& path);

// How many bytes of an input's start `CheckNotSourceStart` looks at: as
// many as `kin export` tells formats apart by.
inline constexpr size_t kSniffBytes = 4096;

// As `CheckNotSourceFile`, for an input known by its first bytes alone
// (standard input, named `label` in the message): `start` holds up to
// `kSniffBytes` of them.
Status CheckNotSourceStart(const std::string& start, const std::string& label);

}  // namespace kin::tools

#endif  // KIN_TOOLS_FILE_KIND_H_
