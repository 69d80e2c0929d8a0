// Writes a KIN animation as a glTF 2.0 file, with tinygltf (`kin convert`).
//
// The document has one scene holding one node per bone: named after the
// bone, in the bone tree, with frame 0's record as its rest translation and
// rotation. Its one animation is named after the KIN name and has, per bone,
// a translation and a rotation channel, LINEAR, with one key per frame at
// offset / fps seconds (all channels share one time accessor). The
// animation's `extras` carry what glTF has no place for:
//
//   {"kin": {"events": [{"frame": F, "name": "...", "value": V}, ...],
//            "valueA": A, "valueB": B}}
//
// F is the event's frame offset as the KIN file stores it (the event's frame
// minus the first exported frame; it may lie outside the frames), V, A and B
// are the unsigned 32-bit words as JSON numbers.
//
// What glTF cannot hold is changed, and each change is reported as a
// warning:
// - a rotation whose length is not within `kUnitTolerance` of 1 is divided
//   by its length (within it, its values are kept bit for bit);
// - a translation or rotation holding NaN or an infinity, or a rotation of
//   length 0, takes that bone's value from the frame before (at frame 0:
//   no translation, the identity rotation);
// - a name that is not UTF-8 gets U+FFFD for each stray byte.
#ifndef KIN_CONVERT_GLTF_WRITER_H_
#define KIN_CONVERT_GLTF_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "progress/work_progress.h"
#include "reader/model.h"

namespace kin::tools {

// How far from 1 a rotation's length may be and still be written as it is.
inline constexpr double kUnitTolerance = 1e-5;

// The most record bytes `kin convert` reads: it holds the records, the
// glTF buffer and the written file in memory at once, about 6 (.glb) to
// 10 (.gltf) times the records' size.
inline constexpr uint64_t kMaxGltfRecordBytes = uint64_t{512} << 20;

// The two ways to store a glTF document.
enum class GltfContainer {
  kText,    // .gltf: JSON, the buffer inside as a base64 data: URI
  kBinary,  // .glb: the binary container, the buffer in its BIN chunk
};

// The container that `path` asks for by its extension, ".gltf" or ".glb"
// in any case. Fails (usage) for any other.
Result<GltfContainer> ContainerForPath(const std::string& path);

struct GltfFile {
  std::string bytes;                  // the whole file
  std::vector<std::string> warnings;  // one sentence per kind of change
};

// The key times of `frames` frames at `fps`: frame n at n / fps seconds,
// in single precision. Fails (invalid input, naming the first two frames
// that collide) when two times are the same number.
Result<std::vector<float>> GltfKeyTimes(size_t frames, double fps);

// The glTF file of `animation`, its frames `1 / fps` seconds apart. Fails
// (invalid input) when the animation has no bone or no frame, or when two
// frames' times would be the same single-precision number (past about 2^23
// frames, whatever the rate). While it turns the records into keys,
// `onProgress` (when given) hears the keys made (one per bone and frame)
// and how many there are, the last time with all of them made; the
// document is then serialised, about as long again, without a word.
Result<GltfFile> WriteGltf(const reader::Animation& animation, double fps,
                           GltfContainer container,
                           const progress::WorkProgress& onProgress = {});

}  // namespace kin::tools

#endif  // KIN_CONVERT_GLTF_WRITER_H_
