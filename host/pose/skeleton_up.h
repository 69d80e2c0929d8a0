// The up axis a source's skeleton shows (host/base/up_inference.h), for
// files that state no axes: the rule applied to the bones' model-space
// positions at the first animation's first frame (the rest pose when the
// file has no animation).
#ifndef KIN_HOST_POSE_SKELETON_UP_H_
#define KIN_HOST_POSE_SKELETON_UP_H_

#include "host/base/up_inference.h"
#include "host/pose/skeleton_layout.h"
#include "host/source/source_scene.h"

namespace kin::host {

// The guess for `layout` (a layout built from `scene`), in the file's own
// axes. Never fails; see `InferUp`.
UpGuess InferSkeletonUp(const SourceScene& scene, const SkeletonLayout& layout);

}  // namespace kin::host

#endif  // KIN_HOST_POSE_SKELETON_UP_H_
