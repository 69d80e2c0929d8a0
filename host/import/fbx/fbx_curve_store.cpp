#include "host/import/fbx/fbx_curve_store.h"

#include <memory>
#include <optional>
#include <utility>

#include "host/import/fbx/fbx_keys.h"

namespace kin::host::fbx {

CurveStore::CurveStore(const Document& document, const ObjectGraph& graph,
                       CurveNotes* notes)
    : document_(document),
      graph_(graph),
      notes_(notes),
      budget_(document.bytes().size()),
      read_(graph.objects().size(), 0),
      curves_(graph.objects().size()) {}

Result<SharedCurve> CurveStore::Curve(const Object& curve) {
  const size_t at = static_cast<size_t>(&curve - graph_.objects().data());
  if (read_[at]) return curves_[at];
  Result<std::optional<ScalarCurve>> read =
      ReadAnimationCurve(document_, graph_, curve, &budget_, notes_);
  if (!read) return read.error();
  if (read.value()) {
    curves_[at] = std::make_shared<const ScalarCurve>(std::move(*read.value()));
  }
  read_[at] = 1;
  return curves_[at];
}

SharedCurve CurveStore::Fraction(const SharedCurve& percent) {
  if (percent == nullptr) return nullptr;
  SharedCurve& fraction = fractions_[percent.get()];
  if (fraction == nullptr) {
    fraction = std::make_shared<const ScalarCurve>(ScaledCurve(*percent, 0.01));
  }
  return fraction;
}

}  // namespace kin::host::fbx
