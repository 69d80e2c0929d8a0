#include "host/import/fbx/fbx_curve_counts.h"

#include <algorithm>
#include <string_view>

namespace kin::host::fbx {
namespace {

// The fewest keys a file's curves may hold, however small the file.
constexpr uint64_t kFewestKeys = uint64_t{1} << 16;

// A curve's array nodes, found in one pass over its children (the first
// of each name).
struct CurveArrays {
  const Node* times = nullptr;
  const Node* values = nullptr;  // KeyValueFloat, else KeyValueDouble
  const Node* flags = nullptr;
  const Node* data = nullptr;
  const Node* runs = nullptr;
};

CurveArrays ArraysOf(const Node& curve) {
  CurveArrays arrays;
  const Node* doubles = nullptr;
  const auto first = [](const Node& child, const Node** slot) {
    if (*slot == nullptr) *slot = &child;
  };
  for (const Node& child : curve.children()) {
    const std::string_view name = child.name();
    if (name == "KeyTime") first(child, &arrays.times);
    if (name == "KeyValueFloat") first(child, &arrays.values);
    if (name == "KeyValueDouble") first(child, &doubles);
    if (name == "KeyAttrFlags") first(child, &arrays.flags);
    if (name == "KeyAttrDataFloat") first(child, &arrays.data);
    if (name == "KeyAttrRefCount") first(child, &arrays.runs);
  }
  if (arrays.values == nullptr) arrays.values = doubles;
  return arrays;
}

// The count `node`'s first value states; 0 for no node.
uint64_t CountOf(const Node* node) {
  return node != nullptr ? Document::StatedCount(*node, 0) : 0;
}

}  // namespace

KeyBudget::KeyBudget(uint64_t fileBytes)
    : fileBytes_(fileBytes),
      total_(std::max(kFewestKeys, fileBytes)),
      left_(total_) {}

bool KeyBudget::Take(uint64_t count) {
  if (count > left_) return false;
  left_ -= count;
  return true;
}

std::string KeyBudget::Refusal(uint64_t count) const {
  return "its KeyTime states " + std::to_string(count) +
         " keys, more than the file holds: the curves of a file of " +
         std::to_string(fileBytes_) + " bytes hold at most " +
         std::to_string(total_) + " keys in all (one a byte), and " +
         std::to_string(left_) + " are left";
}

Result<CurveCounts> CheckCurveCounts(const ObjectGraph& graph,
                                     const Object& curve, KeyBudget* budget) {
  const CurveArrays arrays = ArraysOf(*curve.node);
  const auto fail = [&](const std::string& what) -> Error {
    return InvalidInput(graph.Describe(curve) + " at " + graph.Where(curve) +
                        what);
  };
  CurveCounts counts;
  if (arrays.times == nullptr && arrays.values == nullptr) return counts;
  if ((arrays.times == nullptr) != (arrays.values == nullptr)) {
    return fail(arrays.times != nullptr ? " has KeyTime but no KeyValueFloat"
                                        : " has KeyValueFloat but no KeyTime");
  }
  const uint64_t keys = CountOf(arrays.times);
  const uint64_t keyValues = CountOf(arrays.values);
  if (keyValues != keys) {
    return fail(" has " + std::to_string(keys) + " key times but " +
                std::to_string(keyValues) + " key values");
  }
  if (keys == 0) return counts;
  const uint64_t flags = CountOf(arrays.flags);
  const uint64_t data = CountOf(arrays.data);
  const uint64_t runs = CountOf(arrays.runs);
  if (flags != runs || data / 4 != runs || data % 4 != 0) {
    return fail(" has " + std::to_string(flags) + " KeyAttrFlags, " +
                std::to_string(data) + " KeyAttrDataFloat and " +
                std::to_string(runs) +
                " KeyAttrRefCount entries: expected one flags entry and four "
                "data numbers for each reference count");
  }
  if (runs > keys) {
    return fail(" has " + std::to_string(runs) +
                " KeyAttrRefCount entries for its " + std::to_string(keys) +
                " keys: expected at most one for each key");
  }
  if (!budget->Take(keys)) return fail(": " + budget->Refusal(keys));
  counts.keys = keys;
  counts.runs = runs;
  counts.largest = std::max(keys, data);
  return counts;
}

}  // namespace kin::host::fbx
