// The reading of BVH files that kin had before its own reader, kept here as
// the reference the tests hold kin's reader to: Assimp reads the file (no
// skeleton mesh, no post-processing), and its scene becomes the plain-data
// scene as kin turned it into one (nodes in pre-order with their
// transforms taken apart, one channel per joint holding Assimp's keys at
// their tick over the file's rate, the Frame Time's rules, no animation
// name). Its poses are what every BVH export gave before, so an export
// through it is the bytes kin's own reader must give.
#ifndef KIN_TESTS_HOST_IMPORT_BVH_ASSIMP_BVH_REFERENCE_H_
#define KIN_TESTS_HOST_IMPORT_BVH_ASSIMP_BVH_REFERENCE_H_

#include <string>
#include <vector>

#include "host/job/export_options.h"
#include "host/source/importer.h"

namespace kin::host::testing {

class AssimpBvhReference : public Importer {
 public:
  // Fails with Assimp's message when Assimp cannot read the file.
  Result<SourceScene> Import(const std::string& path) const override;
};

// The bytes of the KIN file that a job exporting `input` with `importer`
// and the settings `settings` ({"fps", "24"}, {"space", "model"} ...)
// writes through the real plug-in; fails with the job's error.
Result<std::string> ExportBytes(
    const Importer& importer, const std::string& input,
    const std::vector<std::pair<std::string, std::string>>& settings);

}  // namespace kin::host::testing

#endif  // KIN_TESTS_HOST_IMPORT_BVH_ASSIMP_BVH_REFERENCE_H_
