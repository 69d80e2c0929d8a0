/*
 * Reads one glTF animation into a `SourceAnimation`, keeping its translation, rotation and scale
 * channels and merging them into one channel per scene node. `ReadGltfAnimation` walks the file's
 * channels in order, checks each sampler and target, and hands the sampler to `ReadChannel`, which
 * reads key times through `ReadTimes` and values through `ReadAccessor`. A times accessor shared
 * by several samplers is read once through a map keyed by accessor index, and a second channel
 * driving the same part of one node is refused. Channels for morph weights, unknown paths or nodes
 * outside the scene are only counted, and become warnings once every channel has been read and the
 * duration taken from the last key of each track.
 */
#include "host/import/gltf/gltf_animation.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "host/import/gltf/gltf_accessor.h"

namespace kin::host {
namespace {

// The three properties a kept channel may drive; with the file node it keys `driven`, so each pair
// may be driven once.
enum class Part { kTranslation, kRotation, kScale };

const char* PartName(Part part) {
  switch (part) {
    case Part::kTranslation:
      return "translation";
    case Part::kRotation:
      return "rotation";
    default:
      return "scale";
  }
}

// The key times of a sampler: float scalars, finite, from 0 and strictly
// increasing. Messages start with `where`.
Result<std::vector<double>> ReadTimes(const tinygltf::Model& model, int index,
                                      const std::string& where) {
  // Checking the count first makes `index` a valid accessor before `model.accessors[index]` is
  // touched.
  const Result<size_t> count = AccessorCount(model, index);
  if (!count) return WithContext(where, count.error());
  const tinygltf::Accessor& accessor = model.accessors[index];
  // Without a buffer view every element the sparse part leaves is zero:
  // more than one cannot increase (and would cost memory for nothing).
  const size_t sparse =
      accessor.sparse.isSparse ? std::max(accessor.sparse.count, 0) : 0;
  // Example: count 5, sparse count 2, no view: at least 3 elements stay 0, so times cannot
  // increase and the message reports 5 - 2 = 3 zeros. Count 3 with sparse count 2 passes here and
  // is judged by the loop below. A negative sparse count is taken as 0 here.
  if (accessor.bufferView < 0 && count.value() > sparse + 1) {
    return InvalidInput(where + ": accessor " + std::to_string(index) + ": " +
                        std::to_string(count.value() - sparse) +
                        " of its times are zeros (no buffer view): they do "
                        "not increase");
  }
  Result<std::vector<double>> times =
      ReadAccessor(model, index, {TINYGLTF_TYPE_SCALAR, false});
  if (!times) return WithContext(where, std::move(times).error());
  const std::vector<double>& t = times.value();
  // The fast path passes a valid time; otherwise the checks below find which rule failed, in this
  // order. Example: 0, 0.5, 0.5 fails at time 2, not after the one before.
  for (size_t k = 0; k < t.size(); ++k) {
    if (std::isfinite(t[k]) && t[k] >= 0 && (k == 0 || t[k] > t[k - 1])) {
      continue;
    }
    const std::string key = where + ": accessor " + std::to_string(index) +
                            ": time " + std::to_string(k);
    if (!std::isfinite(t[k])) {
      return InvalidInput(key + " is not a finite number");
    }
    if (t[k] < 0) {
      return InvalidInput(key + " (" + std::to_string(t[k]) +
                          " s) is negative");
    }
    if (k > 0 && !(t[k] > t[k - 1])) {
      return InvalidInput(key + " (" + std::to_string(t[k]) +
                          " s) is not after the one before (" +
                          std::to_string(t[k - 1]) + " s)");
    }
  }
  return times;
}

// `who` arrives already ending in ": ", so the message reads on from it.
Result<Interpolation> ReadInterpolation(const std::string& name,
                                        const std::string& who) {
  if (name == "LINEAR") return Interpolation::kLinear;
  if (name == "STEP") return Interpolation::kStep;
  if (name == "CUBICSPLINE") return Interpolation::kCubicSpline;
  return InvalidInput(who + "interpolation '" + name +
                      "' is not LINEAR, STEP or CUBICSPLINE");
}

// `element` counts elements of three doubles, not doubles: element 2 starts at v[6].
Vec3 VecAt(const std::vector<double>& v, size_t element) {
  return {v[3 * element], v[3 * element + 1], v[3 * element + 2]};
}

// glTF stores x, y, z, w.
Quat QuatAt(const std::vector<double>& v, size_t element) {
  // The fourth stored component (w) is given first, then x, y and z.
  return {v[4 * element + 3], v[4 * element], v[4 * element + 1],
          v[4 * element + 2]};
}

// True when the last two of `keys` hold `value`, so that a key of
// `value` after them can take the place of the last one: between two keys
// of one value, LINEAR and STEP give that value exactly (a lerp adds 0 to
// it), so keys inside a run of one value are left out, and a translation
// keyed on every frame but never moving is held as two keys. A value with
// a negative zero is kept whole: the lerp would turn it into a positive
// one.
bool InsideRun(const std::vector<VectorKey>& keys, const Vec3& value) {
  // With fewer than two keys there is no run to extend yet.
  const size_t n = keys.size();
  if (n < 2) return false;
  const auto same = [&value](const Vec3& other) {
    return other.x == value.x && other.y == value.y && other.z == value.z;
  };
  const auto negativeZero = [](double c) { return c == 0 && std::signbit(c); };
  // Example: keys (0 s, (1,0,0)) and (1 s, (1,0,0)), then (2 s, (1,0,0)) arrives: the caller moves
  // the last key to 2 s, leaving keys at 0 s and 2 s.
  return same(keys[n - 1].value) && same(keys[n - 2].value) &&
         !negativeZero(value.x) && !negativeZero(value.y) &&
         !negativeZero(value.z);
}

// Reads one channel's sampler into `channel`. `who` names the channel;
// `timesOf` keeps the times of each accessor read so far.
Status ReadChannel(const tinygltf::Model& model,
                   const tinygltf::AnimationSampler& sampler, int samplerIndex,
                   Part part, const std::string& who,
                   std::map<int, std::vector<double>>* timesOf,
                   SourceChannel* channel) {
  const std::string at = who + ", sampler " + std::to_string(samplerIndex);
  const Result<Interpolation> interpolation =
      ReadInterpolation(sampler.interpolation, at + ": ");
  if (!interpolation) return interpolation.error();
  const bool cubic = interpolation.value() == Interpolation::kCubicSpline;

  // Channels often share one accessor of times: it is read once.
  auto known = timesOf->find(sampler.input);
  if (known == timesOf->end()) {
    Result<std::vector<double>> read =
        ReadTimes(model, sampler.input, at + " input");
    if (!read) return read.error();
    known = timesOf->emplace(sampler.input, std::move(read).value()).first;
  }
  const std::vector<double>& times = known->second;

  const std::string output = at + " output";
  const Result<size_t> count = AccessorCount(model, sampler.output);
  if (!count) return WithContext(output, count.error());
  // CUBICSPLINE keeps three elements per key: 4 keys need 12 output elements, LINEAR or STEP need
  // 4.
  const size_t needed = times.size() * (cubic ? 3 : 1);
  if (count.value() != needed) {
    return InvalidInput(
        output + ": accessor " + std::to_string(sampler.output) + " has " +
        std::to_string(count.value()) + " elements, where " +
        std::to_string(times.size()) + " keys with " + sampler.interpolation +
        " interpolation need " + std::to_string(needed) +
        (cubic ? " (in-tangent, value and out-tangent per key)" : ""));
  }
  const int type =
      part == Part::kRotation ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3;
  // Output values may be normalized small integers as well as floats; times may only be floats.
  const Result<std::vector<double>> values =
      ReadAccessor(model, sampler.output, {type, true});
  if (!values) return WithContext(output, values.error());
  const std::vector<double>& v = values.value();
  // Every element is checked, tangents included, before any key is built.
  for (size_t i = 0; i < v.size(); ++i) {
    if (!std::isfinite(v[i])) {
      return InvalidInput(output + ": accessor " +
                          std::to_string(sampler.output) + ": value " +
                          std::to_string(i) + " is not a finite number");
    }
  }

  // CUBICSPLINE: in-tangent, value, out-tangent per key.
  const size_t stride = cubic ? 3 : 1;
  const size_t offset = cubic ? 1 : 0;
  if (part == Part::kRotation) {
    // Each part of a node is read once, so these vectors start empty and the reserve fits exactly.
    channel->rotations.reserve(channel->rotations.size() + times.size());
    if (cubic) channel->rotationTangents.reserve(channel->rotations.capacity());
    for (size_t k = 0; k < times.size(); ++k) {
      // `at` is the value's element; its in-tangent is the element before and its out-tangent the
      // one after, so for key 0 they are elements 0 and 2. Rotations are never compacted.
      const size_t at = k * stride + offset;
      channel->rotations.push_back({times[k], QuatAt(v, at)});
      if (cubic) {
        channel->rotationTangents.push_back(
            {QuatAt(v, at - 1), QuatAt(v, at + 1)});
      }
    }
  } else {
    const bool moves = part == Part::kTranslation;
    std::vector<VectorKey>& keys = moves ? channel->positions : channel->scales;
    std::vector<VectorTangents>& tangents =
        moves ? channel->positionTangents : channel->scaleTangents;
    if (cubic) {
      keys.reserve(times.size());
      tangents.reserve(times.size());
    }
    for (size_t k = 0; k < times.size(); ++k) {
      const size_t at = k * stride + offset;
      const Vec3 value = VecAt(v, at);
      // Cubic keys are never merged: each carries its own tangents, so the curve between two equal
      // values can still move.
      if (!cubic && InsideRun(keys, value)) {
        keys.back().time = times[k];  // the run now ends here
        continue;
      }
      keys.push_back({times[k], value});
      if (cubic) tangents.push_back({VecAt(v, at - 1), VecAt(v, at + 1)});
    }
    // Linear and step keys were pushed without a reserve and may have been compacted, so the spare
    // capacity is returned.
    keys.shrink_to_fit();
  }
  switch (part) {
    case Part::kTranslation:
      channel->positionInterpolation = interpolation.value();
      break;
    case Part::kRotation:
      channel->rotationInterpolation = interpolation.value();
      break;
    case Part::kScale:
      channel->scaleInterpolation = interpolation.value();
      break;
  }
  return {};
}

// Puts `n` before the singular or plural wording, for the warnings.
std::string Count(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

Result<SourceAnimation> ReadGltfAnimation(
    const tinygltf::Model& model, int index,
    const std::vector<int>& channelIndices, const std::vector<int>& sceneIndex,
    std::vector<std::string>* warnings) {
  const tinygltf::Animation& source = model.animations[index];
  SourceAnimation animation;
  animation.name =
      source.name.empty() ? "animation_" + std::to_string(index) : source.name;
  // glTF key times are seconds, so one tick per second keeps them as read.
  animation.ticksPerSecond = 1;  // glTF keys in seconds
  const std::string label =
      "animation '" + animation.name + "' (" + std::to_string(index) + ")";

  // Keyed by scene index, so translation, rotation and scale channels of one node fill one
  // `SourceChannel`.
  std::map<int, size_t> channelOfNode;  // scene node -> index in channels
  std::map<int, std::vector<double>> timesOf;  // accessor -> its times
  std::map<std::pair<int, Part>, int> driven;  // -> file channel index
  int weights = 0, unknown = 0, outside = 0;
  std::vector<int> fromMatrix;
  for (size_t c = 0; c < source.channels.size(); ++c) {
    const tinygltf::AnimationChannel& channel = source.channels[c];
    // Messages and `driven` use the channel's index in the file when the caller gives one, else
    // its position here.
    const int fileIndex =
        c < channelIndices.size() ? channelIndices[c] : static_cast<int>(c);
    const std::string who = label + ", channel " + std::to_string(fileIndex);
    Part part;
    if (channel.target_path == "translation") {
      part = Part::kTranslation;
    } else if (channel.target_path == "rotation") {
      part = Part::kRotation;
    } else if (channel.target_path == "scale") {
      part = Part::kScale;
    } else {
      // Counted for the warnings below; these channels are not read at all.
      ++(channel.target_path == "weights" ? weights : unknown);
      continue;
    }
    if (channel.sampler < 0 ||
        static_cast<size_t>(channel.sampler) >= source.samplers.size()) {
      return InvalidInput(who + ": sampler " + std::to_string(channel.sampler) +
                          " does not exist (the animation has " +
                          std::to_string(source.samplers.size()) + ")");
    }
    const int node = channel.target_node;
    if (node < 0 || static_cast<size_t>(node) >= sceneIndex.size()) {
      return InvalidInput(who + ": target node " + std::to_string(node) +
                          " does not exist (the file has " +
                          std::to_string(sceneIndex.size()) + ")");
    }
    // A negative scene index marks a file node the scene does not hold.
    if (sceneIndex[node] < 0) {
      ++outside;
      continue;
    }
    // Example: a second rotation channel on node 3 fails, naming the channel that drove it first.
    const auto [previous, first] =
        driven.emplace(std::make_pair(node, part), fileIndex);
    if (!first) {
      return InvalidInput(
          who + ": the " + PartName(part) + " of node " + std::to_string(node) +
          " is already driven by channel " + std::to_string(previous->second));
    }
    // `fromMatrix` gets a node once, when its channel is first made, not once per part.
    const auto [slot, added] =
        channelOfNode.emplace(sceneIndex[node], animation.channels.size());
    if (added) {
      animation.channels.emplace_back();
      animation.channels.back().node = sceneIndex[node];
      if (!model.nodes[node].matrix.empty()) fromMatrix.push_back(node);
    }
    const Status read =
        ReadChannel(model, source.samplers[channel.sampler], channel.sampler,
                    part, who, &timesOf, &animation.channels[slot->second]);
    if (!read) return read.error();
  }

  // Compacting a run moves its last key to the run's end, so the duration still reaches the last
  // time read.
  for (const SourceChannel& channel : animation.channels) {
    for (const auto* keys : {&channel.positions, &channel.scales}) {
      if (!keys->empty()) {
        animation.durationSeconds =
            std::max(animation.durationSeconds, keys->back().time);
      }
    }
    if (!channel.rotations.empty()) {
      animation.durationSeconds =
          std::max(animation.durationSeconds, channel.rotations.back().time);
    }
  }
  // Warnings are only added once every channel has been read; a failing channel returns before any
  // of them.
  if (weights > 0) {
    warnings->push_back(label + ": " +
                        Count(weights, "morph-target weight channel is",
                              "morph-target weight channels are") +
                        " not exported");
  }
  if (unknown > 0) {
    warnings->push_back(label + ": " +
                        Count(unknown, "channel has", "channels have") +
                        " an unknown target path and " +
                        (unknown == 1 ? "is" : "are") + " ignored");
  }
  if (outside > 0) {
    warnings->push_back(
        label + ": " +
        Count(outside, "channel targets a node", "channels target nodes") +
        " outside the scene and " + (outside == 1 ? "is" : "are") + " ignored");
  }
  for (const int node : fromMatrix) {
    warnings->push_back(label + ": node " + std::to_string(node) +
                        " has a matrix and is animated: its matrix is taken "
                        "apart into translation, rotation and scale");
  }
  return animation;
}

}  // namespace kin::host
