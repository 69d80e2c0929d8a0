// The page `kin view` writes: one HTML file that shows a KIN animation with
// three.js and needs nothing else, online or off.
//
// The page is the built-in template (page_template.h) around the
// animation's JSON, which the page's script reads from
// <script type="application/json" id="kin-animation">:
//
//   {"source": "walk.kin", "name": "walk", "fps": 30, "fpsNote": "",
//    "up": "y", "frameCount": N, "valueA": A, "valueB": B,
//    "events": [{"frame": F, "name": "...", "value": V}, ...],
//    "bones": [{"name": "...", "parent": -1}, ...],
//    "records": "<base64>"}
//
// "fpsNote" says where the rate comes from when it is assumed ("" when
// the file or the command line gives it); "up" is the model axis the page
// starts with as up ("x", "y", "z", "-x", "-y" or "-z"); F is the
// event's frame offset, A, B and V the unsigned words; names are
// UTF-8 with U+FFFD for each stray byte; `records` holds every frame's
// records (frame by frame, bone by bone, 7 little-endian 32-bit reals
// each: the file's bits). Every '<' in the JSON is written \u003c, so the
// text cannot close its element. The keys come in this order, `records`
// last: the page reads the rest before the browser has read the records.
//
// A page of several animations (the clips of one source file) holds one
// such element for each, in order: the first with id "kin-animation", the
// k-th after it with id "kin-animation-k" (k = 1, 2 ...). The first also
// lists them all before its records, so that the page can offer each
// before the browser has read the others:
//
//   "clips": [{"name": "...", "frameCount": N, "fps": R}, ...]
#ifndef KIN_VIEWER_PAGE_WRITER_H_
#define KIN_VIEWER_PAGE_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "progress/work_progress.h"
#include "reader/model.h"

namespace kin::viewer {

// The most record bytes a page holds (1.33 times as much in its base64);
// past it a browser would take too long or give up.
inline constexpr uint64_t kMaxPageRecordBytes = uint64_t{256} << 20;

// A model axis and its direction.
struct UpAxis {
  int axis = 1;  // 0, 1, 2 for x, y, z
  int sign = 1;  // 1 or -1
};

// What the page says besides the animation.
struct PageSettings {
  std::string source;   // names the file the animation came from
  double fps = 30;      // the rate the page plays it at
  std::string fpsNote;  // why that rate, when it is assumed; empty: given
  UpAxis up;            // the model axis the page starts with as up
};

// One animation of a page and what the page says about it.
struct PageClip {
  const reader::Animation* animation = nullptr;
  PageSettings settings;
};

// "y", "-z" ...: `up` as the page's data names it; "y" for an axis that is
// not 0, 1 or 2.
std::string UpAxisName(const UpAxis& up);

// The JSON of `animation` for the page, as described above. While it
// writes the records, `onProgress` (when given) hears the frames written and
// how many there are.
std::string PageData(const reader::Animation& animation,
                     const PageSettings& settings,
                     const progress::WorkProgress& onProgress = {});

// The whole page. Fails (invalid input) when the animation has no frame or
// no bone, or more than `kMaxPageRecordBytes` of records. `onProgress` as
// for `PageData`.
Result<std::string> WritePage(const reader::Animation& animation,
                              const PageSettings& settings,
                              const progress::WorkProgress& onProgress = {});

// The whole page of one or more animations, offered in this order and the
// first shown first. Fails (invalid input) when there is none, when one has
// no frame or no bone, or when all of them hold more than
// `kMaxPageRecordBytes` of records; the message names the animation.
// `onProgress` hears the frames written of all of them.
Result<std::string> WritePage(const std::vector<PageClip>& clips,
                              const progress::WorkProgress& onProgress = {});

}  // namespace kin::viewer

#endif  // KIN_VIEWER_PAGE_WRITER_H_
