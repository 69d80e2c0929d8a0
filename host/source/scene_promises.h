// The promises every importer's `SourceScene` keeps, checked in one place:
// the fuzzers of the importers hold each scene they make to them, and the
// tests of this file show each one broken. The export never calls it; it
// relies on the promises as `source_scene.h` states them.
//
// The promises: at least one node, node 0 the root (parent -1) and every
// other node after its parent; finite rest transforms and property
// vectors; every part's properties, every skin joint, channel, curve set
// and layer naming something that exists (no joint or channel on a root
// the importer made); finite windows, durations (not negative), rates and
// units (positive); key lists with finite numbers at times that do not
// decrease; key rows with a row and the channel's slot; curves with at
// least one key, finite numbers and times that do not decrease.
#ifndef KIN_HOST_IMPORT_SCENE_PROMISES_H_
#define KIN_HOST_IMPORT_SCENE_PROMISES_H_

#include "base/result.h"
#include "host/source/source_scene.h"

namespace kin::host {

// Ok when `scene` keeps every promise above; else an internal error (an
// importer that breaks one has a bug) naming the first broken promise and
// where: the node, joint, clip, layer, channel, curve set or key.
Status CheckScenePromises(const SourceScene& scene);

}  // namespace kin::host

#endif  // KIN_HOST_IMPORT_SCENE_PROMISES_H_
