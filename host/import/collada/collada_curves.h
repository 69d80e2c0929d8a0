// A COLLADA sampler's keys as scalar curves (`source_curves.h`), one a
// number of its OUTPUT, each segment drawn as the key that starts it says:
// - STEP: the key's value holds to the next key (constant);
// - LINEAR: a straight line;
// - BEZIER: the cubic Bezier curve in (time, value) from the key through
//   its OUT_TANGENT and the next key's IN_TANGENT, which are control
//   points in absolute (time, value);
// - HERMITE: the cubic Hermite curve in (time, value) whose tangents are
//   the key's OUT_TANGENT and the next key's IN_TANGENT, as vectors; as a
//   Bezier curve its control points are P0 + T0 / 3 and P1 - T1 / 3.
// A tangent source holds, for N numbers a key, 2N numbers (a time and a
// value for each number) or N + 1 (one time, then a value for each).
// Tangents of one number a value (as older exporters wrote them, with
// meanings that vary) give no time: such BEZIER and HERMITE segments, and
// those whose sampler has no tangents, are drawn straight, and so are
// CARDINAL, BSPLINE and unknown interpolations; `SamplerNotes` records
// each so that the importer warns once a channel.
//
// Before the first key and after the last, the sampler's pre_behavior and
// post_behavior (1.5) decide: CONSTANT and UNDEFINED hold the end value,
// GRADIENT goes on along the end slope, CYCLE repeats the keys,
// CYCLE_RELATIVE repeats them shifted by their change, OSCILLATE repeats
// them back and forth.
#ifndef KIN_HOST_IMPORT_COLLADA_COLLADA_CURVES_H_
#define KIN_HOST_IMPORT_COLLADA_COLLADA_CURVES_H_

#include <set>
#include <string>
#include <vector>

#include "base/result.h"
#include "host/import/collada/collada_file.h"
#include "host/source/source_curves.h"

namespace kin::host {

// What a sampler asked for that its curves do not draw.
struct SamplerNotes {
  bool oneDimensionalTangents = false;  // BEZIER/HERMITE with 1D tangents
  bool missingTangents = false;         // BEZIER/HERMITE without tangents
  std::set<std::string> straightened;   // CARDINAL, BSPLINE, unknown names
  std::set<std::string> unknownBehaviors;
};

// The `sampler.width` curves of `sampler`, the curve of OUTPUT number j at
// j. Fails (invalid input, naming `where`) when a tangent source has a
// number of values a key that fits none of the forms above.
Result<std::vector<ScalarCurve>> SamplerCurves(const ColladaSampler& sampler,
                                               const std::string& where,
                                               SamplerNotes* notes);

}  // namespace kin::host

#endif  // KIN_HOST_IMPORT_COLLADA_COLLADA_CURVES_H_
