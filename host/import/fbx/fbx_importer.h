// kin's own FBX reader: an FBX file (binary or ASCII, 5.x, 6.x or 7.x) as
// the plain-data scene.
//
// The file's models become the nodes, under a root of the importer's own
// that stands for FBX's scene root (`rootFromImporter`): model space is
// that of the file's top-level models. Each model's transform comes as
// parts (translations, Euler rotations, scalings and their pivots, as
// `fbx_nodes.h` describes) wherever a clip animates it, its rest transform
// also as position, rotation and scale. Every clip (7.x animation stack,
// 6.x take) keeps its layers and its curves as the file draws them (see
// `fbx_keys.h`, `fbx_curves.h`), and its window. The file's axes, unit and
// frame rate come from its global settings; the skins' joints from its
// clusters. A 5.x file's flat records are read as the same objects
// (`fbx_objects.h`), its models' rest transforms from their channels
// (`fbx_flat_rest.h`).
#ifndef KIN_HOST_IMPORT_FBX_FBX_IMPORTER_H_
#define KIN_HOST_IMPORT_FBX_FBX_IMPORTER_H_

#include <string>

#include "host/import/fbx/fbx_document.h"
#include "host/source/importer.h"

namespace kin::host::fbx {

// The scene of a parsed FBX document. Fails with invalid input naming the
// object (its name and id) and what is wrong when the document's objects,
// connections or curves cannot be read.
Result<SourceScene> ReadFbxScene(const Document& document);

// The scene of the FBX file `bytes`: parse errors as `Document::Parse`
// gives them, then as `ReadFbxScene`.
Result<SourceScene> ReadFbxBytes(std::string bytes);

}  // namespace kin::host::fbx

namespace kin::host {

class FbxImporter : public Importer {
 public:
  // Reads the FBX file at `path`: I/O errors as I/O, the rest as
  // `fbx::ReadFbxScene`.
  Result<SourceScene> Import(const std::string& path) const override;
};

}  // namespace kin::host

#endif  // KIN_HOST_IMPORT_FBX_FBX_IMPORTER_H_
