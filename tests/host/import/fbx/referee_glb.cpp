/*
 * Reads the referee's .glb into a parent table and, per animation, every node's world transform at
 * every sample. ReadRefereeGlb builds names and parents from each node's children list and rejects
 * loops before any animation is read. Only then does ReadAnimation run, because its composing
 * recursion follows parents with nothing else to stop it. ReadAnimation lays each channel's baked
 * values over the nodes' rest translation, rotation and scale. It then composes each sample parent
 * first; all channels of one animation must share one set of sample times.
 */
#include "referee_glb.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "tests/support/temp_dir.h"
#include "tests/tools/gltf_file.h"

namespace fbx_referee {
namespace {

using fbx_reference::Affine;
using fbx_reference::Quat;
using fbx_reference::Vec3;

// A node's local translation, rotation and scale.
struct Local {
  Vec3 t{0, 0, 0};
  Quat r;
  Vec3 s{1, 1, 1};
};

// The local matrix is T * R * S, the order glTF uses: scale applies first, then rotation, then
// translation.
Affine Compose(const Local& l) {
  return fbx_reference::Translation(l.t) * fbx_reference::RotationMatrix(l.r) *
         fbx_reference::Scaling(l.s);
}

// Only the translation, rotation and scale form is read, so a node given as a matrix throws. A
// property that is absent or of the wrong length keeps Local's default.
Local Rest(const tinygltf::Node& node) {
  if (!node.matrix.empty()) {
    throw std::runtime_error("node '" + node.name +
                             "' has a matrix, not translation, rotation "
                             "and scale");
  }
  Local l;
  if (node.translation.size() == 3) {
    l.t = {node.translation[0], node.translation[1], node.translation[2]};
  }
  if (node.rotation.size() == 4) {
    l.r = {node.rotation[0], node.rotation[1], node.rotation[2],
           node.rotation[3]};
  }
  if (node.scale.size() == 3) {
    l.s = {node.scale[0], node.scale[1], node.scale[2]};
  }
  return l;
}

RefereeAnimation ReadAnimation(const tinygltf::Model& model,
                               const tinygltf::Animation& animation,
                               const RefereeScene& scene) {
  RefereeAnimation out;
  out.name = animation.name;
  const size_t nodes = model.nodes.size();
  // Every node's local values at every sample: rest values, then the
  // channels over them.
  std::vector<Local> rest(nodes);
  for (size_t n = 0; n < nodes; ++n) rest[n] = Rest(model.nodes[n]);
  std::vector<float> times;
  std::vector<std::vector<Local>> local;  // [sample][node]
  for (const tinygltf::AnimationChannel& channel : animation.channels) {
    const tinygltf::AnimationSampler& sampler =
        animation.samplers.at(channel.sampler);
    if (channel.target_path == "weights") continue;
    const std::vector<float> input =
        tool_test::AccessorFloats(model, sampler.input);
    // The first channel read (weights are skipped) fixes the sample times. Every sample starts as
    // a full copy of the rest values, so a node no channel drives keeps its rest transform at
    // every sample.
    if (local.empty()) {
      times = input;
      local.assign(times.size(), rest);
    }
    // Every later channel must match in count and in times within 1e-5, so one index k names one
    // instant for all nodes.
    if (input.size() != times.size()) {
      throw std::runtime_error("animation '" + animation.name +
                               "': channels with different sample counts");
    }
    for (size_t k = 0; k < times.size(); ++k) {
      if (std::fabs(input[k] - times[k]) > 1e-5f) {
        throw std::runtime_error("animation '" + animation.name +
                                 "': channels sampled at different times");
      }
    }
    const std::vector<float> v =
        tool_test::AccessorFloats(model, sampler.output);
    const int node = channel.target_node;
    // Outputs are read as packed 3- or 4-float tuples at index k; a target path other than these
    // three is left alone.
    for (size_t k = 0; k < times.size(); ++k) {
      Local& l = local[k].at(node);
      if (channel.target_path == "translation") {
        l.t = {v.at(3 * k), v.at(3 * k + 1), v.at(3 * k + 2)};
      } else if (channel.target_path == "rotation") {
        // Rotations are normalized before use, since stored quaternions may be off unit length by
        // float error.
        l.r = fbx_reference::Normalized(
            {v.at(4 * k), v.at(4 * k + 1), v.at(4 * k + 2), v.at(4 * k + 3)});
      } else if (channel.target_path == "scale") {
        l.s = {v.at(3 * k), v.at(3 * k + 1), v.at(3 * k + 2)};
      }
    }
  }
  // An animation with no channel other than weights gives zero samples and an empty world table.
  out.samples = local.size();
  for (const std::vector<Local>& sample : local) {
    std::vector<Affine> world(nodes);
    // Parents come before their children in no guaranteed order: compose
    // each node from the top down.
    std::vector<bool> done(nodes, false);
    // done is set only after the parent is composed, so ending relies on ReadRefereeGlb having
    // rejected loops. world[n] ends as the parent's world times its own local matrix; a top node
    // keeps just its local matrix.
    std::function<void(size_t)> compose = [&](size_t n) {
      if (done[n]) return;
      const int parent = scene.parent[n];
      world[n] = Compose(sample[n]);
      if (parent >= 0) {
        compose(static_cast<size_t>(parent));
        world[n] = world[static_cast<size_t>(parent)] * world[n];
      }
      done[n] = true;
    };
    for (size_t n = 0; n < nodes; ++n) compose(n);
    out.world.push_back(std::move(world));
  }
  return out;
}

}  // namespace

int RefereeScene::NodeNamed(const std::string& name) const {
  for (size_t n = 0; n < names.size(); ++n) {
    if (names[n] == name) return static_cast<int>(n);
  }
  return -1;
}

int RefereeScene::CountNamed(const std::string& name) const {
  return static_cast<int>(std::count(names.begin(), names.end(), name));
}

// The node itself counts, so Below(n, n) is true; a node of -1 lies below nothing.
bool RefereeScene::Below(int node, int ancestor) const {
  for (int n = node; n >= 0; n = parent[static_cast<size_t>(n)]) {
    if (n == ancestor) return true;
  }
  return false;
}

RefereeScene ReadRefereeGlb(const std::string& path) {
  const tool_test::GltfRead read =
      tool_test::ReadGltf(test_files::ReadAll(path), true);
  if (!read.ok) {
    throw std::runtime_error("cannot read " + path + ": " + read.error);
  }
  const tinygltf::Model& model = read.model;
  RefereeScene scene;
  // A node no one lists as a child keeps -1, and one listed by two parents ends with the later
  // one. A child index out of range throws from at().
  scene.parent.assign(model.nodes.size(), -1);
  for (size_t n = 0; n < model.nodes.size(); ++n) {
    scene.names.push_back(model.nodes[n].name);
    for (int child : model.nodes[n].children) {
      scene.parent.at(static_cast<size_t>(child)) = static_cast<int>(n);
    }
  }
  for (size_t n = 0; n < scene.parent.size(); ++n) {
    // A walk up a tree takes fewer steps than there are nodes, so more means a cycle. With nodes 0
    // and 1 each the other's child, the walk from 0 visits 1, 0, 1, and its third step exceeds 2.
    int steps = 0;
    for (int p = scene.parent[n]; p >= 0; p = scene.parent[p]) {
      if (++steps > static_cast<int>(scene.parent.size())) {
        throw std::runtime_error(path + ": the node tree has a loop");
      }
    }
  }
  for (const tinygltf::Animation& animation : model.animations) {
    scene.animations.push_back(ReadAnimation(model, animation, scene));
  }
  return scene;
}

}  // namespace fbx_referee
