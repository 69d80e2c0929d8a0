// The importer for real files, built on Assimp (.zae COLLADA archives and
// the other formats Assimp reads; glTF, FBX, COLLADA documents and BVH have
// readers of their own, and `FileImporter` never sends them here).
//
// It converts Assimp's scene into a `SourceScene`: nodes in pre-order with
// their rest transforms decomposed and their kinds (a node with meshes, or
// one that a camera or light names), the skin's joints, and every
// animation's keys converted from ticks to seconds. No skeleton is chosen
// here. Records stay in the file's own axes: where Assimp changed them
// (DirectX, Blitz3D, MD5 ...), the change is undone and the format's
// convention stated (`format_axes.h`); the nodes Assimp made up are marked
// as such. Half-Life 1 models, whose animation Assimp reads wrongly, are
// refused (`hl1_mdl.h`).
#ifndef KIN_HOST_IMPORT_ASSIMP_ASSIMP_IMPORTER_H_
#define KIN_HOST_IMPORT_ASSIMP_ASSIMP_IMPORTER_H_

#include <string>
#include <vector>

#include "host/source/importer.h"

namespace kin::host {

class AssimpImporter : public Importer {
 public:
  // Each call uses its own Assimp importer, so calls from several threads
  // do not share state. Returns Assimp's own message on failure, and
  // invalid input for a Half-Life 1 model.
  Result<SourceScene> Import(const std::string& path) const override;
};

// The extensions of the formats Assimp reads, as its importers declare
// them: lower case, with the dot (".x", ".mesh.xml", ".zae" ...), each
// once, in Assimp's order. Worked out on the first call that succeeds:
// throws std::bad_alloc when memory runs out.
const std::vector<std::string>& AssimpExtensions();

}  // namespace kin::host

#endif  // KIN_HOST_IMPORT_ASSIMP_ASSIMP_IMPORTER_H_
