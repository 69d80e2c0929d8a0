/*
 * Builds the self-contained HTML page for one or more animations. WritePage first checks every
 * clip with CheckShowable and sums their record bytes against kMaxPageRecordBytes, so a bad or
 * oversized input fails before any text is built. It then puts the template's prefix, each clip's
 * JSON from ClipData, and the template's suffix in that order. ClipData builds ordered JSON with
 * the base64 records from RecordsBase64 last, and escapes every '<'. Progress is counted in frames
 * across all clips.
 */
#include "viewer/page_writer.h"

#include <cstring>
#include <nlohmann/json.hpp>

#include "base/utf8_text.h"
#include "viewer/page_template.h"

namespace kin::viewer {
namespace {

// The records of every frame as base64 of their little-endian bytes;
// tells `onProgress` of the frames written.
std::string RecordsBase64(const reader::Animation& animation,
                          const progress::WorkProgress& onProgress) {
  // The standard base64 alphabet, where index 0..63 maps to one digit.
  static const char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const size_t bytes =
      animation.frames.size() * animation.bones.size() * sizeof(reader::Record);
  std::string out;
  // Each 3 bytes become 4 digits, rounded up: 28 bytes give (30 / 3) * 4 = 40 characters, padding
  // included.
  out.reserve((bytes + 2) / 3 * 4);
  uint32_t group = 0;
  int held = 0;  // bytes in `group`
  // Packs bytes first-in-highest into a 24-bit group. At three bytes it emits four 6-bit digits
  // from bit 18 down, then starts a new group.
  const auto put = [&](unsigned char byte) {
    group = (group << 8) | byte;
    if (++held < 3) return;
    for (int shift = 18; shift >= 0; shift -= 6) {
      out += kDigits[(group >> shift) & 0x3F];
    }
    group = 0;
    held = 0;
  };
  const int64_t frames = static_cast<int64_t>(animation.frames.size());
  for (int64_t n = 0; n < frames; ++n) {
    // Reports at frame 0 and then every kWorkProgressStride frames, with the count of frames done
    // before this one.
    if (onProgress && n % progress::kWorkProgressStride == 0) {
      onProgress(n, frames);
    }
    for (const reader::Record& record : animation.frames[n].records) {
      for (const float value : record) {
        // memcpy takes the float's bit pattern without aliasing the float. Shifting out the lowest
        // byte first gives little-endian output on any host.
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (int i = 0; i < 4; ++i)
          put(static_cast<unsigned char>(bits >> (8 * i)));
      }
    }
  }
  // Pads the last partial group: one leftover byte is shifted left by 16 and gives two digits and
  // "=="; two bytes are shifted left by 8 and give three digits and "=".
  if (held > 0) {
    group <<= 8 * (3 - held);
    for (int i = 0; i <= held; ++i)
      out += kDigits[(group >> (18 - 6 * i)) & 0x3F];
    out.append(3 - held, '=');
  }
  // The final call reports completion even when the frame count is not a multiple of the stride.
  if (onProgress) onProgress(frames, frames);
  return out;
}

}  // namespace

std::string UpAxisName(const UpAxis& up) {
  if (up.axis < 0 || up.axis > 2) return "y";
  // For example, axis 2 with sign -1 gives "-z", and sign 0 counts as positive.
  return std::string(up.sign < 0 ? "-" : "") + "xyz"[up.axis];
}

namespace {

using Json = nlohmann::ordered_json;

// The list of `clips` (name, frames, rate) that the first animation's JSON
// holds.
Json ClipList(const std::vector<PageClip>& clips) {
  Json list = Json::array();
  for (const PageClip& clip : clips) {
    list.push_back({{"name", ReadableUtf8(clip.animation->name)},
                    {"frameCount", clip.animation->frames.size()},
                    {"fps", clip.settings.fps}});
  }
  return list;
}

// PageData, with `clipList` (when not null) before the records.
std::string ClipData(const reader::Animation& animation,
                     const PageSettings& settings, const Json* clipList,
                     const progress::WorkProgress& onProgress) {
  Json events = Json::array();
  for (const reader::Event& event : animation.events) {
    events.push_back({{"frame", event.offset},
                      {"name", ReadableUtf8(event.name)},
                      {"value", event.value}});
  }
  Json bones = Json::array();
  for (const reader::Bone& bone : animation.bones) {
    bones.push_back(
        {{"name", ReadableUtf8(bone.name)}, {"parent", bone.parent}});
  }
  // ordered_json keeps insertion order, so "clips", when added, and "records" follow these keys,
  // with records last as the page expects. Names go through ReadableUtf8 because dump throws on
  // invalid UTF-8 by default.
  Json data = {{"source", ReadableUtf8(settings.source)},
               {"name", ReadableUtf8(animation.name)},
               {"fps", settings.fps},
               {"fpsNote", ReadableUtf8(settings.fpsNote)},
               {"up", UpAxisName(settings.up)},
               {"frameCount", animation.frames.size()},
               {"valueA", animation.valueA},
               {"valueB", animation.valueB},
               {"events", std::move(events)},
               {"bones", std::move(bones)}};
  if (clipList != nullptr) data["clips"] = *clipList;
  data["records"] = RecordsBase64(animation, onProgress);
  std::string text = data.dump();
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '<') {
      out += "\\u003c";
    } else {
      out += c;
    }
  }
  return out;
}

// Fails (invalid input) when `animation` has no frame or bone, or a frame
// without a record for each bone.
Status CheckShowable(const reader::Animation& animation) {
  const uint64_t bones = animation.bones.size();
  if (bones == 0) return InvalidInput("the animation has no bone to show");
  if (animation.frames.empty()) {
    return InvalidInput("the animation has no frame to show");
  }
  for (const reader::Frame& frame : animation.frames) {
    // Each frame must hold exactly one record per bone, because the byte count and the page's
    // reading of the records both assume frames × bones records.
    if (frame.records.size() != bones) {
      return InvalidInput("frame " + std::to_string(frame.offset) + " has " +
                          std::to_string(frame.records.size()) +
                          " records for " + std::to_string(bones) + " bones");
    }
  }
  return {};
}

}  // namespace

std::string PageData(const reader::Animation& animation,
                     const PageSettings& settings,
                     const progress::WorkProgress& onProgress) {
  return ClipData(animation, settings, nullptr, onProgress);
}

Result<std::string> WritePage(const reader::Animation& animation,
                              const PageSettings& settings,
                              const progress::WorkProgress& onProgress) {
  return WritePage(std::vector<PageClip>{{&animation, settings}}, onProgress);
}

Result<std::string> WritePage(const std::vector<PageClip>& clips,
                              const progress::WorkProgress& onProgress) {
  if (clips.empty()) return InvalidInput("there is no animation to show");
  uint64_t recordBytes = 0;
  int64_t frames = 0;
  for (const PageClip& clip : clips) {
    const reader::Animation& animation = *clip.animation;
    Status showable = CheckShowable(animation);
    // The animation's name is added only when there are several, since a single clip's message
    // needs no name.
    if (!showable && clips.size() > 1) {
      showable = WithContext("animation '" + animation.name + "'",
                             std::move(showable).error());
    }
    if (!showable) return std::move(showable).error();
    recordBytes += animation.frames.size() * animation.bones.size() *
                   sizeof(reader::Record);
    frames += static_cast<int64_t>(animation.frames.size());
  }
  if (recordBytes > kMaxPageRecordBytes) {
    const std::string what =
        clips.size() == 1
            ? std::to_string(frames) + " frames of " +
                  std::to_string(clips.front().animation->bones.size()) +
                  " bones hold "
            : std::to_string(clips.size()) + " animations of " +
                  std::to_string(frames) + " frames in all hold ";
    // The shift truncates to whole MiB, so a total just over the limit can print the same number
    // as the limit.
    return InvalidInput(what + std::to_string(recordBytes >> 20) +
                        " MiB of records, more than the " +
                        std::to_string(kMaxPageRecordBytes >> 20) +
                        " MiB a page can hold");
  }
  const Json clipList = ClipList(clips);
  std::string page(kPageBeforeData, kPageBeforeDataSize);
  int64_t written = 0;  // frames of the animations before this one
  for (size_t k = 0; k < clips.size(); ++k) {
    const reader::Animation& animation = *clips[k].animation;
    // Adds the frames of earlier clips to each clip's count and reports against the total of all
    // clips. The lambda reads `written` by reference, so it sees the value for this clip. When no
    // callback is given it stays empty, and RecordsBase64 then makes no calls.
    const progress::WorkProgress clipProgress =
        !onProgress ? progress::WorkProgress{} : [&](int64_t done, int64_t) {
          onProgress(written + done, frames);
        };
    // The first clip's JSON follows the template's prefix directly. Each later one closes the
    // previous element and opens its own, with id "kin-animation-k".
    if (k > 0) {
      page +=
          "</script>\n<script type=\"application/json\" id=\"kin-animation-" +
          std::to_string(k) + "\">";
    }
    // Only the first clip's JSON carries the list of all clips.
    page += ClipData(animation, clips[k].settings, k == 0 ? &clipList : nullptr,
                     clipProgress);
    written += static_cast<int64_t>(animation.frames.size());
  }
  page.append(kPageAfterData, kPageAfterDataSize);
  return page;
}

}  // namespace kin::viewer
