// The imported animation scene as plain data, independent of any importer.
//
// An `Importer` turns a file into a `SourceScene`: the full node hierarchy
// with rest transforms and what each node carries, the joints of every skin,
// and every clip's keyed channels with times in seconds, how to interpolate
// between the keys, and the clip's window. Everything the host does
// afterwards (choosing the bones, sampling poses, building the module's
// scene objects) works on this data alone, so tests can describe a scene by
// hand.
//
// Keys may also stay in the file until they are needed (`KeyRows`): a
// format whose file is one row of keys per frame (BVH) hands over a source
// of rows instead of lists, so that the keys of a long file are never all
// in memory.
#ifndef KIN_HOST_SOURCE_SOURCE_SCENE_H_
#define KIN_HOST_SOURCE_SOURCE_SCENE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "host/base/axes.h"
#include "host/base/transform_math.h"
#include "host/source/source_curves.h"

namespace kin::host {

// How a channel's value between two keys is found.
enum class Interpolation {
  kLinear,  // positions and scales lerp; rotations slerp by the shorter arc
  kStep,    // the earlier key holds until the next one
  // A cubic Hermite spline through the keys, with each key's in- and
  // out-tangent (per second) scaled by the key interval; rotations are
  // normalised after.
  kCubicSpline,
};

struct VectorKey {
  double time;  // seconds
  Vec3 value;
};

struct RotationKey {
  double time;  // seconds
  Quat value;
};

// A key's in- and out-tangent (per second), for kCubicSpline channels only:
// other channels store none, so a long linear clip costs no room for them.
struct VectorTangents {
  Vec3 in{};
  Vec3 out{};
};
struct RotationTangents {
  Quat in{0, 0, 0, 0};  // w first like the key's value
  Quat out{0, 0, 0, 0};
};

// What a node carries besides its transform. Meshes, cameras and lights,
// and the nodes below them, are never bones.
enum class NodeKind { kPlain, kMesh, kCamera, kLight };

// One node of the file's hierarchy. Nodes are stored parents first: a node's
// `parent` index is smaller than its own, and -1 only for the root (index 0).
struct SourceNode {
  std::string name;
  int parent = -1;
  // The rest transform, relative to the parent node.
  Vec3 position;
  Quat rotation;
  Vec3 scale{1, 1, 1};
  // How the node takes its parent's scale (`ScaleInheritance`): in full
  // for every format but FBX, whose nodes say.
  ScaleInheritance inherit = ScaleInheritance::kFull;
  // True when the file gave the node no name of its own and the importer
  // made one up (kept in `name`).
  bool generatedName = false;
  // True when the importer made the node up for its own bookkeeping (a
  // group such as Assimp's "<MD5_Hierarchy>" or "$dummy_root") rather than
  // read it from the file: it is never a bone, and its transform is folded
  // into the bones below it. Node 0 made by the importer is told by
  // `SourceScene::rootFromImporter` instead.
  bool fromImporter = false;
  NodeKind kind = NodeKind::kPlain;
  // When not empty, the node's local transform is the product of these
  // parts (`source_curves.h`), which take the vectors of `properties` and
  // the curves of a clip that drive them; `position`, `rotation` and
  // `scale` then hold the rest transform taken apart, for what needs only
  // the rest pose. When empty, the node is `position`, `rotation` and
  // `scale`, driven by its channel's keys.
  std::vector<NodeProperty> properties;
  std::vector<TransformPart> parts;
};

// One row of keys read from a file: a position and a rotation for each of
// the row source's slots (a BVH joint), finite numbers all.
struct KeyRow {
  std::vector<Vec3> positions;
  std::vector<Quat> rotations;
};

// Reads rows from one `KeyRows` for one user at a time; each pose sampler
// opens a reader of its own. Rows are asked for mostly in order, a frame
// or two apart.
class KeyRowReader {
 public:
  virtual ~KeyRowReader() = default;
  // Row `row` (0 <= row < `KeyRows::Count()`), valid until the next call.
  // Null when it cannot be read (the file changed or went away since it
  // was imported, or a read failed); `Check` then says why, and every
  // later call gives null as well.
  virtual const KeyRow* Read(int64_t row) = 0;
  // Ok while every row given so far is as the file held it at import:
  // fails (invalid input or I/O) after a failed read, and when the file's
  // size or modification time differ from what they were at import.
  virtual Status Check() = 0;
};

// Keys held in their file rather than in memory: `Count()` rows, row n
// keyed at n / `RowsPerSecond()` seconds, each holding a position and a
// rotation for every slot. The importer checked every row at import, so
// reading one fails only if the file changed since. Immutable and safe to
// share between threads; readers are not.
class KeyRows {
 public:
  KeyRows(int64_t count, double rowsPerSecond, int slots)
      : count_(count), rowsPerSecond_(rowsPerSecond), slots_(slots) {}
  virtual ~KeyRows() = default;
  KeyRows(const KeyRows&) = delete;
  KeyRows& operator=(const KeyRows&) = delete;

  int64_t Count() const { return count_; }  // at least 1
  double RowsPerSecond() const { return rowsPerSecond_; }
  int Slots() const { return slots_; }
  // The time of row `row`, in seconds: never decreasing from row to row.
  double Time(int64_t row) const {
    return static_cast<double>(row) / rowsPerSecond_;
  }
  // A reader of the rows; fails when the file can no longer be opened or
  // has changed since import.
  virtual Result<std::unique_ptr<KeyRowReader>> Open() const = 0;

 private:
  int64_t count_;
  double rowsPerSecond_;
  int slots_;
};

// The keys that drive one node. An empty key list leaves that part of the
// node at its rest value.
struct SourceChannel {
  int node = -1;  // index into `SourceScene::nodes`
  std::vector<VectorKey> positions;
  std::vector<RotationKey> rotations;
  std::vector<VectorKey> scales;
  Interpolation positionInterpolation = Interpolation::kLinear;
  Interpolation rotationInterpolation = Interpolation::kLinear;
  Interpolation scaleInterpolation = Interpolation::kLinear;
  // The tangents of a kCubicSpline list, one per key in the list's order
  // (a key without one takes zero tangents); empty for the other modes,
  // which use none.
  std::vector<VectorTangents> positionTangents;
  std::vector<RotationTangents> rotationTangents;
  std::vector<VectorTangents> scaleTangents;
  // The curves that drive the node's `properties`, per layer (a node with
  // `parts` only).
  std::vector<PropertyCurves> curves;
  // Keys read from their file as they are needed, in place of `rotations`
  // (and of `positions` when `rowPositions`): slot `rowSlot` of each row of
  // `rows` is a key, interpolated linearly (positions lerp, rotations
  // slerp). Null when the keys are in the lists above.
  std::shared_ptr<const KeyRows> rows;
  int rowSlot = -1;
  bool rowPositions = false;
};

// One clip: the keys of the animation it is cut from, and its window.
// An event a file gives for a clip (a glTF animation's extras, as
// `kin convert` writes them).
struct SourceEvent {
  int32_t frame = 0;  // the clip's frame: 0 is its start
  std::string name;
  uint32_t value = 0;
};

struct SourceAnimation {
  std::string name;
  double durationSeconds = 0;
  double ticksPerSecond = 0;  // as the file states it, for `--list`
  // The clip's own frames per second, where the format gives each clip one
  // (IQM): its frames are exported at this rate, in place of the scene's
  // `frameRate`. Unset where the scene's rate holds.
  std::optional<double> frameRate;
  std::vector<SourceChannel> channels;
  // The clip's window on the keys' time line: its frame 0 lies at
  // `startSeconds`, and it ends at `endSeconds` when set, else at the last
  // key (or `durationSeconds` from its start, if later).
  double startSeconds = 0;
  std::optional<double> endSeconds;
  // What the file gives for a KIN file's events and two opaque words (a
  // glTF written by `kin convert` keeps them in the animation's extras);
  // each unset when it gives none. The export uses them where its settings
  // give none.
  std::optional<std::vector<SourceEvent>> events;
  std::optional<uint32_t> valueA;
  std::optional<uint32_t> valueB;
  // The clip's layers, bottom first, for the channels' `curves`; empty
  // when it has one layer of weight 1.
  std::vector<SourceLayer> layers;
};

struct SourceScene {
  std::vector<SourceNode> nodes;
  // True when node 0 was made by the importer rather than read from the
  // file (a scene root holding the file's top-level nodes, perhaps with a
  // change of axes or units baked into it): it is never a bone, and model
  // space is that of the file's own top-level nodes.
  bool rootFromImporter = false;
  // The joints of every skin, weighted or not, in the file's order without
  // repeats; empty when the file has no skin (the animated nodes are then
  // the skeleton).
  std::vector<int> skinJoints;
  std::vector<SourceAnimation> animations;
  // Frames per second where the format keys by frame (BVH frame time, FBX
  // time mode); unset where it keys by time.
  std::optional<double> frameRate;
  // True where the format keys by time but its keys are mostly written a
  // frame apart (glTF, COLLADA): without a stated rate, a clip is exported
  // at the rate its keys are spaced at (host/pose/key_spacing.h).
  bool rateFromKeySpacing = false;
  // The relative precision the file stores its key times to: 0 where they
  // are doubles or frame numbers, `kFloat32TimePrecision` where they are
  // float32 (glTF). `FrameTolerance` widens "a key on a frame" by it.
  double keyTimePrecision = 0;
  // The file's axes and its unit (metres per unit), where the file states
  // them; records are in these, as the file's own nodes are.
  std::optional<Axes> axes;
  std::optional<double> unitMetres;
  // Why the keys cannot be sampled at another rate than `frameRate` (a BVH
  // file whose Frame Time is unusable); empty when they can.
  std::string resampleRefusal;
  // Things the importer noticed and worked around, one sentence each.
  std::vector<std::string> warnings;
};

}  // namespace kin::host

#endif  // KIN_HOST_SOURCE_SOURCE_SCENE_H_
