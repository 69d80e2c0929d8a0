// The keys of one channel list (positions, rotations or scales) as the pose
// sampler reads them: the scene's own list where it is ready to sample
// (finite, in time order, rotations of unit length: `KeysPrepared`), so
// that a long clip's keys are held once; a cleaned copy (`PrepareKeys`)
// only where the scene's list needs cleaning. Tangents are taken for
// kCubicSpline lists only.
//
// A list that uses the scene's keys points into the scene: the scene must
// outlive it (and must not change meanwhile).
#ifndef KIN_HOST_POSE_KEY_LIST_H_
#define KIN_HOST_POSE_KEY_LIST_H_

#include <vector>

#include "host/pose/key_sampling.h"
#include "host/source/source_scene.h"

namespace kin::host {

template <typename Key, typename Tangents>
class KeyList {
 public:
  // Takes `keys` (and `tangents` when `interpolation` is kCubicSpline):
  // in place when they are ready to sample, else as a cleaned copy.
  // Returns how many keys the cleaning dropped (0 in place).
  int Use(const std::vector<Key>& keys, const std::vector<Tangents>& tangents,
          Interpolation interpolation) {
    const bool cubic = interpolation == Interpolation::kCubicSpline;
    if (KeysPrepared(keys, cubic ? &tangents : nullptr)) {
      shared_ = &keys;
      sharedTangents_ = cubic ? &tangents : nullptr;
      own_.clear();
      ownTangents_.clear();
      return 0;
    }
    shared_ = nullptr;
    sharedTangents_ = nullptr;
    own_ = keys;
    ownTangents_.clear();
    if (!cubic) return PrepareKeys(&own_);
    ownTangents_ = tangents;
    return PrepareKeys(&own_, &ownTangents_);
  }

  // Drops every key: the list is empty.
  void Clear() {
    shared_ = nullptr;
    sharedTangents_ = nullptr;
    own_.clear();
    ownTangents_.clear();
  }

  // The keys, sorted by time; empty when none were taken.
  const std::vector<Key>& keys() const {
    return shared_ != nullptr ? *shared_ : own_;
  }
  // One per key for a kCubicSpline list; empty for the other modes.
  const std::vector<Tangents>& tangents() const {
    return sharedTangents_ != nullptr ? *sharedTangents_ : ownTangents_;
  }

 private:
  const std::vector<Key>* shared_ = nullptr;  // the scene's, ready as it is
  const std::vector<Tangents>* sharedTangents_ = nullptr;
  std::vector<Key> own_;  // the cleaned copy, where the scene's was not
  std::vector<Tangents> ownTangents_;
};

using VectorKeyList = KeyList<VectorKey, VectorTangents>;
using RotationKeyList = KeyList<RotationKey, RotationTangents>;

}  // namespace kin::host

#endif  // KIN_HOST_POSE_KEY_LIST_H_
