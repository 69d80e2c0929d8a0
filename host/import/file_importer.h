// The importer `kin export` uses for real files: glTF and binary glTF go to
// `GltfImporter`, FBX to `FbxImporter`, COLLADA to `ColladaImporter`, BVH
// to `BvhImporter` and IQM to `IqmImporter` (kin's own readers), every
// other format (.zae COLLADA archives included) to `AssimpImporter`.
//
// A file is taken for glTF when its name ends in .gltf or .glb (in any
// case), or when its content starts with the binary glTF magic or, after
// white space, with a JSON object; for FBX when its name ends in .fbx (in
// any case), or when its content starts with the binary FBX magic or, as
// text, with a "; FBX" comment or an FBXHeaderExtension node; for COLLADA
// when its name ends in .dae (in any case), or when its content is XML
// whose root element is COLLADA; for BVH when its name ends in .bvh (in any
// case), or when its first word is HIERARCHY; for IQM when its name ends
// in .iqm (in any case), or when its content starts with the IQM magic. A
// name that says FBX, COLLADA, BVH or IQM wins over content that looks like
// glTF.
#ifndef KIN_HOST_IMPORT_FILE_IMPORTER_H_
#define KIN_HOST_IMPORT_FILE_IMPORTER_H_

#include <cstddef>
#include <string>

#include "host/source/importer.h"

namespace kin::host {

// Whether the file at `path` is read as glTF (see above). False when its
// content cannot be read and its name does not say glTF.
bool IsGltfFile(const std::string& path);

// Whether the file at `path` is read as FBX (see above). False when its
// content cannot be read and its name does not say FBX.
bool IsFbxFile(const std::string& path);

// Whether the file at `path` is read as COLLADA (see above). False when its
// content cannot be read and its name does not say COLLADA.
bool IsColladaFile(const std::string& path);

// Whether the file at `path` is read as BVH (see above). False when its
// content cannot be read and its name does not say BVH.
bool IsBvhFile(const std::string& path);

// Whether the file at `path` is read as IQM (see above). False when its
// content cannot be read and its name does not say IQM.
bool IsIqmFile(const std::string& path);

// Whether kin reads a file by the name `path` ends in, in any case: an
// extension of one of kin's own readers (.gltf, .glb, .fbx, .dae, .bvh,
// .iqm) or of a format Assimp reads (`AssimpExtensions`). The content is
// not looked at: this is how the files of a folder are chosen.
bool HasSourceExtension(const std::string& path);

// Whether a file met in a folder is taken for an animation file: one that
// `HasSourceExtension` takes, except a name ending in .xml, which is taken
// only when it ends in .mesh.xml (Ogre) or its content is COLLADA. Folders
// hold XML of every kind, and the other XML that Assimp reads (Irrlicht
// meshes) holds no animation. Reads the file's start for such a name.
bool IsFolderAnimationFile(const std::string& path);

// The extensions `HasSourceExtension` takes, for messages: kin's own
// readers' first, then Assimp's others (".gltf, .glb, ..., .iqm, and
// through Assimp .3d, .3ds, ...").
std::string SourceExtensionsText();

// Whether the content of the file at `path` is taken for one of the
// formats kin reads itself, as `FileImporter` tells them apart when the
// name says none. False when it cannot be read.
bool LooksLikeOwnFormat(const std::string& path);

// How many bytes of a file's start its content is told apart by.
inline constexpr size_t kSourceSniffBytes = 4096;

// The source format that `start`, the first bytes of a file (up to
// `kSourceSniffBytes`), looks like when no name says one, in the order
// `FileImporter` tries them: "glTF", "FBX", "COLLADA", "BVH" or "IQM";
// empty for none of them.
std::string SourceFormatOfStart(const std::string& start);

class FileImporter : public Importer {
 public:
  // The chosen importer's result and failures.
  Result<SourceScene> Import(const std::string& path) const override;
  // True for the names that choose one of kin's own readers (above).
  bool ChecksEveryRead(const std::string& path) const override;
};

}  // namespace kin::host

#endif  // KIN_HOST_IMPORT_FILE_IMPORTER_H_
