#include "host/import/collada/collada_clips.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "host/import/collada/collada_curves.h"
#include "host/import/collada/collada_targets.h"

namespace kin::host {
namespace {

std::string LocalReference(const std::string& url) {
  return url.size() > 1 && url[0] == '#' ? url.substr(1) : "";
}

// A channel bound to the numbers of a node's element, with their curves.
struct BoundChannel {
  int fileNode = -1;  // -1: bound to nothing
  ColladaElementKind kind = ColladaElementKind::kTranslate;
  int element = -1;
  std::vector<int> values;  // the element's numbers, in OUTPUT order
  // Shared by every place the channel's node is instanced.
  std::vector<SharedCurve> curves;
  std::string name;  // for warnings
};

// The channel's bottom-row numbers of a matrix (row 3) that leave 0 0 0 1.
bool LeavesBottomRow(const BoundChannel& bound) {
  for (size_t i = 0; i < bound.values.size(); ++i) {
    if (SlotOf(bound.kind, bound.values[i]).property >= 0) continue;
    const double expected = bound.values[i] == 15 ? 1 : 0;
    for (const CurveKey& key : bound.curves[i]->keys) {
      if (key.value != expected) return true;
    }
  }
  return false;
}

void WarnOfNotes(const std::string& channel, const SamplerNotes& notes,
                 std::vector<std::string>* warnings) {
  if (notes.oneDimensionalTangents) {
    warnings->push_back(
        "channel '" + channel +
        "' gives BEZIER or HERMITE keys tangents of one number a value, "
        "without a time: its curves are drawn straight between those keys");
  }
  if (notes.missingTangents) {
    warnings->push_back("channel '" + channel +
                        "' has BEZIER or HERMITE keys but no IN_TANGENT or "
                        "OUT_TANGENT: drawn straight between those keys");
  }
  for (const std::string& name : notes.straightened) {
    warnings->push_back("channel '" + channel + "' has " + name +
                        " keys, which kin does not draw: straight between "
                        "them");
  }
  for (const std::string& name : notes.unknownBehaviors) {
    warnings->push_back("channel '" + channel + "' has the behaviour '" + name +
                        "', which COLLADA does not define: its end values "
                        "hold");
  }
}

// The channels of animation `index` and of those nested in it, each once.
void Gather(const ColladaFile& file, int index, std::set<int>* seen,
            std::vector<int>* animations) {
  std::vector<int> stack{index};
  while (!stack.empty()) {
    const int a = stack.back();
    stack.pop_back();
    if (!seen->insert(a).second) continue;
    animations->push_back(a);
    const std::vector<int>& children = file.animations[a].children;
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
}

// The index of each of `items` that has an id, by its id.
template <typename T>
std::map<std::string, int> IndexById(const std::vector<T>& items) {
  std::map<std::string, int> byId;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i].id.empty()) byId.emplace(items[i].id, static_cast<int>(i));
  }
  return byId;
}

// Binds `binding` to the element of a scene node that `channel` targets:
// left bound to nothing when the target names no such element, or none of
// its numbers.
void BindTarget(const ColladaFile& file, const ColladaSceneNodes& nodes,
                const std::map<std::string, int>& nodeById,
                const ColladaChannel& channel, BoundChannel* binding) {
  const std::optional<ColladaTarget> target =
      ParseColladaTarget(channel.target);
  const auto node = target ? nodeById.find(target->node) : nodeById.end();
  if (node == nodeById.end() || nodes.sceneNodesOf[node->second].empty()) {
    return;
  }
  const ColladaNode& source = file.nodes[node->second];
  for (size_t e = 0; e < source.elements.size(); ++e) {
    if (source.elements[e].sid != target->sid) continue;
    binding->kind = source.elements[e].kind;
    binding->values = SelectedValues(*target, binding->kind);
    if (!binding->values.empty()) {
      binding->fileNode = node->second;
      binding->element = static_cast<int>(e);
    }
    break;
  }
}

// Gives the bound `binding` the curves of `channel`'s sampler, with a
// warning for what they leave out. Fails (invalid input, the message
// starting with `where`) when the sampler's keys do not hold as many values
// as the target takes, or as reading the sampler does.
Status BindCurves(const ColladaChannel& channel, const std::string& where,
                  BoundChannel* binding, std::vector<std::string>* warnings) {
  if (static_cast<size_t>(channel.sampler.width) != binding->values.size()) {
    return InvalidInput(where + ": its OUTPUT has " +
                        std::to_string(channel.sampler.width) +
                        " values a key, where its target takes " +
                        std::to_string(binding->values.size()));
  }
  SamplerNotes notes;
  Result<std::vector<ScalarCurve>> curves =
      SamplerCurves(channel.sampler, where, &notes);
  if (!curves) return curves.error();
  for (ScalarCurve& curve : curves.value()) {
    binding->curves.push_back(
        std::make_shared<const ScalarCurve>(std::move(curve)));
  }
  WarnOfNotes(binding->name, notes, warnings);
  if (LeavesBottomRow(*binding)) {
    warnings->push_back("channel '" + binding->name +
                        "' moves the bottom row of a <matrix> away from "
                        "0 0 0 1: kin keeps 0 0 0 1");
  }
  return {};
}

// Every channel of every animation of `file` bound once, whichever clips
// hold it, by animation; counts in `unbound` those bound to nothing. Fails
// as `BindCurves` does, at the first channel that fails.
Result<std::vector<std::vector<BoundChannel>>> BindChannels(
    const ColladaFile& file, const ColladaSceneNodes& nodes, int* unbound,
    std::vector<std::string>* warnings) {
  const std::map<std::string, int> nodeById = IndexById(file.nodes);
  std::vector<std::vector<BoundChannel>> bound(file.animations.size());
  for (size_t a = 0; a < file.animations.size(); ++a) {
    for (const ColladaChannel& channel : file.animations[a].channels) {
      BoundChannel binding;
      binding.name = channel.target.substr(0, 120);
      const std::string where = "animation '" +
                                channel.animation.substr(0, 80) +
                                "', channel '" + binding.name + "'";
      BindTarget(file, nodes, nodeById, channel, &binding);
      if (binding.fileNode < 0) {
        ++*unbound;
        bound[a].push_back(std::move(binding));
        continue;
      }
      const Status curves = BindCurves(channel, where, &binding, warnings);
      if (!curves) return curves.error();
      bound[a].push_back(std::move(binding));
    }
  }
  return bound;
}

// The clip of the bound channels of `animations`, one channel a scene
// node; counts in `duplicates` each channel that drives a value another
// channel of the clip drives already (the first keeps it).
SourceAnimation MakeClip(const std::vector<std::vector<BoundChannel>>& bound,
                         const ColladaSceneNodes& nodes,
                         const std::vector<int>& animations, int* duplicates) {
  SourceAnimation clip;
  clip.ticksPerSecond = 1;  // key times are in seconds
  std::map<int, std::map<int, PropertyCurves>> byNode;
  for (int a : animations) {
    for (const BoundChannel& channel : bound[a]) {
      if (channel.fileNode < 0) continue;
      const int first =
          nodes.elementProperty[channel.fileNode][channel.element];
      bool duplicate = false;
      for (int node : nodes.sceneNodesOf[channel.fileNode]) {
        std::map<int, PropertyCurves>& properties = byNode[node];
        for (size_t i = 0; i < channel.values.size(); ++i) {
          const ValueSlot slot = SlotOf(channel.kind, channel.values[i]);
          if (slot.property < 0) continue;
          const int property = first + slot.property;
          PropertyCurves& set = properties[property];
          set.property = property;
          set.value = nodes.nodes[node].properties[property].value;
          SharedCurve& curve = set.curves[slot.component];
          if (curve) {
            duplicate = true;
            continue;
          }
          curve = channel.curves[i];
        }
      }
      *duplicates += duplicate ? 1 : 0;
    }
  }
  for (auto& [node, properties] : byNode) {
    SourceChannel channel;
    channel.node = node;
    for (auto& entry : properties) {
      channel.curves.push_back(std::move(entry.second));
    }
    clip.channels.push_back(std::move(channel));
  }
  return clip;
}

// The animations that `source` names and those nested in them, each once;
// counts in `unknown` those it names that the file does not have.
std::vector<int> ClipAnimations(const ColladaFile& file,
                                const std::map<std::string, int>& animationById,
                                const ColladaClip& source, int* unknown) {
  std::set<int> seen;
  std::vector<int> animations;
  for (const std::string& url : source.animations) {
    const auto found = animationById.find(LocalReference(url));
    if (found == animationById.end()) {
      ++*unknown;
      continue;
    }
    Gather(file, found->second, &seen, &animations);
  }
  return animations;
}

// Gives `clip` the name and times of `source`, with a warning when it ends
// before it starts.
void TakeClipTimes(const ColladaClip& source, SourceAnimation* clip,
                   std::vector<std::string>* warnings) {
  clip->name = source.name;
  clip->startSeconds = source.start;
  if (source.end) {
    clip->endSeconds = *source.end;
    clip->durationSeconds = std::max(0.0, *source.end - source.start);
    if (*source.end < source.start) {
      warnings->push_back("clip '" + source.name.substr(0, 80) +
                          "' ends before it starts: it is one frame");
    }
  }
}

// A file without clips: one clip of every animation under the top ones,
// named after the only top one; none when they hold no channel.
std::optional<SourceAnimation> WholeFileClip(
    const ColladaFile& file, const ColladaSceneNodes& nodes,
    const std::vector<std::vector<BoundChannel>>& bound, int* duplicates) {
  std::set<int> seen;
  std::vector<int> animations;
  for (int a : file.topAnimations) Gather(file, a, &seen, &animations);
  bool any = false;
  for (int a : animations) any = any || !file.animations[a].channels.empty();
  if (!any) return std::nullopt;
  SourceAnimation clip = MakeClip(bound, nodes, animations, duplicates);
  if (file.topAnimations.size() == 1) {
    const ColladaAnimation& only = file.animations[file.topAnimations[0]];
    clip.name = only.name.empty() ? only.id : only.name;
  }
  return clip;
}

// The warnings that count what the clips left out.
void WarnOfLeftOut(int unknownAnimations, int unbound, int duplicates,
                   std::vector<std::string>* warnings) {
  if (unknownAnimations > 0) {
    warnings->push_back(
        std::to_string(unknownAnimations) +
        " animations named by clips are not in the file; they are left out");
  }
  if (unbound > 0) {
    warnings->push_back(std::to_string(unbound) +
                        " animation channels target no transform element of "
                        "a scene node; they are ignored");
  }
  if (duplicates > 0) {
    warnings->push_back(std::to_string(duplicates) +
                        " animation channels drive a value that another "
                        "channel of the clip drives; they are ignored there");
  }
}

}  // namespace

Result<std::vector<SourceAnimation>> BuildColladaClips(
    const ColladaFile& file, const ColladaSceneNodes& nodes,
    std::vector<std::string>* warnings) {
  int unbound = 0;
  const Result<std::vector<std::vector<BoundChannel>>> bound =
      BindChannels(file, nodes, &unbound, warnings);
  if (!bound) return bound.error();

  int duplicates = 0;
  std::vector<SourceAnimation> clips;
  if (file.clips.empty()) {
    std::optional<SourceAnimation> whole =
        WholeFileClip(file, nodes, bound.value(), &duplicates);
    if (whole) clips.push_back(std::move(*whole));
  }
  const std::map<std::string, int> animationById = IndexById(file.animations);
  int unknownAnimations = 0;
  for (const ColladaClip& source : file.clips) {
    const std::vector<int> animations =
        ClipAnimations(file, animationById, source, &unknownAnimations);
    SourceAnimation clip =
        MakeClip(bound.value(), nodes, animations, &duplicates);
    TakeClipTimes(source, &clip, warnings);
    clips.push_back(std::move(clip));
  }
  WarnOfLeftOut(unknownAnimations, unbound, duplicates, warnings);
  return clips;
}

}  // namespace kin::host
