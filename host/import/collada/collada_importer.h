// kin's own COLLADA reader: a .dae file (1.4 or 1.5) as the plain-data
// scene, with tinyxml2 and nothing else.
//
// The visual scene's nodes (`collada_nodes.h`) under a root of the
// importer's own that stands for the visual scene (`rootFromImporter`), so
// model space is that of the file's top-level nodes; each node's transform
// elements as parts whose properties the clips' curves drive
// (`collada_clips.h`); the joints of every skin; the axes from <up_axis>
// (right-handed, as COLLADA always is: Y_UP is +Y up with +Z to the front,
// Z_UP is +Z up with -Y to the front, X_UP is +X up with +Z to the front)
// and the unit from <unit meter>.
#ifndef KIN_HOST_IMPORT_COLLADA_COLLADA_IMPORTER_H_
#define KIN_HOST_IMPORT_COLLADA_COLLADA_IMPORTER_H_

#include <string>

#include "host/source/importer.h"

namespace kin::host {

// The scene of the COLLADA document `bytes`. Fails (invalid input) as
// `ParseColladaFile`, `BuildColladaNodes` and `BuildColladaClips` do.
Result<SourceScene> ReadColladaBytes(const std::string& bytes);

class ColladaImporter : public Importer {
 public:
  // Reads the file at `path`: I/O errors as I/O, a file larger than
  // `kMaxColladaFileBytes` as invalid input, the rest as
  // `ReadColladaBytes`.
  Result<SourceScene> Import(const std::string& path) const override;
};

}  // namespace kin::host

#endif  // KIN_HOST_IMPORT_COLLADA_COLLADA_IMPORTER_H_
