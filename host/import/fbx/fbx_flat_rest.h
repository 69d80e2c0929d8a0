// The rest transforms of an FBX 5.x file's models. A 5.x model has no
// Properties60: its translation, rotation (Euler degrees, XYZ order) and
// scaling at rest are the `Default` values of its own Transform channels
// (fbx_channels.h), the same records a take animates. The 5.x files seen
// (3ds Max 7) state no pivots, offsets, pre- or post-rotations, rotation
// order or inherit type for their models, and kin reads none: a model's
// transform is T * R * S, its children inheriting its rotation and
// scaling.
#ifndef KIN_HOST_IMPORT_FBX_FBX_FLAT_REST_H_
#define KIN_HOST_IMPORT_FBX_FBX_FLAT_REST_H_

#include "base/result.h"
#include "host/import/fbx/fbx_nodes.h"
#include "host/import/fbx/fbx_objects.h"

namespace kin::host::fbx {

// Sets the rest translation, rotation and scaling of every model of the
// 5.x `graph` (of `document`) in `nodes` (read from it by
// `ReadSceneNodes`) from its Transform channels; a component the channels
// leave out keeps FBX's default (no translation or rotation, a scaling of
// one). Fails with invalid input naming the model and the channel when a
// Default is not a finite number.
Status ReadFlatRestTransforms(const Document& document,
                              const ObjectGraph& graph, SceneNodes* nodes);

}  // namespace kin::host::fbx

#endif  // KIN_HOST_IMPORT_FBX_FBX_FLAT_REST_H_
