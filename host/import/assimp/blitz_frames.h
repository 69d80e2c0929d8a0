// The frames of a Blitz3D (.b3d) animation.
//
// A .b3d file keys its nodes by frame number at its ANIM chunk's frames per
// second, and numbers frames from 1: the ANIM chunk's N frames are frames 1
// to N. Assimp 5.2.5 keeps the numbers as ticks (frame 1 at tick 1) with
// the ANIM's rate and frame count, so without help a clip would start one
// frame early, at a frame the file does not have, and run past its last.
// The importer places the clip's window on the file's frames instead.
#ifndef KIN_HOST_IMPORT_ASSIMP_BLITZ_FRAMES_H_
#define KIN_HOST_IMPORT_ASSIMP_BLITZ_FRAMES_H_

#include "host/source/source_scene.h"

namespace kin::host {

// Sets `animation`'s window to the file's frames 1 to `frames` at `rate`
// frames per second (key times in seconds, tick t at t / rate). With no
// frames (a count below 1), the window is left as it is.
void KeepBlitzFrames(double frames, double rate, SourceAnimation* animation);

}  // namespace kin::host

#endif  // KIN_HOST_IMPORT_ASSIMP_BLITZ_FRAMES_H_
