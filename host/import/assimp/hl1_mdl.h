// Tells Half-Life 1 studio models apart from the other files that end in
// .mdl, by their first bytes.
//
// Assimp 5.2 reads a Half-Life 1 model's animation wrongly: it hangs every
// bone directly under one node of its own while keeping keys relative to
// each bone's real parent (the skeleton falls apart), and makes each
// sequence about 30 times as long as it is. kin therefore refuses these
// files rather than export poses that differ from the file. A studio model
// starts with "IDST" and version 10 (a little-endian 32-bit integer); its
// sequence group files ("model01.mdl" ...) with "IDSQ" and version 10.
// Quake 1 models ("IDPO"), 3D GameStudio models ("MDL7" ...) and Source
// engine models (other versions) are left to Assimp; the Quake-family ones
// keep no skeleton, only frames of vertices.
#ifndef KIN_HOST_IMPORT_ASSIMP_HL1_MDL_H_
#define KIN_HOST_IMPORT_ASSIMP_HL1_MDL_H_

#include <cstddef>
#include <string>

#include "base/result.h"

namespace kin::host {

// True when `head` (the file's first `size` bytes) starts like a Half-Life
// 1 studio model or sequence group. False for anything shorter than 8
// bytes.
bool IsHalfLife1Model(const unsigned char* head, size_t size);

// Fails (invalid input) when the file at `path` is a Half-Life 1 studio
// model or sequence group, saying that kin cannot read its animation
// correctly; ok for any other file, and for one that cannot be opened
// (Assimp then reports that).
Status RefuseHalfLife1Model(const std::string& path);

}  // namespace kin::host

#endif  // KIN_HOST_IMPORT_ASSIMP_HL1_MDL_H_
