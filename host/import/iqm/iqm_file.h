// An IQM file (Inter-Quake Model, version 2) read into plain data: its
// joints, poses, animations and frames, and whether its meshes carry blend
// weights. Nothing here is interpreted beyond checking it; `iqm_importer.h`
// makes a scene of it.
//
// Every count and offset of the header is checked against the file before
// a byte of its table is read, with checks that cannot overflow; every
// name lies inside the text block and ends there with a NUL; every
// animation's frames lie inside the frames; the frame channels are exactly
// those the poses' masks ask for; every number read is finite. Meshes,
// triangles, vertex data and bounds are not read, but the vertex arrays'
// headers are (to see blend weights), and they too must lie in the file.
#ifndef KIN_HOST_IMPORT_IQM_IQM_FILE_H_
#define KIN_HOST_IMPORT_IQM_IQM_FILE_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kin::host {

// The largest IQM file kin reads.
inline constexpr uint64_t kMaxIqmFileBytes = uint64_t{512} << 20;

// The magic an IQM file starts with, its NUL included.
inline constexpr std::string_view kIqmMagic{"INTERQUAKEMODEL\0", 16};

// A joint: its rest transform relative to its parent. The rotation is as
// the file stores it, x y z w, not yet normalised.
struct IqmJoint {
  std::string name;
  int32_t parent = -1;  // -1 for a root; else an index into the joints
  std::array<float, 3> translate{};
  std::array<float, 4> rotate{};  // x y z w
  std::array<float, 3> scale{};
};

// A pose: how frames give one joint's ten channels (translate x y z,
// rotate x y z w, scale x y z). Channel c of a frame is `offset[c]`, plus
// the next 16-bit value of the frame times `scale[c]` when bit c of
// `mask` is set.
struct IqmPose {
  int32_t parent = -1;
  uint32_t mask = 0;  // bits 0 to 9 only
  std::array<float, 10> offset{};
  std::array<float, 10> scale{};
  // Where the pose's values start in each frame's row of values.
  uint32_t firstValue = 0;
};

struct IqmAnimation {
  std::string name;
  uint32_t firstFrame = 0;
  uint32_t frames = 0;  // first + frames <= `IqmFile::frameCount`
  float frameRate = 0;  // as stored: may be zero or negative
  bool loops = false;
};

struct IqmFile {
  std::vector<IqmJoint> joints;
  std::vector<IqmPose> poses;  // as many as joints, when both are given
  std::vector<IqmAnimation> animations;
  uint32_t frameCount = 0;
  uint32_t frameChannels = 0;  // the set bits of every pose's mask
  // frameCount x frameChannels values, frame by frame.
  std::vector<uint16_t> frames;
  bool blendWeights = false;  // a mesh vertex array of blend indexes
  uint32_t meshes = 0;
};

// Channel `channel` (0 to 9) of pose `pose` at frame `frame` (each inside
// the file's), worked out in double precision, so finite always.
double IqmChannelValue(const IqmFile& file, size_t pose, uint32_t frame,
                       int channel);

// Reads `bytes`, a whole IQM file. Fails (invalid input) with a message
// naming the byte offset, the table and its entry, and what was expected.
Result<IqmFile> ReadIqm(std::string_view bytes);

// Whether `start`, the first bytes of a file, begin with the IQM magic.
bool LooksLikeIqm(std::string_view start);

}  // namespace kin::host

#endif  // KIN_HOST_IMPORT_IQM_IQM_FILE_H_
