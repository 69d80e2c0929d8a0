// kin's BVH importer: a BVH file as the plain-data scene, its keys left in
// the file.
//
// The header (`bvh_header.h`) gives the nodes: the ROOT joint is node 0,
// each joint and End Site a node under its parent, in the order of the
// file, at its OFFSET (an End Site is named "EndSite_" + its joint's name,
// and is no bone). Every joint gets a channel whose keys are the rows of
// the MOTION section (`bvh_key_rows.h`): row n keyed at n / the file's
// frame rate (`bvh_timing.h`), each joint's rotation composed from its
// rotation channels in the order written and, for a joint with six
// channels three of which are positions, its position from those
// (`bvh_row_keys.h`). Every row is checked once at import (`bvh_rows.h`),
// and nothing of the rows is kept but where every 1,024th one starts, so
// an import takes the same memory for a file of any length.
//
// The one animation has no name (BVH names none), and the file states no
// axes or unit.
#ifndef KIN_HOST_IMPORT_BVH_BVH_IMPORTER_H_
#define KIN_HOST_IMPORT_BVH_BVH_IMPORTER_H_

#include <string>
#include <string_view>

#include "host/source/importer.h"

namespace kin::host {

// Whether `start`, the first bytes of a file, is the start of a BVH file:
// after white space (and a UTF-8 byte order mark), the word HIERARCHY.
bool LooksLikeBvh(std::string_view start);

class BvhImporter : public Importer {
 public:
  // Fails (invalid input) with a message naming the line, and (I/O) when
  // the file cannot be read.
  Result<SourceScene> Import(const std::string& path) const override;
};

}  // namespace kin::host

#endif  // KIN_HOST_IMPORT_BVH_BVH_IMPORTER_H_
