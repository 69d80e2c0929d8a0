// The clips of an FBX file with their windows, as the file states them, and
// a copy of the file with one model more, keyed over each clip's window.
//
// The tests' second referee (an FBX converter built on the FBX vendor's
// SDK, referee_converter.h) bakes a clip only over the span of its keys,
// from the frame at or before the first key; kin exports a clip's whole
// window, from its start to the first frame at or after its stop, which can
// reach past the keys (an extrapolated stretch, a still start). The copy
// adds a null model at the scene root, keyed linearly on its translation X
// at the start of each clip's window and at kin's last frame, in every
// stack's first layer (7.x) or every take (6.x and older), so that the
// converter bakes every frame kin writes. Everything else stays as it was:
// an ASCII file gets lines inserted, a binary file the same records byte
// for byte with the new ones added and the record offsets moved.
#ifndef KIN_TESTS_HOST_IMPORT_FBX_REFEREE_WINDOW_H_
#define KIN_TESTS_HOST_IMPORT_FBX_REFEREE_WINDOW_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fbx_document.h"

namespace fbx_referee {

// The added model's name.
inline constexpr const char* kWindowNull = "kin_referee_window";

struct ClipWindow {
  std::string name;
  int64_t start = 0;  // ticks
  int64_t stop = 0;
};

// Every clip of `document`, in file order: the animation stacks of a 7.x
// file, their window from LocalStart and LocalStop (a time the stack leaves
// out from the LocalTime of its take in the `Takes` section, else from the
// stacks' property template, else 0); the takes of an older file, their
// window from LocalTime.
std::vector<ClipWindow> ClipWindows(const fbx_reference::Document& document);

// `bytes`, the file `document` was read from, with the null `kWindowNull`
// keyed from spans[i].first to spans[i].second (ticks) in clip i of
// `ClipWindows`. With no spans, the file as it was (a binary file written
// anew: the check that the copy keeps every other byte). Throws
// std::runtime_error when the file has no place for the null (no Objects
// or Connections section, a stack without a layer).
std::string WithWindowNull(
    const std::string& bytes, const fbx_reference::Document& document,
    const std::vector<std::pair<int64_t, int64_t>>& spans);

}  // namespace fbx_referee

#endif  // KIN_TESTS_HOST_IMPORT_FBX_REFEREE_WINDOW_H_
