// Poses a skeleton layout at a time of a clip: each bone's record, the
// position and rotation the file stores for it.
//
// Every bone's model-space transform is composed from the nodes of the file
// (an importer's own root is left out). In parent space, the root bone's
// record is its model-space position and rotation, and every other bone's
// is its pose in its parent bone's model-space frame with scale removed:
// position R_parent^-1 (p_bone - p_parent), rotation R_parent^-1 R_bone. So
// every joint's position is exact and every rotation too, whatever the
// scale of the nodes above. In model space every record is the bone's
// model-space position and rotation. R is the rotation of a model-space
// transform with its scale removed (`RotationOf`).
//
// Where a bone's frame is its own node's transform under a parent frame
// without scale, the record is that node's keyed (or rest) position and
// rotation as they are, with no round trip through a matrix: a frame that
// lands on a key stores the key's values bit for bit.
//
// A channel whose keys are rows of a file (`SourceChannel::rows`) is
// sampled as a key list with the same times and values would be: the
// sampler opens a reader of the rows of its own and reads the rows around
// each time it is asked for.
//
// A node's model-space transform is its parent's composed with its local
// transform as the node's `SourceNode::inherit` says (FBX inherit types).
//
// A node with transform parts (`SourceNode::parts`) takes its local
// transform from them (`transform_parts.h`), each part's property valued at
// the time through the clip's layers (`layer_blend.h`) from the curves of
// the node's channel (`curve_sampling.h`); its keyed positions, rotations
// and scales are not used. Such a node never takes the direct path above.
#ifndef KIN_HOST_POSE_POSE_SAMPLER_H_
#define KIN_HOST_POSE_POSE_SAMPLER_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/base/axes.h"
#include "host/pose/key_list.h"
#include "host/pose/key_sampling.h"
#include "host/pose/layer_blend.h"
#include "host/pose/skeleton_layout.h"
#include "host/source/source_scene.h"

namespace kin::host {

enum class Space { kParent, kModel };

// One bone's pose as the module takes it: position x, y, z and the rotation
// quaternion x, y, z, w.
struct BonePose {
  float position[3];
  float rotation[4];
};

class PoseSampler {
 public:
  // Takes the channels of `animation` that drive nodes of `layout` (a
  // layout built from `scene`) and the clip's layers. Keys ready to sample
  // are read where the scene holds them, so `scene` and `animation` must
  // outlive the sampler, unchanged; keys that need cleaning are copied and
  // cleaned by `PrepareKeys`. Curves are shared with the scene, or copied
  // and cleaned once for each use that needs it (`PreparedCurve`). The first
  // channel for a node wins. A node without a channel keeps its rest
  // transform. When `fps` is given, a frame's time within `FrameTolerance`
  // of a key (at the scene's `keyTimePrecision`) takes the key exactly;
  // with `fps` 0, only a time equal to a key's does.
  PoseSampler(const SourceScene& scene, const SourceAnimation& animation,
              const SkeletonLayout& layout, Space space, double fps = 0);

  PoseSampler(PoseSampler&&) = default;
  PoseSampler& operator=(PoseSampler&&) = default;

  // Turns every record from here on by `change` (the source's axes and
  // unit to the output's).
  void SetBasisChange(const BasisChange& change) { change_ = change; }
  // From here on, holds the root bone's position along the two output axes
  // other than `upAxis` (0, 1 or 2) at where it is at the clip's start.
  void SetInPlace(int upAxis);

  // Fills `poses` (resized to one per bone, in layout order) at `seconds`
  // from the clip's start. Not to be called from two threads at once.
  void Pose(double seconds, std::vector<BonePose>* poses) const;

  // The root bone's record position at `seconds`, in the output's axes
  // and unit, before any in-place hold.
  Vec3 RootPosition(double seconds) const;

  // The clip times (seconds from its start) of its first and last key over
  // every channel in use; before and after them the pose does not change.
  // Both 0 when nothing is keyed. Curves that extrapolate other than by
  // holding their end keys move these out to where their last repeated
  // cycle ends, or to minus or plus infinity when they go on changing for
  // ever; so do the weight curves of the layers they are in.
  double FirstKeySeconds() const { return firstKey_; }
  double LastKeySeconds() const { return lastKey_; }

  // A node, at rest or in a key, whose scale is not 1 (empty when there is
  // none): joint positions keep the scale, but the format stores none.
  const std::string& ScaledNode() const { return scaledNode_; }
  // A node whose transform mirrors (a negative scale); rotations below it
  // are taken with all three axes negated. Empty when there is none.
  const std::string& MirroredNode() const { return mirroredNode_; }
  // Keys dropped because their time or value was not a finite number.
  int DroppedKeys() const { return droppedKeys_; }
  // Channels ignored because an earlier one drove the same node.
  int DuplicateChannels() const { return duplicateChannels_; }
  // Curve sets ignored because their node has no transform parts, or
  // because they name no property of their node or no layer of the clip,
  // or repeat a property and layer an earlier set drives; and key lists
  // ignored on nodes whose transform is made of parts.
  int IgnoredCurves() const { return ignoredCurves_; }
  // Transform parts left out because they name no property of their node.
  int IgnoredParts() const { return ignoredParts_; }
  // Ok while every key read from a file's rows was read as the file held
  // it at import; otherwise why not (the file changed or could not be
  // read), and the poses given may be wrong: they must not be kept.
  Status CheckKeys() const;

 private:
  struct Track {
    Vec3 restPosition;
    Quat restRotation;
    Vec3 restScale;
    // The channel's keys: the scene's own where they are ready to sample.
    VectorKeyList positions;
    RotationKeyList rotations;
    VectorKeyList scales;
    Interpolation positionInterpolation = Interpolation::kLinear;
    Interpolation rotationInterpolation = Interpolation::kLinear;
    Interpolation scaleInterpolation = Interpolation::kLinear;
    ScaleInheritance inherit = ScaleInheritance::kFull;
    bool unitScale = true;  // scale exactly 1 at rest and in every key
    bool mirrors = false;   // a negative scale at rest or in a key
    bool identity = true;   // the identity at rest and never keyed
    int parts = -1;  // index into partNodes_ when made of transform parts
    // Rows of keys in place of `rotations` (and of `positions` when
    // `rowPositions`): index into rowSources_, and the slot in each row.
    int rows = -1;
    int rowSlot = -1;
    bool rowPositions = false;
    // Where the last pose's time fell among each list's keys.
    mutable KeyCursor positionCursor;
    mutable KeyCursor rotationCursor;
    mutable KeyCursor scaleCursor;
  };
  // A row read for posing: its keys, rotations prepared, and those
  // rotations at unit length for interpolating, once a pose needs them.
  struct LoadedRow {
    int64_t row = -1;  // -1 before any row is read
    KeyRow keys;
    std::vector<Quat> unit;
    bool unitReady = false;
  };
  // The rows of one `KeyRows`, and the two rows around the last time asked.
  struct RowSource {
    std::shared_ptr<const KeyRows> rows;
    std::unique_ptr<KeyRowReader> reader;  // null when it could not open
    std::optional<Error> openError;
    double time = 0;  // the time `place`, `from` and `to` are for
    bool placed = false;
    KeyPlace place;
    KeyCursor cursor;  // where `time` fell among the rows
    LoadedRow from;    // row place.from
    LoadedRow to;      // row place.to, when place.between
  };
  // A property of a node made of parts, with the curves that drive it.
  struct PropertyTrack {
    Vec3 own;
    PropertyKind kind = PropertyKind::kVector;
    EulerOrder order = EulerOrder::kXyz;
    std::vector<PropertyCurves> curves;  // prepared, in layer order
  };
  struct PartNode {
    std::vector<TransformPart> parts;  // each naming one of `properties`
    std::vector<PropertyTrack> properties;
  };
  struct BoneTracks {
    int parent;
    std::vector<int> chain;  // indices into tracks_; empty: the identity
    // The record is the single track's own position and rotation.
    bool direct = false;
  };

  int AddTrack(const SourceScene& scene, int node,
               const std::vector<const SourceChannel*>& channelOfNode);
  // Fills `track` for a node made of parts, driven by `channel` (or none).
  void AddParts(const SourceNode& source, const SourceChannel* channel,
                Track* track);
  // Notes a matrix or skew part whose linear part scales or mirrors, at
  // rest or at a key time of its properties' curves.
  void NoteLinearScale(const std::string& name, const PartNode& parts,
                       const TransformPart& part, Track* track);
  Vec3 PropertyValue(const PropertyTrack& property, double time) const;
  // The row source for `rows`, added when new; -1 when there are no rows.
  int RowSourceOf(const std::shared_ptr<const KeyRows>& rows);
  // `source` placed at `time`, its rows read.
  const RowSource& RowsAt(int source, double time) const;
  // Row `row` of `source` into `loaded`, taken over from `other` when that
  // holds it.
  void Load(RowSource* source, int64_t row, LoadedRow* loaded,
            LoadedRow* other) const;
  // The rotations of `loaded` at unit length.
  const std::vector<Quat>& UnitRotations(LoadedRow* loaded) const;
  Vec3 Position(const Track& track, double time) const;
  Quat Rotation(const Track& track, double time) const;
  Affine LocalAffine(const Track& track, double time) const;
  // The track's local scale factors: its keyed or rest scale, or the
  // product of its parts' scalings.
  Vec3 LocalScale(const Track& track, double time) const;
  // `*world` and `*localScale` (a node's world transform and its own local
  // scale) taken down to `track`'s node, a child of that node, by the
  // node's scale inheritance.
  void Descend(const Track& track, double time, Affine* world,
               Vec3* localScale) const;

  Affine PartsAffine(const PartNode& node, double time) const;

  // The records, in the source's axes, before they are turned and held,
  // into `scratch_.positions` and `scratch_.rotations`.
  void Records(double seconds) const;
  // Seconds within which a key near `time` is taken exactly.
  double ToleranceAt(double time) const;

  Space space_;
  BasisChange change_;
  int inPlaceUp_ = -1;    // the up axis when the root is held in place
  Vec3 inPlaceAt_;        // the root's position at the clip's start
  double start_;          // the clip's start on the keys' time line
  double fps_;            // the frame rate keys are matched to, or 0
  double timePrecision_;  // the relative precision of the key times
  std::vector<Track> tracks_;
  std::vector<PartNode> partNodes_;
  mutable std::vector<RowSource> rowSources_;
  std::vector<SourceLayer> layers_;  // the clip's, weight curves prepared
  std::vector<BoneTracks> bones_;
  std::vector<int> above_;  // tracks of the nodes above the root
  // Every bone's record is its single node's own values (`direct`), so
  // posing composes no model-space frames.
  bool allDirect_ = false;
  // Some node in use takes its parent's scale other than in full, so frames
  // are composed node by node.
  bool inheritance_ = false;
  double firstKey_ = 0;
  double lastKey_ = 0;
  std::string scaledNode_;
  std::string mirroredNode_;
  int droppedKeys_ = 0;
  int duplicateChannels_ = 0;
  int ignoredCurves_ = 0;
  int ignoredParts_ = 0;
  // Room for one pose's work, kept from pose to pose so that posing
  // allocates nothing once the first pose is done (so one sampler poses
  // from one thread at a time).
  struct Scratch {
    std::vector<Vec3> positions;
    std::vector<Quat> rotations;
    std::vector<Affine> model;
    std::vector<Vec3> localScale;  // of each bone's own node
    std::vector<Quat> rotation;
  };
  mutable Scratch scratch_;
};

}  // namespace kin::host

#endif  // KIN_HOST_POSE_POSE_SAMPLER_H_
