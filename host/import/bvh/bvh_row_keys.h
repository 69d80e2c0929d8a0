// The keys of one row of a BVH file: each joint's rotation from its
// rotation channels in the order written, and its position from its
// position channels where those are read.
//
// Position channels are read from a joint with exactly six channels, three
// of them Xposition, Yposition and Zposition (the last of each, should one
// repeat): they replace the joint's OFFSET. A joint with position channels
// and any other number of channels keeps its OFFSET; six channels without
// all three positions are refused (`CheckPositionChannels`). Both rules
// are those of the BVH reading kin used before (Assimp 5.2's).
//
// The rotation is computed in single precision as that reading did, so
// that every key is the same float it was: each angle in degrees times
// float(pi), then divided by 180; for each rotation channel the float 3x3
// matrix of that turn (with its cosine and sine in float, and exact zeros
// and ones), multiplied onto the right of the product so far, each entry
// the sum of three products taken left to right; the quaternion taken from
// the product by its trace when that is positive, else by its largest
// diagonal entry.
#ifndef KIN_HOST_IMPORT_BVH_BVH_ROW_KEYS_H_
#define KIN_HOST_IMPORT_BVH_BVH_ROW_KEYS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "host/import/bvh/bvh_header.h"
#include "host/source/source_scene.h"

namespace kin::host::bvh {

// Where a joint's numbers are in a row.
struct JointColumns {
  int64_t first = 0;  // the column of its first channel
  std::vector<Channel> channels;
  // The columns of its Xposition, Yposition and Zposition, when its
  // position is read from the rows; -1 when it keeps its OFFSET.
  int64_t position[3] = {-1, -1, -1};
};

// The columns of every joint of `header`, in the order of its joints.
// Fails (invalid input, naming the joint and its line) for a joint with six
// channels that are not three positions and three others.
Result<std::vector<JointColumns>> ColumnsOf(const Header& header);

// Whether an angle of `degrees` turns into finite radians.
bool IsUsableAngle(float degrees);

// The rotation of channels `channels` (`count` of them) whose values are
// `values`, one each; position channels are passed over.
Quat JointRotation(const Channel* channels, size_t count, const float* values);

// The keys of the row whose numbers are `values`: for every joint its
// position (its `offset` when it keeps it) and rotation, into `row`.
void KeysOfRow(const std::vector<JointColumns>& joints,
               const std::vector<Vec3>& offsets, const float* values,
               KeyRow* row);

}  // namespace kin::host::bvh

#endif  // KIN_HOST_IMPORT_BVH_BVH_ROW_KEYS_H_
