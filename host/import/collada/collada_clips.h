// A COLLADA file's clips: each <animation_clip> is one clip holding the
// channels of the <animation>s it instances (and of those nested in them),
// its window from its start to its end on their time line; a file without
// clips has one clip of every channel, from 0 to its last key, named after
// its <animation> when it has only one.
//
// A channel drives the numbers of one transform element of one node (every
// scene node made of it, when the node is instanced), each number by a
// scalar curve of its sampler (`collada_curves.h`) on the property that
// holds it (`collada_targets.h`). An angle is a number like any other, so
// a turn of any size between two keys is drawn as the file draws it.
#ifndef KIN_HOST_IMPORT_COLLADA_COLLADA_CLIPS_H_
#define KIN_HOST_IMPORT_COLLADA_COLLADA_CLIPS_H_

#include <string>
#include <vector>

#include "base/result.h"
#include "host/import/collada/collada_file.h"
#include "host/import/collada/collada_nodes.h"
#include "host/source/source_scene.h"

namespace kin::host {

// The clips of `file` on the scene nodes `nodes`. Fails (invalid input,
// naming the animation and channel) when a channel's OUTPUT has another
// number of values a key than its target takes, or a tangent source fits
// no form. Adds one warning for each channel whose curves are not drawn as
// the file asks (1D tangents, missing tangents, CARDINAL, BSPLINE or
// unknown interpolations, unknown behaviours, a matrix's bottom row
// animated), and one for all channels that target no transform element of
// a scene node, for values driven twice in one clip and for animations a
// clip names that the file does not have.
Result<std::vector<SourceAnimation>> BuildColladaClips(
    const ColladaFile& file, const ColladaSceneNodes& nodes,
    std::vector<std::string>* warnings);

}  // namespace kin::host

#endif  // KIN_HOST_IMPORT_COLLADA_COLLADA_CLIPS_H_
