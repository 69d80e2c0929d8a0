// The axes of each format that Assimp reads for kin, and what Assimp does
// to them on import, in one table.
//
// Some of Assimp's importers change a file's coordinates on the way in: the
// DirectX and Blitz3D readers mirror Z in every node transform, key, mesh
// and skin matrix (left-handed to right-handed), and the MD5 reader puts a
// rotation into the root node that turns +Z up into +Y up. kin keeps every
// file in its own axes, as it does for the formats it reads itself, so the
// importer undoes that change here and states the format's convention;
// `--axes`, `--up` and `--handedness` then convert from it. A format whose
// documentation states no convention keeps "not stated".
#ifndef KIN_HOST_IMPORT_ASSIMP_FORMAT_AXES_H_
#define KIN_HOST_IMPORT_ASSIMP_FORMAT_AXES_H_

#include <optional>
#include <string>

#include "host/base/axes.h"
#include "host/source/source_scene.h"

namespace kin::host {

// A format's convention as its documentation states it.
enum class FormatConvention {
  kNotStated,
  kYUpRightHanded,
  kYUpLeftHanded,
  kZUpRightHanded,
};

// What Assimp 5.2.5 does to the file's coordinates.
enum class AssimpAxisChange {
  kNone,
  // Every node transform M becomes S M S with S = diag(1, 1, -1), every
  // position key's z is negated and every rotation key's x and y (its
  // make-left-handed step, which is its own inverse).
  kMirrorZ,
  // The root node's transform becomes the rotation (x, y, z) -> (x, z, -y)
  // (-90 degrees about X), which stands +Z up on +Y up.
  kRootZUpToYUp,
};

struct FormatAxes {
  const char* extension;  // lower case, with the dot
  const char* format;     // the format's name, for messages
  FormatConvention convention;
  AssimpAxisChange change;
  // True when Assimp always makes node 0 itself (a scene root holding the
  // file's top-level nodes); other nodes it makes are told by their names
  // (`IsAssimpMadeName`).
  bool rootFromImporter;
};

// The row for `extension` (lower case, with the dot), or null for a format
// the table does not know (its axes are then not stated, and Assimp is
// assumed to keep them).
const FormatAxes* FindFormatAxes(const std::string& extension);

// The convention as axes; unset for `kNotStated`.
std::optional<Axes> AxesOfConvention(FormatConvention convention);

// Undoes `change` on `scene`, as Assimp imported it: every node's rest
// transform and every channel's keys for `kMirrorZ`, node 0 for
// `kRootZUpToYUp`. Does nothing for `kNone` or an empty scene.
void UndoAssimpAxisChange(AssimpAxisChange change, SourceScene* scene);

// True for the names Assimp gives nodes it makes up for its own
// bookkeeping rather than reads from the file: "$dummy_root",
// "$CSM_DummyRoot" and every other name starting with '$', and names in
// angle brackets ("<MD5_Root>", "<MD5_Hierarchy>", "<SMD_root>",
// "<MDL_bones>" ...). False for the names Assimp gives a file's own nodes
// that have none (`IsAssimpNameForUnnamedNode`).
bool IsAssimpMadeName(const std::string& name);

// True for the names Assimp makes up for nodes of the file that have none
// ("$ColladaAutoName$_N" in a COLLADA archive): real nodes, whose names
// are made up.
bool IsAssimpNameForUnnamedNode(const std::string& name);

}  // namespace kin::host

#endif  // KIN_HOST_IMPORT_ASSIMP_FORMAT_AXES_H_
