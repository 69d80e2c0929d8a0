// The sizes a 7.x AnimationCurve's key arrays state, checked against one
// another and against what the file may hold before any of them is
// decoded. A binary array states its element count before its data, so a
// file whose arrays state more than they hold is refused without inflating
// anything.
//
// A curve with keys has KeyTime and KeyValueFloat (or KeyValueDouble), one
// element a key, and, unless it leaves out all three, KeyAttrFlags and
// KeyAttrRefCount, one element an attribute run, and KeyAttrDataFloat,
// four numbers a run; a run covers one key or more, so a curve has at most
// one run a key.
//
// The keys of all the curves of one file together are bounded by its size
// (`KeyBudget`): one key a byte of the file, at least 65,536. A real file
// spends several bytes on each key (a key time alone deflates to two bytes
// or more), so only a file whose arrays state more keys than it holds
// reaches the bound; within it, what decoding the curves takes grows with
// the file, never with what its counts claim.
#ifndef KIN_HOST_IMPORT_FBX_FBX_CURVE_COUNTS_H_
#define KIN_HOST_IMPORT_FBX_FBX_CURVE_COUNTS_H_

#include <cstdint>
#include <string>

#include "base/result.h"
#include "host/import/fbx/fbx_document.h"
#include "host/import/fbx/fbx_objects.h"

namespace kin::host::fbx {

// The keys the curves of one file may still decode.
class KeyBudget {
 public:
  // The budget of a file of `fileBytes` bytes.
  explicit KeyBudget(uint64_t fileBytes);
  // Takes `count` keys; false, taking nothing, when fewer are left.
  bool Take(uint64_t count);
  // Why `count` keys cannot be taken, for a message about a curve.
  std::string Refusal(uint64_t count) const;

 private:
  uint64_t fileBytes_;
  uint64_t total_;
  uint64_t left_;
};

// What a curve's arrays state.
struct CurveCounts {
  uint64_t keys = 0;  // 0: the curve has no keys
  uint64_t runs = 0;  // attribute runs; 0 when it has no attributes
  // The most elements any one of its arrays states.
  uint64_t largest = 0;
};

// The counts the arrays of the AnimationCurve `curve` state, checked
// before any is decoded, and its keys taken from `budget`. Fails with
// invalid input naming the curve (name, id and place) when it has KeyTime
// without KeyValueFloat or the other way round, when they state different
// counts, when the attribute arrays do not state one flags entry and four
// data numbers for each reference count or state more runs than keys, or
// when the keys are more than `budget` has left.
Result<CurveCounts> CheckCurveCounts(const ObjectGraph& graph,
                                     const Object& curve, KeyBudget* budget);

}  // namespace kin::host::fbx

#endif  // KIN_HOST_IMPORT_FBX_FBX_CURVE_COUNTS_H_
