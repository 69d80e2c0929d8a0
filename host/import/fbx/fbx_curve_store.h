// The AnimationCurves of a 7.x file, each read once however many curve
// nodes use it: every curve node that names a curve shares its keys
// (`SharedCurve`), so a file that names one curve a thousand times holds
// its keys once. The keys of all of them together are bounded by the
// file's size (`KeyBudget`, fbx_curve_counts.h).
#ifndef KIN_HOST_IMPORT_FBX_FBX_CURVE_STORE_H_
#define KIN_HOST_IMPORT_FBX_FBX_CURVE_STORE_H_

#include <map>
#include <vector>

#include "base/result.h"
#include "host/import/fbx/fbx_curve_counts.h"
#include "host/import/fbx/fbx_curves.h"
#include "host/import/fbx/fbx_document.h"
#include "host/import/fbx/fbx_objects.h"
#include "host/source/source_curves.h"

namespace kin::host::fbx {

class CurveStore {
 public:
  // The curves of `document`, whose objects are `graph`; what they use
  // that kin does not apply is counted in `notes`, once a curve. All three
  // must outlive the store.
  CurveStore(const Document& document, const ObjectGraph& graph,
             CurveNotes* notes);

  // The curve `curve` (an object of the graph) holds, read on its first
  // use; null when it has no keys. Fails as `ReadAnimationCurve` does.
  Result<SharedCurve> Curve(const Object& curve);
  // `percent`'s values (and handles) divided by 100: a layer's weight
  // curve, in percent in the file, as the fraction the scene takes. Made
  // once for each curve; null for null.
  SharedCurve Fraction(const SharedCurve& percent);

 private:
  const Document& document_;
  const ObjectGraph& graph_;
  CurveNotes* notes_;
  KeyBudget budget_;
  // By the object's place in `graph.objects()`: read yet, and the curve.
  std::vector<char> read_;
  std::vector<SharedCurve> curves_;
  std::map<const ScalarCurve*, SharedCurve> fractions_;
};

}  // namespace kin::host::fbx

#endif  // KIN_HOST_IMPORT_FBX_FBX_CURVE_STORE_H_
