// Files that come with animation files without being animation files:
// a glTF file's buffers, textures and other images, an Ogre mesh's
// skeleton (read through its mesh), a material library, and the notes and
// documents that sit beside them (a read-me). `kin export`
// skips one of these when it is named among its inputs, with a warning
// saying what it is, so that `kin export models/*` works; in a folder it
// is skipped without a word.
#ifndef KIN_HOST_IMPORT_COMPANION_FILES_H_
#define KIN_HOST_IMPORT_COMPANION_FILES_H_

#include <string>

namespace kin::host {

// What the file at `path` is, when its name ends as a companion's does (in
// any case) and its content is none that kin's own readers take (a binary
// glTF named .bin is an animation file): "a glTF buffer" (.bin), "an
// image" (.png, .jpg, .ktx2 ...), "an Ogre skeleton, read through its
// .mesh.xml or .mesh" (.skeleton.xml, .skeleton), "a material library"
// (.mtl), "a text file" (.txt, .md), "a document" (.pdf). Empty for every
// other file.
std::string CompanionKind(const std::string& path);

}  // namespace kin::host

#endif  // KIN_HOST_IMPORT_COMPANION_FILES_H_
