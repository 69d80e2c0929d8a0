/*
 * Checks that an imported scene keeps the rules later code relies on: nodes parents first with the
 * root at 0, finite numbers, keys in time order, and every index (parent, property, layer, joint,
 * channel node, row slot) inside what it names. `CheckScenePromises` goes through nodes, skin
 * joints, the unit, then each clip, down to layers, channels, curve sets and keys. Each check
 * returns the first breach it meets as an internal error that names its place, e.g. "clip 0,
 * channel 3, curve set 1, curve 2, key 5".
 */
#include "host/source/scene_promises.h"

#include <cmath>
#include <string>
#include <vector>

#include "host/source/transform_parts.h"

namespace kin::host {
namespace {

// Internal, not invalid input: a breach is the importer's, not the file's.
Status Broken(const std::string& where, const std::string& what) {
  return InternalError("the imported scene breaks a promise: " + where + ": " +
                       what);
}

// Any negative index, and any at or past `size`, is out; e.g. 3 with size 3 fails.
bool InRange(int index, size_t size) {
  return index >= 0 && static_cast<size_t>(index) < size;
}

Status CheckCurve(const ScalarCurve& curve, const std::string& where) {
  // Every curve needs at least one key.
  if (curve.keys.empty()) return Broken(where, "a curve without keys");
  for (size_t k = 0; k < curve.keys.size(); ++k) {
    const CurveKey& key = curve.keys[k];
    const std::string at = where + ", key " + std::to_string(k);
    // The key's time and value and both its left and right times and values must all be finite.
    if (!std::isfinite(key.time) || !std::isfinite(key.value) ||
        !std::isfinite(key.leftTime) || !std::isfinite(key.leftValue) ||
        !std::isfinite(key.rightTime) || !std::isfinite(key.rightValue)) {
      return Broken(at, "a number that is not finite");
    }
    // Equal times pass and only a step back fails: times 0, 1, 1 pass; 0, 2, 1 fail at key 2.
    if (k > 0 && key.time < curve.keys[k - 1].time) {
      return Broken(at, "earlier than the key before it");
    }
  }
  return {};
}

// Serves the position, rotation and scale keys alike, through the `Finite` overload for each value
// type.
template <typename Key>
Status CheckKeys(const std::vector<Key>& keys, const std::string& where) {
  for (size_t k = 0; k < keys.size(); ++k) {
    // The place has no comma before "key", e.g. "clip 0, channel 1 rotation key 4".
    const std::string at = where + " key " + std::to_string(k);
    if (!std::isfinite(keys[k].time) || !Finite(keys[k].value)) {
      return Broken(at, "a number that is not finite");
    }
    if (k > 0 && keys[k].time < keys[k - 1].time) {
      return Broken(at, "earlier than the key before it");
    }
  }
  return {};
}

Status CheckNode(const SourceNode& node, int index) {
  const std::string where = "node " + std::to_string(index);
  // Only node 0 may lack a parent.
  if (index == 0 && node.parent != -1) {
    return Broken(where, "the root has a parent");
  }
  // A parent must come earlier, so parents precede children and no cycle can form; e.g. node 5
  // with parent 5 or 7 fails.
  if (index > 0 && (node.parent < 0 || node.parent >= index)) {
    return Broken(where, "its parent " + std::to_string(node.parent) +
                             " does not come before it");
  }
  if (!Finite(node.position) || !Finite(node.rotation) || !Finite(node.scale)) {
    return Broken(where, "a rest transform that is not finite");
  }
  for (const NodeProperty& property : node.properties) {
    if (!Finite(property.value)) {
      return Broken(where, "property '" + property.name + "' is not finite");
    }
  }
  // Signed, so that `properties` minus the part's count may go below zero and then reject every
  // start.
  const int properties = static_cast<int>(node.properties.size());
  for (size_t p = 0; p < node.parts.size(); ++p) {
    const TransformPart& part = node.parts[p];
    // A part's properties run from `property` for `PartPropertyCount` of its kind and must all be
    // on the node; e.g. 4 properties and a count of 3 allow starts 0 and 1 only.
    if (part.property < 0 ||
        part.property > properties - PartPropertyCount(part.kind)) {
      return Broken(where + ", part " + std::to_string(p),
                    "its properties are not all on the node");
    }
  }
  return {};
}

// A node a joint or a channel may name: one of the scene's, and not a root
// the importer made.
bool NamesFileNode(const SourceScene& scene, int node) {
  // Node 0, when the importer made it, is no node of the file, so nothing may name it.
  return InRange(node, scene.nodes.size()) &&
         !(node == 0 && scene.rootFromImporter);
}

Status CheckLayers(const SourceAnimation& clip, const std::string& where) {
  for (size_t l = 0; l < clip.layers.size(); ++l) {
    const SourceLayer& layer = clip.layers[l];
    const std::string at = where + ", layer " + std::to_string(l);
    // Only finiteness is asked of a weight, not a range.
    if (!std::isfinite(layer.weight)) {
      return Broken(at, "a weight that is not finite");
    }
    // The weight curve is optional; when it is there, its keys are checked like any curve's.
    if (layer.weightCurve) {
      if (Status curve = CheckCurve(*layer.weightCurve, at + " weight curve");
          !curve) {
        return curve;
      }
    }
  }
  return {};
}

Status CheckCurveSets(const SourceChannel& channel, const SourceNode& node,
                      size_t layers, const std::string& where) {
  for (size_t s = 0; s < channel.curves.size(); ++s) {
    const PropertyCurves& set = channel.curves[s];
    const std::string at = where + ", curve set " + std::to_string(s);
    if (!InRange(set.property, node.properties.size())) {
      return Broken(at, "property " + std::to_string(set.property) +
                            " is not on the node");
    }
    // A clip without layers has the one layer 0.
    if (!InRange(set.layer, layers == 0 ? 1 : layers)) {
      return Broken(
          at, "layer " + std::to_string(set.layer) + " is not in the clip");
    }
    // The set's own value must be finite, checked after its indices.
    if (!Finite(set.value)) return Broken(at, "a value that is not finite");
    for (size_t c = 0; c < set.curves.size(); ++c) {
      // A null entry means no curve in that slot and passes.
      if (!set.curves[c]) continue;
      if (Status curve =
              CheckCurve(*set.curves[c], at + ", curve " + std::to_string(c));
          !curve) {
        return curve;
      }
    }
  }
  return {};
}

Status CheckChannel(const SourceScene& scene, const SourceAnimation& clip,
                    const SourceChannel& channel, const std::string& where) {
  if (!NamesFileNode(scene, channel.node)) {
    return Broken(where, "node " + std::to_string(channel.node) +
                             " is not a node of the file");
  }
  // All three key lists are checked as the list is built, before the loop; the first failure among
  // them, in order, is returned.
  for (const Status& keys : {CheckKeys(channel.positions, where + " position"),
                             CheckKeys(channel.rotations, where + " rotation"),
                             CheckKeys(channel.scales, where + " scale")}) {
    if (!keys) return keys;
  }
  // Key rows, when present, need at least one row and a slot in [0, Slots()).
  if (channel.rows && (channel.rows->Count() < 1 || channel.rowSlot < 0 ||
                       channel.rowSlot >= channel.rows->Slots())) {
    return Broken(where, "key rows without a row or without its slot " +
                             std::to_string(channel.rowSlot));
  }
  // `channel.node` was checked above, so it indexes the scene's nodes.
  return CheckCurveSets(channel, scene.nodes[channel.node], clip.layers.size(),
                        where);
}

Status CheckClip(const SourceScene& scene, const SourceAnimation& clip,
                 size_t index) {
  const std::string where = "clip " + std::to_string(index);
  // The end is optional; no order between start and end is asked.
  if (!std::isfinite(clip.startSeconds) ||
      (clip.endSeconds && !std::isfinite(*clip.endSeconds))) {
    return Broken(where, "a window that is not finite");
  }
  // A zero duration passes.
  if (!std::isfinite(clip.durationSeconds) || clip.durationSeconds < 0) {
    return Broken(where, "a duration that is not finite or is negative");
  }
  // The frame rate is optional; the negated test also rejects NaN.
  if (clip.frameRate &&
      !(std::isfinite(*clip.frameRate) && *clip.frameRate > 0)) {
    return Broken(where, "a frame rate that is not finite and positive");
  }
  if (Status layers = CheckLayers(clip, where); !layers) return layers;
  for (size_t c = 0; c < clip.channels.size(); ++c) {
    if (Status channel = CheckChannel(scene, clip, clip.channels[c],
                                      where + ", channel " + std::to_string(c));
        !channel) {
      return channel;
    }
  }
  return {};
}

}  // namespace

Status CheckScenePromises(const SourceScene& scene) {
  // An empty scene fails before node 0 is read.
  if (scene.nodes.empty()) return Broken("the scene", "no node");
  for (size_t i = 0; i < scene.nodes.size(); ++i) {
    // Nodes come first, as the channel checks later read the properties of the nodes they name.
    if (Status node = CheckNode(scene.nodes[i], static_cast<int>(i)); !node) {
      return node;
    }
  }
  for (size_t j = 0; j < scene.skinJoints.size(); ++j) {
    if (!NamesFileNode(scene, scene.skinJoints[j])) {
      return Broken("skin joint " + std::to_string(j),
                    "node " + std::to_string(scene.skinJoints[j]) +
                        " is not a node of the file");
    }
  }
  // The unit is optional, like the frame rate, with the same test.
  if (scene.unitMetres &&
      !(std::isfinite(*scene.unitMetres) && *scene.unitMetres > 0)) {
    return Broken("the scene", "a unit that is not finite and positive");
  }
  for (size_t a = 0; a < scene.animations.size(); ++a) {
    if (Status clip = CheckClip(scene, scene.animations[a], a); !clip) {
      return clip;
    }
  }
  // The empty status is success.
  return {};
}

}  // namespace kin::host
