// How a long loop says how far it is, for whoever draws a progress line.
//
// The loop calls the callback with the work done so far and the whole
// (frames, bytes: the loop's own unit), every `kWorkProgressStride` steps
// or so and once at the end, never on every step; the callback decides
// whether it is time to draw. An empty callback is never called.
#ifndef KIN_PROGRESS_WORK_PROGRESS_H_
#define KIN_PROGRESS_WORK_PROGRESS_H_

#include <cstdint>
#include <functional>

namespace kin::progress {

using WorkProgress = std::function<void(int64_t done, int64_t total)>;

// How many steps (frames, keys) a loop takes between two calls.
inline constexpr int64_t kWorkProgressStride = 256;

}  // namespace kin::progress

#endif  // KIN_PROGRESS_WORK_PROGRESS_H_
