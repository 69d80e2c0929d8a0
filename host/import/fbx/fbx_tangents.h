// The slopes of an FBX curve's cubic segments: how each key's tangent mode
// (fbx_keys.h states the rules) turns into the slope leaving a key and the
// slope arriving at the next.
#ifndef KIN_HOST_IMPORT_FBX_FBX_TANGENTS_H_
#define KIN_HOST_IMPORT_FBX_FBX_TANGENTS_H_

#include <cstddef>
#include <vector>

#include "host/import/fbx/fbx_keys.h"

namespace kin::host::fbx {

class KeySlopes {
 public:
  // `keys` with their `times` in seconds, strictly increasing, values and
  // tangent numbers finite; both must outlive this object.
  KeySlopes(const std::vector<KeyDraft>& keys,
            const std::vector<double>& times);

  // The slope (value per second) leaving key `k` (k + 1 < key count), and
  // the one arriving at key `k + 1`, for a cubic segment from `k`.
  double Right(size_t k) const {
    // Most keys are automatic and unbiased: their slope is known already.
    const KeyDraft& key = keys_[k];
    if (key.tangent == TangentMode::kAuto && key.right == 0) {
      return unbiased_[k];
    }
    return OwnRight(k);
  }
  double NextLeft(size_t k) const {
    const KeyDraft& key = keys_[k];
    if (keys_[k + 1].tangent == TangentMode::kAuto && key.nextLeft == 0 &&
        key.tangent != TangentMode::kTcb) {
      return unbiased_[k + 1];
    }
    return ArrivingAtNext(k);
  }

 private:
  struct AutoFlags {
    bool timeIndependent = false;
    bool clamp = false;
    bool clampProgressive = false;
    bool operator==(const AutoFlags& o) const {
      return timeIndependent == o.timeIndependent && clamp == o.clamp &&
             clampProgressive == o.clampProgressive;
    }
  };
  static AutoFlags FlagsOf(const KeyDraft& key) {
    return {key.timeIndependent, key.clamp, key.clampProgressive};
  }

  // The slopes of the straight lines into key `k` and out of it; each
  // defined only where that neighbour exists.
  double In(size_t k) const { return lines_[k - 1]; }
  double Out(size_t k) const { return lines_[k]; }
  bool First(size_t k) const { return k == 0; }
  bool Last(size_t k) const { return k + 1 == keys_.size(); }

  bool Clamped(size_t k) const;
  double AutoUnbiased(size_t k, const AutoFlags& flags) const;
  // `AutoUnbiased(k, flags)`, computed once for an auto key's own flags.
  double Unbiased(size_t k, const AutoFlags& flags) const {
    return keys_[k].tangent == TangentMode::kAuto && flags == FlagsOf(keys_[k])
               ? unbiased_[k]
               : AutoUnbiased(k, flags);
  }
  double Auto(size_t k, double biasPercent, const AutoFlags& flags) const;
  // The Kochanek-Bartels slope arriving at (`left`) or leaving key `k`,
  // with the given tension, continuity and bias.
  double Tcb(size_t k, const KeyDraft& settings, bool left) const;
  // Key `k`'s slope leaving it, whatever its segment: what its left slope
  // is where the key before says nothing about it (a TCB key).
  double OwnRight(size_t k) const;
  // `NextLeft(k)` of any key.
  double ArrivingAtNext(size_t k) const;

  const std::vector<KeyDraft>& keys_;
  const std::vector<double>& times_;
  std::vector<double> lines_;     // the slope of each segment's line
  std::vector<double> unbiased_;  // each auto key's own unbiased slope
};

}  // namespace kin::host::fbx

#endif  // KIN_HOST_IMPORT_FBX_FBX_TANGENTS_H_
