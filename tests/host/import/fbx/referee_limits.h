// Where the tests' second FBX referee (referee_converter.h) cannot judge
// kin: the models whose transform the converter gets wrong or glTF cannot
// hold, per clip. Below such a model kin is left to the tests' own
// reference (fbx_samples_test.cpp, fbx_handmade_export_test.cpp).
//
// From the file itself (`DocumentLimits`):
//   - a curve that extrapolates by mirroring (Pre- or Post-Extrapolation
//     type M), which the converter mishandles;
//   - rotation in a layer above the first that overrides (BlendMode 1):
//     the converter does not blend such layers' rotations as quaternions;
//   - an FBX 6.x or older key with auto tangents (`U,a`): kin gives them
//     time-independent, progressively clamped tangents, a rule the SDK's
//     reading of 6.1 files does not follow.
// From the tests' own reading of the scene (`InheritanceLimits`), where
// the converter's glTF nodes cannot hold the SDK's inheritance (it takes
// each node's local translation, rotation and scale and composes them as
// glTF does, which is type 1, RSrs, but gives a type 2 node a scale of 1):
//   - a model of type 0 (RrSs) below an unevenly scaled model;
//   - a model of type 2 (Rrs) below a scaled model;
//   - a model below a type 2 model scaled itself (the converter drops that
//     scale from what hangs below it).
// Scales count where they are not 1 (not the same on every axis) at any
// sampled time, in any layer.
#ifndef KIN_TESTS_HOST_IMPORT_FBX_REFEREE_LIMITS_H_
#define KIN_TESTS_HOST_IMPORT_FBX_REFEREE_LIMITS_H_

#include <map>
#include <string>
#include <vector>

#include "fbx_document.h"
#include "reference/fbx_scene.h"

namespace fbx_referee {

// Model name -> why the referee cannot judge it (and what lies below it).
using Limits = std::map<std::string, std::string>;

// Per clip, in the order of `ClipWindows`. Throws std::runtime_error on a
// file whose records it cannot follow.
std::vector<Limits> DocumentLimits(const fbx_reference::Document& document);

// The models of `scene` the converter composes otherwise than their
// InheritType asks (above) in stack `stack`, its scales sampled at
// `times` (ticks).
Limits InheritanceLimits(const fbx_reference::Scene& scene,
                         const fbx_reference::Stack& stack,
                         const std::vector<double>& times);

}  // namespace fbx_referee

#endif  // KIN_TESTS_HOST_IMPORT_FBX_REFEREE_LIMITS_H_
