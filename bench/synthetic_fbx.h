// Synthetic FBX 7.4 files for the import benchmark: a keyed skeleton large
// enough that reading it takes more than the few hundred microseconds the
// real sample files take.
//
// The file holds a skeleton of `bones` LimbNode models (bone i, i > 0, is a
// child of bone (i - 1) / 4, so the tree is four-wide; names "bone<i>") and
// one animation stack with one layer, in which every bone's Lcl Translation
// and Lcl Rotation are keyed at every frame of `frames` at 30 frames per
// second: six curves per bone, each with `frames` cubic keys with automatic
// tangents (the attributes Maya writes, one attribute run for all keys).
// The values are smooth waves that differ per bone and axis. In the binary
// file the key times and values are zlib-deflated, as exporters store large
// arrays; the small attribute arrays are raw. The ASCII file writes the
// same nodes as text.
//
// The hostile files (`WriteHostileFbx`) are FBX 7.4 binary files under 1 MB
// that state or reuse far more than they hold, for the memory benchmark:
// what an import of each takes at its height must stay bounded by the
// file.
#ifndef KIN_BENCH_SYNTHETIC_FBX_H_
#define KIN_BENCH_SYNTHETIC_FBX_H_

#include <cstdint>
#include <string>

namespace kin_bench {

enum class FbxEncoding { kBinary, kAscii };

struct FbxShape {
  int32_t bones = 60;
  int32_t frames = 2000;
};

// Writes the synthetic file of `shape` (at least 1 bone and 2 frames) to
// `path` in `encoding`. Throws std::runtime_error naming the path when the
// file cannot be written, std::invalid_argument for a shape out of range.
void WriteSyntheticFbx(const std::string& path, FbxShape shape,
                       FbxEncoding encoding);

// The hostile files.
enum class HostileFbx {
  // One bone, one curve of 2 keys and one attribute run, whose
  // KeyAttrDataFloat states 235,000,000 floats: deflated zeros, 940 MB
  // inflated from 0.9 MB (a run takes 4).
  kInflatingAttributes,
  // One bone whose Lcl Translation X is driven in each of 1,500 layers by
  // a curve node of its own, every curve node using one curve of 10,000
  // cubic keys.
  kSharedCurve,
  // One curve whose arrays state 950,000 keys and as many attribute runs,
  // deflated zeros (so no time is after the one before), in a file of
  // 975 KB: as many keys as kin lets a file of its size hold, decoded in
  // full before the times are found out of order.
  kKeysAtTheBound,
};

// Writes the hostile file `kind` to `path`. Throws std::runtime_error
// naming the path when the file cannot be written.
void WriteHostileFbx(const std::string& path, HostileFbx kind);

}  // namespace kin_bench

#endif  // KIN_BENCH_SYNTHETIC_FBX_H_
