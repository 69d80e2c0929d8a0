// The axes and unit of an export's output: the source's own (as the file
// states them, as the settings say, or as its skeleton shows them, for
// files that state none) turned into those the settings ask for.
#ifndef KIN_HOST_JOB_OUTPUT_AXES_H_
#define KIN_HOST_JOB_OUTPUT_AXES_H_

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "host/base/axes.h"
#include "host/base/up_inference.h"
#include "host/job/export_options.h"
#include "host/source/source_scene.h"

namespace kin::host {

// Where the source's up comes from.
enum class UpOrigin {
  kFile,      // the file states its axes
  kGiven,     // --source-up
  kInferred,  // the skeleton shows it (a sure guess)
  kAssumed,   // none of those: +Y, which nothing confirms
};

struct OutputAxes {
  Axes source;
  UpOrigin upOrigin = UpOrigin::kFile;
  std::string upDoubt;  // why the skeleton does not show it (kAssumed)
  std::optional<double> sourceUnit;  // metres per unit; unset: unknown
  Axes target;
  std::optional<double> targetUnit;
  BasisChange change;  // from the source's to the target's
  // "+Y up, right-handed, cm", or with a change "+Z up, right-handed, cm
  // -> +Y up, left-handed (Z mirrored), m"; an up the skeleton shows says
  // "(inferred)" after it, an assumed one "(assumed)".
  std::string description;
};

// The up the skeleton of `scene` shows, for a file that states no axes
// (`InferSkeletonUp` on the whole skeleton); a guess not found when the
// file states its axes or has no skeleton.
UpGuess GuessSourceUp(const SourceScene& scene);

// The source's axes: the file's own, else `--source-up` (right-handed),
// else the up of `guess` when sure (right-handed, `RightHandedWithUp`),
// else +Y up, right-handed. Its unit: the file's own, else
// `--source-units`, else unknown.
Axes SourceAxes(const SourceScene& scene, const ExportOptions& options,
                const UpGuess& guess);
std::optional<double> SourceUnit(const SourceScene& scene,
                                 const ExportOptions& options);

// "+Y up, right-handed; unit cm" for `--list`: the file's own axes and
// unit, "not stated" where it states none, with the up `guess` shows
// ("axes not stated: up +Z, inferred from the skeleton (--source-up to
// override)") or why it shows none.
std::string DescribeStatedAxes(const SourceScene& scene, const UpGuess& guess);

// Chooses the output's axes and unit for `scene` as `options` say, the
// source's up from `guess` where neither the file nor --source-up says it.
// Fails (usage) when `--units` asks for a unit but the source's is
// unknown, or when a change of axes (--up, --handedness, --axes) or
// --in-place needs the source's up and nothing says or shows it.
Result<OutputAxes> ChooseOutputAxes(const SourceScene& scene,
                                    const ExportOptions& options,
                                    const UpGuess& guess);

}  // namespace kin::host

#endif  // KIN_HOST_JOB_OUTPUT_AXES_H_
