// kin's IQM importer: an IQM (version 2) file as the plain-data scene.
//
// Node 0 is a root the importer adds; every joint is a node under it, at
// its rest transform, in the file's order (a joint's parent comes before
// it, else the file is refused). A file with poses but no joints (an
// animation-only file) takes its hierarchy from the poses' parents and its
// rest pose from frame 0 of the file, and says so in a warning. When the
// file's meshes carry blend weights, every joint is a skin joint.
//
// Every animation is a clip of its own name at its own frame rate
// (`SourceAnimation::frameRate`): frame k of an animation of N frames is
// keyed at k / rate seconds, for every joint's position, rotation and
// scale, so that it exports as N frames at that rate. A part whose
// channels the frames do not drive is one key. Rotations are stored x y z
// w and normalised here (a zero one is no rotation, with a warning). A
// file with animations but no poses has its animations left out, with a
// warning.
// IQM states no axes and no unit; a loop flag is not kept (a warning).
#ifndef KIN_HOST_IMPORT_IQM_IQM_IMPORTER_H_
#define KIN_HOST_IMPORT_IQM_IQM_IMPORTER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "host/source/importer.h"

namespace kin::host {

// The most keys an IQM file may give (positions, rotations and scales of
// every joint at every frame of every animation, a part not driven by the
// frames counting once), which bounds an import's memory.
inline constexpr uint64_t kMaxIqmKeys = uint64_t{1} << 23;

// The scene of `bytes`, a whole IQM file. Fails (invalid input) as
// `ReadIqm` does, and when the keys would pass `kMaxIqmKeys`.
Result<SourceScene> ReadIqmScene(std::string_view bytes);

class IqmImporter : public Importer {
 public:
  // Fails (I/O) when the file cannot be read, (invalid input) when it has
  // more than `kMaxIqmFileBytes` or as `ReadIqmScene` does.
  Result<SourceScene> Import(const std::string& path) const override;
};

}  // namespace kin::host

#endif  // KIN_HOST_IMPORT_IQM_IQM_IMPORTER_H_
