/*
 * Samples a clip's skeleton pose at a time. The constructor builds one Track per node, which is
 * keyed lists, a slot in shared key rows, or a PartNode of transform parts driven by layered
 * property curves. It groups these into the nodes above the skeleton and each bone's chain,
 * records the keyed time span, and counts scaled, mirrored and ignored data. Records walks above_
 * and then the bones in order into scratch_; Pose applies change_ and in-place holding and writes
 * floats. Const sampling calls update cached cursors, loaded rows and scratch buffers, so calls on
 * one sampler share that state.
 */
#include "host/pose/pose_sampler.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "host/base/frame_tolerance.h"
#include "host/pose/curve_sampling.h"
#include "host/source/transform_parts.h"

namespace kin::host {
namespace {

void Fill(const Vec3& position, const Quat& rotation, BonePose* pose) {
  pose->position[0] = static_cast<float>(position.x);
  pose->position[1] = static_cast<float>(position.y);
  pose->position[2] = static_cast<float>(position.z);
  // The module takes x, y, z, w: w goes last.
  pose->rotation[0] = static_cast<float>(rotation.x);
  pose->rotation[1] = static_cast<float>(rotation.y);
  pose->rotation[2] = static_cast<float>(rotation.z);
  pose->rotation[3] = static_cast<float>(rotation.w);
}

// Exactly 1 on every axis, as far as a float can tell.
bool IsExactlyUnit(const Vec3& scale) { return IsUnitScale(scale, 1e-7); }

// A scale that turns space inside out.
bool Mirrors(const Vec3& scale) {
  // True when an odd number of axes are negative: (-1,1,1) and (-1,-1,-1) mirror, while (-1,-1,1)
  // does not.
  return (scale.x < 0) != ((scale.y < 0) != (scale.z < 0));
}

bool IsIdentity(const Vec3& position, const Quat& rotation, const Vec3& scale) {
  // q and -q are the same rotation, hence the test on |w|; position and rotation axes must be
  // exactly zero.
  return position.x == 0 && position.y == 0 && position.z == 0 &&
         std::fabs(std::fabs(rotation.w) - 1) < 1e-12 && rotation.x == 0 &&
         rotation.y == 0 && rotation.z == 0 && IsExactlyUnit(scale);
}

bool IsIdentity(const Affine& a) {
  // Exact comparison against a default Affine, so any rounding in the matrix or translation counts
  // as non-identity.
  const Affine identity;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (a.m[i][j] != identity.m[i][j]) return false;
    }
  }
  return a.t.x == 0 && a.t.y == 0 && a.t.z == 0;
}

PropertyKind KindOf(TransformPart::Kind kind) {
  switch (kind) {
    case TransformPart::Kind::kRotate:
      return PropertyKind::kRotation;
    case TransformPart::Kind::kScale:
      return PropertyKind::kScale;
    case TransformPart::Kind::kTranslate:
    default:
      return PropertyKind::kVector;
  }
}

// A part's scale factors for a property value `s`.
Vec3 Factors(const TransformPart& part, const Vec3& s) {
  if (!part.inverse) return s;
  // A zero factor inverts to 0 rather than to infinity; a factor of 2 inverts to 0.5.
  const auto inverse = [](double v) { return v == 0 ? 0.0 : 1 / v; };
  return {inverse(s.x), inverse(s.y), inverse(s.z)};
}

}  // namespace

PoseSampler::PoseSampler(const SourceScene& scene,
                         const SourceAnimation& animation,
                         const SkeletonLayout& layout, Space space, double fps)
    : space_(space),
      start_(std::isfinite(animation.startSeconds) ? animation.startSeconds
                                                   : 0),
      fps_(fps > 0 && std::isfinite(fps) ? fps : 0),
      timePrecision_(scene.keyTimePrecision),
      layers_(animation.layers) {
  // Layers are copied, so each weight curve can be swapped for its prepared version without
  // touching the animation; the keys that PreparedCurve drops are counted.
  for (SourceLayer& layer : layers_) {
    layer.weightCurve = PreparedCurve(layer.weightCurve, &droppedKeys_);
  }
  // Each node keeps its first channel only; channels naming no node are skipped, and later
  // channels for the same node are counted as duplicates.
  std::vector<const SourceChannel*> channelOfNode(scene.nodes.size(), nullptr);
  for (const SourceChannel& channel : animation.channels) {
    if (channel.node < 0 ||
        channel.node >= static_cast<int>(scene.nodes.size())) {
      continue;
    }
    if (channelOfNode[channel.node] != nullptr) {
      ++duplicateChannels_;
      continue;
    }
    channelOfNode[channel.node] = &channel;
  }
  // The key span starts empty, as +inf and -inf, and AddTrack, AddParts and the used weight curves
  // below widen it.
  firstKey_ = std::numeric_limits<double>::infinity();
  lastKey_ = -std::numeric_limits<double>::infinity();

  for (int node : layout.above) {
    above_.push_back(AddTrack(scene, node, channelOfNode));
  }
  bool aboveIdentity = true;
  bool aboveRigid = true;
  for (int track : above_) {
    aboveIdentity = aboveIdentity && tracks_[track].identity;
    aboveRigid = aboveRigid && tracks_[track].unitScale;
  }
  // Whether each bone's model-space frame is free of scale.
  std::vector<char> rigid(layout.bones.size(), 0);
  for (size_t i = 0; i < layout.bones.size(); ++i) {
    const BoneSpec& bone = layout.bones[i];
    // Fields are the parent bone, the chain's track indices, and whether the bone can be sampled
    // directly.
    BoneTracks tracks{bone.parent, {}, false};
    bool chainRigid = true;
    for (int node : bone.chain) {
      const int track = AddTrack(scene, node, channelOfNode);
      tracks.chain.push_back(track);
      chainRigid = chainRigid && tracks_[track].unitScale;
    }
    // rigid[bone.parent] is read here, so a parent must come before its children in layout.bones;
    // a root relies on every node above having unit scale.
    const bool parentRigid =
        bone.parent >= 0 ? rigid[bone.parent] != 0 : aboveRigid;
    rigid[i] = parentRigid && chainRigid;
    // A node that mirrors itself takes its rotation with all three axes
    // negated, as the general rule does: never directly.
    tracks.direct = tracks.chain.size() == 1 &&
                    tracks_[tracks.chain[0]].parts < 0 &&
                    !tracks_[tracks.chain[0]].mirrors &&
                    (space_ == Space::kParent || bone.parent < 0) &&
                    (bone.parent >= 0 ? parentRigid : aboveIdentity);
    bones_.push_back(std::move(tracks));
  }
  // When every bone is direct, Records skips model frames entirely.
  allDirect_ = std::all_of(bones_.begin(), bones_.end(),
                           [](const BoneTracks& bone) { return bone.direct; });
  // How a node takes its parent's scale matters only where a node scales.
  inheritance_ =
      inheritance_ && std::any_of(tracks_.begin(), tracks_.end(),
                                  [](const Track& t) { return !t.unitScale; });
  // The weight curves of the layers that drive a property in use.
  std::vector<char> layerUsed(layers_.size(), 0);
  // Only layers above the base are marked, because the base's weight never applies.
  for (const PartNode& node : partNodes_) {
    for (const PropertyTrack& property : node.properties) {
      for (const PropertyCurves& set : property.curves) {
        if (set.layer > 0) layerUsed[set.layer] = 1;
      }
    }
  }
  // A changing weight changes the pose, so it widens the key span like a key does.
  for (size_t i = 0; i < layers_.size(); ++i) {
    if (!layerUsed[i] || !layers_[i].weightCurve) continue;
    const CurveSpan span = ChangingSpan(*layers_[i].weightCurve);
    if (!span.changes) continue;
    firstKey_ = std::min(firstKey_, span.first);
    lastKey_ = std::max(lastKey_, span.last);
  }
  // When nothing is keyed, the span collapses to start_. The span is then stored relative to
  // start_, so keys from 2 to 5 with start_ 2 become 0 to 3.
  if (!(firstKey_ <= lastKey_)) firstKey_ = lastKey_ = start_;
  firstKey_ -= start_;
  lastKey_ -= start_;
}

// Appends the node's Track to tracks_ and returns its index. inheritance_ turns on as soon as any
// node inherits scale other than fully.
int PoseSampler::AddTrack(
    const SourceScene& scene, int node,
    const std::vector<const SourceChannel*>& channelOfNode) {
  const SourceNode& source = scene.nodes[node];
  Track track;
  track.inherit = source.inherit;
  inheritance_ = inheritance_ || source.inherit != ScaleInheritance::kFull;
  track.restPosition = source.position;
  track.restRotation = source.rotation;
  track.restScale = source.scale;
  // A node with transform parts is handled entirely by AddParts, which skips the list, row and
  // scale analysis below.
  if (!source.parts.empty()) {
    AddParts(source, channelOfNode[node], &track);
    tracks_.push_back(std::move(track));
    return static_cast<int>(tracks_.size()) - 1;
  }
  if (const SourceChannel* channel = channelOfNode[node]) {
    track.positionInterpolation = channel->positionInterpolation;
    track.rotationInterpolation = channel->rotationInterpolation;
    track.scaleInterpolation = channel->scaleInterpolation;
    // Rows are used only when they hold data and the slot lies within their slot count; otherwise
    // track.rows stays negative and the lists apply.
    if (channel->rows != nullptr && channel->rows->Count() > 0 &&
        channel->rowSlot >= 0 && channel->rowSlot < channel->rows->Slots()) {
      // The rows stand in for the lists they replace.
      track.rows = RowSourceOf(channel->rows);
      track.rowSlot = channel->rowSlot;
      track.rowPositions = channel->rowPositions;
    }
    // Position lists are loaded unless rows supply positions, rotation lists only without rows,
    // and scale lists always.
    if (track.rows < 0 || !track.rowPositions) {
      droppedKeys_ +=
          track.positions.Use(channel->positions, channel->positionTangents,
                              track.positionInterpolation);
    }
    if (track.rows < 0) {
      droppedKeys_ +=
          track.rotations.Use(channel->rotations, channel->rotationTangents,
                              track.rotationInterpolation);
    }
    droppedKeys_ += track.scales.Use(channel->scales, channel->scaleTangents,
                                     track.scaleInterpolation);
    // Curves drive the properties of parts, and this node has none.
    ignoredCurves_ += static_cast<int>(channel->curves.size());
  }
  const auto keyed = [this](double time) {
    firstKey_ = std::min(firstKey_, time);
    lastKey_ = std::max(lastKey_, time);
  };
  // The lists are sorted: their ends are their first and last keys.
  const auto keyedList = [&keyed](const auto& keys) {
    if (keys.empty()) return;
    keyed(keys.front().time);
    keyed(keys.back().time);
  };
  keyedList(track.positions.keys());
  keyedList(track.rotations.keys());
  keyedList(track.scales.keys());
  // Rows widen the span by their first and last times; Count() > 0 was checked when they were
  // taken.
  if (track.rows >= 0) {
    const KeyRows& rows = *rowSources_[track.rows].rows;
    keyed(rows.Time(0));
    keyed(rows.Time(rows.Count() - 1));
  }

  // Only the first scaled or mirrored node's name is kept.
  const auto scale = [&](const Vec3& value) {
    if (!IsExactlyUnit(value)) {
      track.unitScale = false;
      if (scaledNode_.empty()) scaledNode_ = source.name;
    }
    if (Mirrors(value)) {
      track.mirrors = true;
      if (mirroredNode_.empty()) mirroredNode_ = source.name;
    }
  };
  const std::vector<VectorKey>& scales = track.scales.keys();
  // Without scale keys the rest scale decides; with keys, only the key values are checked.
  if (scales.empty()) scale(track.restScale);
  for (const VectorKey& key : scales) scale(key.value);
  // Identity needs no keys, no rows, and an identity rest transform.
  track.identity =
      track.positions.keys().empty() && track.rotations.keys().empty() &&
      scales.empty() && track.rows < 0 &&
      IsIdentity(track.restPosition, track.restRotation, track.restScale);
  tracks_.push_back(std::move(track));
  return static_cast<int>(tracks_.size()) - 1;
}

void PoseSampler::AddParts(const SourceNode& source,
                           const SourceChannel* channel, Track* track) {
  PartNode node;
  const int propertyCount = static_cast<int>(source.properties.size());
  node.properties.resize(source.properties.size());
  for (int i = 0; i < propertyCount; ++i) {
    node.properties[i].own = source.properties[i].value;
  }
  // A property is of the kind of the first part that takes it.
  std::vector<char> typed(source.properties.size(), 0);
  for (const TransformPart& part : source.parts) {
    // A part reads PartPropertyCount consecutive properties from part.property. With 5 properties,
    // a part needing 4 may start at 0 or 1.
    if (part.property < 0 ||
        part.property > propertyCount - PartPropertyCount(part.kind)) {
      ++ignoredParts_;
      continue;
    }
    node.parts.push_back(part);
    if (!typed[part.property]) {
      typed[part.property] = 1;
      node.properties[part.property].kind = KindOf(part.kind);
      node.properties[part.property].order = part.order;
    }
  }
  if (channel != nullptr) {
    // A parts node ignores the channel's lists and rows; each kind that is present counts once.
    ignoredCurves_ += !channel->positions.empty() +
                      !channel->rotations.empty() + !channel->scales.empty() +
                      (channel->rows != nullptr);
    const int layerCount =
        layers_.empty() ? 1 : static_cast<int>(layers_.size());
    for (const PropertyCurves& set : channel->curves) {
      if (set.property < 0 || set.property >= propertyCount || set.layer < 0 ||
          set.layer >= layerCount) {
        ++ignoredCurves_;
        continue;
      }
      std::vector<PropertyCurves>& sets = node.properties[set.property].curves;
      // A second set for the same property and layer is dropped and the first is kept, which meets
      // BlendLayers' rule of at most one set per layer.
      if (std::any_of(sets.begin(), sets.end(), [&](const PropertyCurves& s) {
            return s.layer == set.layer;
          })) {
        ++ignoredCurves_;
        continue;
      }
      sets.push_back(set);  // its curves shared with the scene's
      for (SharedCurve& curve : sets.back().curves) {
        if (!curve) continue;
        curve = PreparedCurve(curve, &droppedKeys_);
        const CurveSpan span = ChangingSpan(*curve);
        // A curve without change is not sampled and does not widen the key span.
        if (!span.changes) {
          curve.reset();  // the layer's own value stands in for it
          continue;
        }
        firstKey_ = std::min(firstKey_, span.first);
        lastKey_ = std::max(lastKey_, span.last);
      }
    }
    // A stable sort by layer gives BlendLayers its bottom-first order.
    for (PropertyTrack& property : node.properties) {
      std::stable_sort(property.curves.begin(), property.curves.end(),
                       [](const PropertyCurves& a, const PropertyCurves& b) {
                         return a.layer < b.layer;
                       });
    }
  }
  partNodes_.push_back(std::move(node));
  track->parts = static_cast<int>(partNodes_.size()) - 1;
  const PartNode& parts = partNodes_.back();

  // Scale and mirroring, from each scale part's values: at rest, or at
  // every key time of the curves that drive it; a scale is exactly 1 only
  // where it is one value throughout.
  bool animated = false;
  for (const TransformPart& part : parts.parts) {
    const PropertyTrack& property = parts.properties[part.property];
    animated = animated || !property.curves.empty();
    // A matrix or skew part can scale through its linear part, so its scale is found by
    // decomposition instead.
    if (part.kind == TransformPart::Kind::kMatrix ||
        part.kind == TransformPart::Kind::kSkew) {
      NoteLinearScale(source.name, parts, part, track);
      continue;
    }
    if (part.kind != TransformPart::Kind::kScale) continue;
    bool flat = true;
    // Time 0 stands for the rest values that the key times are checked alongside.
    std::vector<double> times = {0};
    std::set<const ScalarCurve*> seen;  // a curve of many layers counts once
    for (const PropertyCurves& set : property.curves) {
      // An animated layer weight can vary the blended scale between keys, so the scale counts as
      // not flat.
      if (set.layer > 0 && layers_[set.layer].weightCurve) {
        flat = flat && IsFlat(*layers_[set.layer].weightCurve);
      }
      for (const SharedCurve& curve : set.curves) {
        if (!curve || !seen.insert(curve.get()).second) continue;
        flat = flat && IsFlat(*curve);
        for (const CurveKey& key : curve->keys) times.push_back(key.time);
      }
    }
    for (double time : times) {
      const Vec3 factors = Factors(part, PropertyValue(property, time));
      // A non-flat scale is marked as scaled even if every sampled value is 1, since values
      // between samples may differ.
      if (!flat || !IsExactlyUnit(factors)) {
        track->unitScale = false;
        if (scaledNode_.empty()) scaledNode_ = source.name;
      }
      if (Mirrors(factors)) {
        track->mirrors = true;
        if (mirroredNode_.empty()) mirroredNode_ = source.name;
      }
    }
  }
  std::vector<Vec3> rest;
  for (const PropertyTrack& property : parts.properties) {
    rest.push_back(property.own);
  }
  // Identity only when no part's property is animated and the parts at rest compose exactly to the
  // identity.
  track->identity = !animated && IsIdentity(PartsTransform(parts.parts, rest));
}

void PoseSampler::NoteLinearScale(const std::string& name,
                                  const PartNode& parts,
                                  const TransformPart& part, Track* track) {
  // The part's scale taken apart at rest and at every key time of the
  // curves on its properties.
  const int count = PartPropertyCount(part.kind);
  std::vector<double> times = {0};
  std::set<const ScalarCurve*> seen;  // a curve used again counts once
  for (int p = 0; p < count; ++p) {
    for (const PropertyCurves& set :
         parts.properties[part.property + p].curves) {
      for (const SharedCurve& curve : set.curves) {
        if (!curve || !seen.insert(curve.get()).second) continue;
        for (const CurveKey& key : curve->keys) times.push_back(key.time);
      }
    }
  }
  Vec3 values[4];
  for (double time : times) {
    for (int p = 0; p < count; ++p) {
      values[p] = PropertyValue(parts.properties[part.property + p], time);
    }
    Vec3 position, scale;
    Quat rotation;
    Decompose(PartTransform(part, values), &position, &rotation, &scale);
    // The decomposed scale uses a 1e-5 tolerance, looser than the 1e-7 of IsExactlyUnit.
    if (!IsUnitScale(scale, 1e-5)) {
      track->unitScale = false;
      if (scaledNode_.empty()) scaledNode_ = name;
    }
    if (Mirrors(scale)) {
      track->mirrors = true;
      if (mirroredNode_.empty()) mirroredNode_ = name;
    }
  }
}

Vec3 PoseSampler::PropertyValue(const PropertyTrack& property,
                                double time) const {
  if (property.curves.empty()) return property.own;
  return BlendLayers(property.own, property.kind, property.order, layers_,
                     property.curves.data(), property.curves.size(), time,
                     ToleranceAt(time));
}

// Row sources are shared by pointer identity, so channels on the same KeyRows share one reader and
// cache. A failed open is stored and reported by CheckKeys instead of failing here.
int PoseSampler::RowSourceOf(const std::shared_ptr<const KeyRows>& rows) {
  for (size_t i = 0; i < rowSources_.size(); ++i) {
    if (rowSources_[i].rows == rows) return static_cast<int>(i);
  }
  RowSource source;
  source.rows = rows;
  Result<std::unique_ptr<KeyRowReader>> opened = rows->Open();
  if (opened) {
    source.reader = std::move(opened).value();
  } else {
    source.openError = std::move(opened).error();
  }
  rowSources_.push_back(std::move(source));
  return static_cast<int>(rowSources_.size()) - 1;
}

namespace {

// Row `row` of `source` into `keys`, its rotations as `PrepareKeys` leaves
// a key's; rest values (zero, the identity) when it cannot be read, which
// `CheckKeys` then reports.
void LoadRow(KeyRowReader* reader, int64_t row, int slots, KeyRow* keys) {
  const KeyRow* read = reader != nullptr ? reader->Read(row) : nullptr;
  const size_t count = static_cast<size_t>(slots);
  // A row whose vectors do not match the slot count is treated as unreadable.
  if (read == nullptr || read->positions.size() != count ||
      read->rotations.size() != count) {
    keys->positions.assign(count, Vec3{});
    keys->rotations.assign(count, Quat{});
    return;
  }
  keys->positions = read->positions;
  keys->rotations.resize(count);
  for (size_t i = 0; i < count; ++i) {
    keys->rotations[i] = PreparedRotation(read->rotations[i]);
  }
}

}  // namespace

void PoseSampler::Load(RowSource* source, int64_t row, LoadedRow* loaded,
                       LoadedRow* other) const {
  // Fills `loaded` with `row`, reusing whichever slot already holds it; a swap moves the row and
  // its unit-rotation cache without reading.
  if (loaded->row == row) return;
  if (other->row == row) {
    // Frames in order: the later row of one pose is the earlier of the next.
    std::swap(*loaded, *other);
    return;
  }
  LoadRow(source->reader.get(), row, source->rows->Slots(), &loaded->keys);
  loaded->row = row;
  // The new row's unit rotations are computed lazily, on the first call to UnitRotations.
  loaded->unitReady = false;
}

const std::vector<Quat>& PoseSampler::UnitRotations(LoadedRow* loaded) const {
  if (!loaded->unitReady) {
    const std::vector<Quat>& rotations = loaded->keys.rotations;
    loaded->unit.resize(rotations.size());
    for (size_t i = 0; i < rotations.size(); ++i) {
      loaded->unit[i] = Normalized(rotations[i]);
    }
    loaded->unitReady = true;
  }
  return loaded->unit;
}

const PoseSampler::RowSource& PoseSampler::RowsAt(int index,
                                                  double time) const {
  RowSource& source = rowSources_[index];
  // The placement is cached for the last time asked, so every track on these rows is placed once
  // per time.
  if (source.placed && source.time == time) return source;
  source.place =
      PlaceAmongRows(*source.rows, time, ToleranceAt(time), &source.cursor);
  source.time = time;
  source.placed = true;
  // Stepping forward one row, the new `from` is the old `to` and is swapped in, so only the new
  // `to` is read.
  Load(&source, source.place.from, &source.from, &source.to);
  if (source.place.between) {
    Load(&source, source.place.to, &source.to, &source.from);
  }
  return source;
}

double PoseSampler::ToleranceAt(double time) const {
  // FrameTolerance's result is divided by fps; without a valid fps the tolerance is 0.
  return fps_ > 0 ? FrameTolerance(time, fps_, timePrecision_) / fps_ : 0;
}

Status PoseSampler::CheckKeys() const {
  for (RowSource& source : rowSources_) {
    // Returns the first open error or failed reader check among the row sources; an open error
    // returns before the absent reader is used.
    if (source.openError) return *source.openError;
    const Status checked = source.reader->Check();
    if (!checked) return checked;
  }
  return {};
}

Vec3 PoseSampler::Position(const Track& track, double time) const {
  if (track.rows >= 0 && track.rowPositions) {
    const RowSource& source = RowsAt(track.rows, time);
    const Vec3& at = source.from.keys.positions[track.rowSlot];
    // Between rows, positions are blended linearly by place.blend.
    if (!source.place.between) return at;
    return Lerp(at, source.to.keys.positions[track.rowSlot],
                source.place.blend);
  }
  return SampleVector(track.positions.keys(), track.positions.tangents(),
                      track.positionInterpolation, time, track.restPosition,
                      ToleranceAt(time), &track.positionCursor);
}

Quat PoseSampler::Rotation(const Track& track, double time) const {
  if (track.rows >= 0) {
    RowSource& source = rowSources_[track.rows];
    RowsAt(track.rows, time);
    // On a row exactly, the stored rotation is returned without normalizing.
    if (!source.place.between) return source.from.keys.rotations[track.rowSlot];
    // Slerp(from, to), each row's rotations brought to unit length once.
    return SlerpUnit(UnitRotations(&source.from)[track.rowSlot],
                     UnitRotations(&source.to)[track.rowSlot],
                     source.place.blend);
  }
  return SampleRotation(track.rotations.keys(), track.rotations.tangents(),
                        track.rotationInterpolation, time, track.restRotation,
                        ToleranceAt(time), &track.rotationCursor);
}

Affine PoseSampler::PartsAffine(const PartNode& node, double time) const {
  Affine local;
  Vec3 values[4];
  for (const TransformPart& part : node.parts) {
    const int count = PartPropertyCount(part.kind);
    for (int i = 0; i < count; ++i) {
      values[i] = PropertyValue(node.properties[part.property + i], time);
    }
    // Parts compose in list order as Compose(local, part), and each reads PartPropertyCount
    // blended property values.
    local = Compose(local, PartTransform(part, values));
  }
  return local;
}

Affine PoseSampler::LocalAffine(const Track& track, double time) const {
  if (track.parts >= 0) return PartsAffine(partNodes_[track.parts], time);
  return FromTrs(Position(track, time), Rotation(track, time),
                 SampleVector(track.scales.keys(), track.scales.tangents(),
                              track.scaleInterpolation, time, track.restScale,
                              ToleranceAt(time), &track.scaleCursor));
}

Vec3 PoseSampler::LocalScale(const Track& track, double time) const {
  // For a parts node, only its scale parts contribute to the local scale: the product of their
  // factors, with inverse parts inverted.
  if (track.parts < 0) {
    return SampleVector(track.scales.keys(), track.scales.tangents(),
                        track.scaleInterpolation, time, track.restScale,
                        ToleranceAt(time), &track.scaleCursor);
  }
  const PartNode& node = partNodes_[track.parts];
  Vec3 scale{1, 1, 1};
  for (const TransformPart& part : node.parts) {
    if (part.kind != TransformPart::Kind::kScale) continue;
    const Vec3 f =
        Factors(part, PropertyValue(node.properties[part.property], time));
    scale = {scale.x * f.x, scale.y * f.y, scale.z * f.z};
  }
  return scale;
}

void PoseSampler::Descend(const Track& track, double time, Affine* world,
                          Vec3* localScale) const {
  // world arrives as the parent's frame and localScale as the parent's local scale; afterwards
  // both are this node's, ready for the next node.
  const Affine local = LocalAffine(track, time);
  const Vec3 scale = LocalScale(track, time);
  *world = InheritedWorld(*world, *localScale, local, scale, track.inherit);
  *localScale = scale;
}

void PoseSampler::Records(double seconds) const {
  // The caller's seconds are measured from the clip's start.
  const double time = start_ + seconds;
  std::vector<Vec3>* positions = &scratch_.positions;
  std::vector<Quat>* rotations = &scratch_.rotations;
  positions->resize(bones_.size());
  rotations->resize(bones_.size());
  if (allDirect_) {
    // Every record is its node's own values: no model-space frame needed.
    for (size_t i = 0; i < bones_.size(); ++i) {
      const Track& track = tracks_[bones_[i].chain[0]];
      (*positions)[i] = Position(track, time);
      (*rotations)[i] = Rotation(track, time);
    }
    return;
  }
  Affine above;
  Vec3 aboveScale{1, 1, 1};
  for (int track : above_) {
    // inheritance_ is on only when some node inherits scale partially and some node scales;
    // otherwise the frames simply compose.
    if (inheritance_) {
      Descend(tracks_[track], time, &above, &aboveScale);
    } else {
      above = Compose(above, LocalAffine(tracks_[track], time));
    }
  }
  std::vector<Affine>& model = scratch_.model;
  std::vector<Vec3>& localScale = scratch_.localScale;
  std::vector<Quat>& rotation = scratch_.rotation;
  model.resize(bones_.size());
  localScale.resize(bones_.size());
  rotation.resize(bones_.size());
  for (size_t i = 0; i < bones_.size(); ++i) {
    const BoneTracks& bone = bones_[i];
    if (inheritance_) {
      // Node by node, each taking its parent's scale as it says.
      model[i] = bone.parent >= 0 ? model[bone.parent] : above;
      localScale[i] = bone.parent >= 0 ? localScale[bone.parent] : aboveScale;
      // A bone with no nodes passes unit scale on to its children.
      if (bone.chain.empty()) localScale[i] = {1, 1, 1};
      for (int track : bone.chain) {
        Descend(tracks_[track], time, &model[i], &localScale[i]);
      }
    } else {
      Affine local;
      for (int track : bone.chain) {
        local = Compose(local, LocalAffine(tracks_[track], time));
      }
      model[i] = Compose(bone.parent >= 0 ? model[bone.parent] : above, local);
    }
    rotation[i] = RotationOf(model[i]);
    if (bone.direct) {
      // The node's own values: exact, and the same as the general rule
      // under a parent frame without scale.
      const Track& track = tracks_[bone.chain[0]];
      (*positions)[i] = Position(track, time);
      (*rotations)[i] = Rotation(track, time);
      continue;
    }
    // A model-space record, or any root, takes the model frame as it is.
    if (space_ == Space::kModel || bone.parent < 0) {
      (*positions)[i] = model[i].t;
      (*rotations)[i] = rotation[i];
      continue;
    }
    // A parent-space record is the offset from the parent's origin and the rotation relative to
    // the parent's, both in the parent's axes. Only the parent's rotation is undone, not its
    // scale.
    const Vec3& p = model[i].t;
    const Vec3& q = model[bone.parent].t;
    const Quat inverse = Conjugate(rotation[bone.parent]);
    (*positions)[i] = Rotate(inverse, {p.x - q.x, p.y - q.y, p.z - q.z});
    (*rotations)[i] = Normalized(Multiply(inverse, rotation[i]));
  }
}

Vec3 PoseSampler::RootPosition(double seconds) const {
  Records(seconds);
  const std::vector<Vec3>& positions = scratch_.positions;
  // Returns the first bone's position after change_, or zero when there are no bones.
  return positions.empty() ? Vec3{} : change_.Position(positions[0]);
}

void PoseSampler::SetInPlace(int upAxis) {
  // The held position is taken through the current change_, so change_ should be set before this
  // call for Pose to match.
  inPlaceAt_ = RootPosition(0);
  inPlaceUp_ = upAxis;
}

void PoseSampler::Pose(double seconds, std::vector<BonePose>* poses) const {
  Records(seconds);
  const std::vector<Vec3>& positions = scratch_.positions;
  const std::vector<Quat>& rotations = scratch_.rotations;
  poses->resize(bones_.size());
  // An identity change_ is skipped entirely.
  const bool turned = !change_.IsIdentity();
  for (size_t i = 0; i < bones_.size(); ++i) {
    Vec3 position = positions[i];
    Quat rotation = rotations[i];
    if (turned) {
      position = change_.Position(position);
      rotation = change_.Rotation(rotation);
    }
    // Only the first bone is held, and only when inPlaceUp_ is not negative. The up axis stays
    // free and the others are pinned: with upAxis 1, x and z are held at inPlaceAt_ and y moves.
    if (i == 0 && inPlaceUp_ >= 0) {
      double* axis[3] = {&position.x, &position.y, &position.z};
      const double held[3] = {inPlaceAt_.x, inPlaceAt_.y, inPlaceAt_.z};
      for (int k = 0; k < 3; ++k) {
        if (k != inPlaceUp_) *axis[k] = held[k];
      }
    }
    Fill(position, rotation, &(*poses)[i]);
  }
}

}  // namespace kin::host
