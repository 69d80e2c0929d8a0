#include "collada_reference.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>

#include "tests/host/support/reference_bones.h"

namespace collada_reference {

ColladaReference ColladaReference::FromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("collada reference: cannot open " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return FromText(text.str(), path);
}

ColladaReference ColladaReference::FromText(const std::string& text,
                                            const std::string& what) {
  auto document = std::make_shared<const Document>(text, what);
  Scene scene = ReadScene(*document);
  Animations animations = ReadAnimations(*document, scene);
  return ColladaReference(std::move(document), std::move(scene),
                          std::move(animations));
}

ColladaReference::ColladaReference(std::shared_ptr<const Document> document,
                                   Scene scene, Animations animations)
    : document_(std::move(document)),
      scene_(std::move(scene)),
      animations_(std::move(animations)) {
  for (const ClipSpec& wanted : animations_.clips) {
    clips_.push_back({wanted.name, wanted.start, wanted.end});
  }
  for (const std::string& where : document_->SharedIds()) {
    notes_.push_back(where + ": an id another element has already");
  }
  notes_.insert(notes_.end(), scene_.notes.begin(), scene_.notes.end());
  notes_.insert(notes_.end(), animations_.notes.begin(),
                animations_.notes.end());
  ChooseBones();
}

int ColladaReference::NodeNamed(const std::string& name) const {
  for (size_t n = 0; n < scene_.nodes.size(); ++n) {
    if (scene_.nodes[n].name == name) return static_cast<int>(n);
  }
  return -1;
}

void ColladaReference::ChooseBones() {
  const std::vector<Node>& nodes = scene_.nodes;
  const int count = static_cast<int>(nodes.size());
  const bool skinned = !scene_.joints.empty();
  std::vector<int> starts;
  if (skinned) {
    starts = scene_.joints;
  } else {
    std::vector<char> driven(count, 0);
    for (const ClipSpec& clip : animations_.clips) {
      for (int c : clip.channels) {
        for (int n = 0; n < count; ++n) {
          if (nodes[n].element == animations_.channels[c].node) driven[n] = 1;
        }
      }
    }
    for (int n = 0; n < count; ++n) {
      if (driven[n] && nodes[n].kind != NodeKind::kCamera &&
          nodes[n].kind != NodeKind::kLight) {
        starts.push_back(n);
      }
    }
  }
  if (starts.empty()) {
    throw std::runtime_error(
        document_->What() +
        ": no skeleton (no skin joint and no animated node)");
  }
  std::vector<int> parents;
  std::vector<char> plain;
  for (const Node& node : nodes) {
    parents.push_back(node.parent);
    plain.push_back(node.kind == NodeKind::kPlain);
  }
  const kin::test::ReferenceBoneNodes chosen =
      kin::test::ChooseReferenceBones(parents, plain, starts, skinned);
  const std::vector<char>& bone = chosen.bone;
  const int ancestor = chosen.ancestor;
  std::function<void(int, int)> add = [&](int n, int parent) {
    bones_.push_back({nodes[n].name, parent, n});
    const int self = static_cast<int>(bones_.size()) - 1;
    for (int c : nodes[n].children) {
      if (bone[c]) add(c, self);
    }
  };
  if (ancestor >= 0) {
    add(ancestor, -1);
  } else {
    bones_.push_back({"root", -1, -1});
    for (int r : scene_.roots) {
      if (bone[r]) add(r, 0);
    }
  }
}

int ColladaReference::FrameCount(int clip, double fps) const {
  const Clip& c = clips_.at(clip);
  const double last = std::floor((c.end - c.start) * fps + 0.001);
  return last < 0 ? 1 : static_cast<int>(last) + 1;
}

std::vector<Record> ColladaReference::Frame(int clip, int frame,
                                            double fps) const {
  return Pose(clip, clips_.at(clip).start + frame / fps, 0.001 / fps);
}

std::vector<Affine> ColladaReference::NodeTransforms(int clip, double seconds,
                                                     double snap) const {
  // Each node element's transform numbers at `seconds`: its own, with the
  // clip's channels' values in place of those they drive.
  std::map<const Element*, std::vector<TransformStep>> animated;
  for (int c : animations_.clips.at(clip).channels) {
    const Channel& channel = animations_.channels[c];
    auto found = animated.find(channel.node);
    if (found == animated.end()) {
      for (const Node& node : scene_.nodes) {
        if (node.element == channel.node) {
          found = animated.emplace(channel.node, node.transforms).first;
          break;
        }
      }
    }
    const std::vector<double> values = channel.curve.Evaluate(seconds, snap);
    std::vector<double>& numbers = found->second[channel.step].values;
    for (size_t i = 0; i < values.size(); ++i) {
      numbers[channel.components[i]] = values[i];
    }
  }
  std::vector<Affine> world(scene_.nodes.size());
  for (size_t n = 0; n < scene_.nodes.size(); ++n) {
    const Node& node = scene_.nodes[n];
    const auto steps = animated.find(node.element);
    const Affine local =
        Compose(steps == animated.end() ? node.transforms : steps->second);
    world[n] = node.parent >= 0 ? world[node.parent] * local : local;
  }
  return world;
}

std::vector<Record> ColladaReference::Pose(int clip, double seconds,
                                           double snap) const {
  const std::vector<Affine> world = NodeTransforms(clip, seconds, snap);
  std::vector<Record> records(bones_.size());
  std::vector<Quat> rotation(bones_.size());
  std::vector<Vec3> position(bones_.size());
  for (size_t b = 0; b < bones_.size(); ++b) {
    const Affine m = bones_[b].node >= 0 ? world[bones_[b].node] : Affine();
    rotation[b] = fbx_reference::RotationOf(m);
    position[b] = fbx_reference::TranslationOf(m);
    const int parent = bones_[b].parent;
    Quat r = rotation[b];
    Vec3 p = position[b];
    if (parent >= 0) {
      const Quat inverse = fbx_reference::Conjugate(rotation[parent]);
      p = fbx_reference::Rotate(
          inverse, {p[0] - position[parent][0], p[1] - position[parent][1],
                    p[2] - position[parent][2]});
      r = fbx_reference::Normalized(inverse * r);
    }
    records[b] = {{p[0], p[1], p[2]}, {r.x, r.y, r.z, r.w}};
  }
  return records;
}

}  // namespace collada_reference
