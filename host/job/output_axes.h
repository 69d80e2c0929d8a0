// The axes and unit of an export's output: the source's own (as the file
// states them, or as the settings say for files that state none) turned
// into those the settings ask for.
#ifndef KIN_HOST_JOB_OUTPUT_AXES_H_
#define KIN_HOST_JOB_OUTPUT_AXES_H_

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "host/base/axes.h"
#include "host/job/export_options.h"
#include "host/source/source_scene.h"

namespace kin::host {

struct OutputAxes {
  Axes source;
  std::optional<double> sourceUnit;  // metres per unit; unset: unknown
  Axes target;
  std::optional<double> targetUnit;
  BasisChange change;  // from the source's to the target's
  // "+Y up, right-handed, cm", or with a change "+Z up, right-handed, cm
  // -> +Y up, left-handed (Z mirrored), m".
  std::string description;
};

// The source's axes: the file's own, else `--source-up` (right-handed),
// else +Y up, right-handed. Its unit: the file's own, else
// `--source-units`, else unknown.
Axes SourceAxes(const SourceScene& scene, const ExportOptions& options);
std::optional<double> SourceUnit(const SourceScene& scene,
                                 const ExportOptions& options);

// "+Y up, right-handed; unit cm" for `--list`: the file's own axes and
// unit, "not stated" where it states none.
std::string DescribeStatedAxes(const SourceScene& scene);

// Chooses the output's axes and unit for `scene` as `options` say. Fails
// (usage) when `--units` asks for a unit but the source's is unknown.
Result<OutputAxes> ChooseOutputAxes(const SourceScene& scene,
                                    const ExportOptions& options);

}  // namespace kin::host

#endif  // KIN_HOST_JOB_OUTPUT_AXES_H_
