// The header of a BVH file: its HIERARCHY of joints and End Sites, each
// joint's OFFSET and CHANNELS in the order written, and the MOTION
// section's `Frames:` and `Frame Time:`, read in full before any row.
//
// The header is a sequence of words separated by white space, on as many
// lines as the file likes; a `{` or `}` at the start of a word is a word of
// its own. It reads:
//
//   HIERARCHY
//   ROOT name { OFFSET x y z  CHANNELS n channel...  JOINT ... End Site {
//   OFFSET x y z } }
//   MOTION
//   Frames: n
//   Frame Time: seconds
//
// A joint holds OFFSET, CHANNELS, JOINT and End Site entries in any order
// (a later OFFSET replaces an earlier one, a later CHANNELS adds to the
// earlier ones); an End Site holds an OFFSET. Channels are Xposition,
// Yposition, Zposition, Xrotation, Yrotation and Zrotation. The rows start
// on the line after the Frame Time. Anything else is refused with the line
// it is on: a missing or unknown word, a count that is not a whole number,
// an OFFSET that is not three finite numbers, joints nested deeper than
// `kMaxBvhDepth`, `Frames: 0`.
#ifndef KIN_HOST_IMPORT_BVH_BVH_HEADER_H_
#define KIN_HOST_IMPORT_BVH_BVH_HEADER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "host/import/bvh/bvh_lines.h"

namespace kin::host::bvh {

// The deepest nesting of joints read.
inline constexpr int kMaxBvhDepth = 1024;
// The most frames (rows) a file may announce, and the most numbers a row
// may hold.
inline constexpr int64_t kMaxBvhFrames = 2147483647;
inline constexpr int64_t kMaxBvhColumns = 1 << 24;

enum class Channel : uint8_t {
  kXPosition,
  kYPosition,
  kZPosition,
  kXRotation,
  kYRotation,
  kZRotation,
};

// "Xposition" ... "Zrotation".
const char* ChannelName(Channel channel);

// A joint or an End Site.
struct HeaderNode {
  std::string name;  // an End Site is called "EndSite_" + its joint's name
  int parent = -1;   // index into `Header::nodes`; -1 for the ROOT
  bool endSite = false;
  int64_t line = 0;  // where it starts
  float offset[3] = {0, 0, 0};
  std::vector<Channel> channels;  // joints only, in the order written
  int64_t firstColumn = 0;        // of its first channel in a row
};

struct Header {
  // Joints and End Sites in the order of the file (parents first); node 0
  // is the ROOT joint.
  std::vector<HeaderNode> nodes;
  // The nodes that are joints, in the order of the file, which is the
  // order of their numbers in a row.
  std::vector<int> joints;
  int64_t columns = 0;  // numbers in a row: every joint's channels
  int64_t frames = 0;   // the rows that `Frames:` announces, at least 1
  int64_t framesLine = 0;
  float frameTime = 0;  // as written: may be 0, negative, NaN or infinite
  // Where the line after the Frame Time's starts: the rows' first.
  uint64_t rowsOffset = 0;
  int64_t rowsLine = 0;
};

// Reads the header from `lines`, which start at the file's first line;
// leaves `lines` at the line after the Frame Time's. Fails (invalid input,
// naming the line) as described above, and with `lines`' own failures.
Result<Header> ReadHeader(LineReader* lines);

}  // namespace kin::host::bvh

#endif  // KIN_HOST_IMPORT_BVH_BVH_HEADER_H_
