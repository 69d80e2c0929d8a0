#include "host/pose/skeleton_layout.h"

#include <fnmatch.h>

#include <algorithm>
#include <map>

#include "base/nearest_word.h"

namespace kin::host {
namespace {

// Nodes an importer made for its own bookkeeping.
bool IsHelper(const SourceNode& node) {
  return node.fromImporter || IsHelperNodeName(node.name);
}

bool IsEndSite(const std::string& name) {
  return name.rfind("EndSite_", 0) == 0;
}

// Nodes that carry something other than a transform: never grown into.
bool IsObject(const SourceNode& node) { return node.kind != NodeKind::kPlain; }

// The nodes the skeleton is grown from: every skin's joints if there is a
// skin, else every node that any clip keys.
std::vector<int> DrivenNodes(const SourceScene& scene) {
  std::vector<int> starts;
  const int count = static_cast<int>(scene.nodes.size());
  // A channel on a helper node drives the node the helper belongs to: the
  // first node below it that is no helper.
  std::vector<int> ownerOf(count, -1);
  for (int i = 1; i < count; ++i) {
    if (IsHelper(scene.nodes[i])) continue;
    for (int at = scene.nodes[i].parent;
         at > 0 && IsHelper(scene.nodes[at]) && ownerOf[at] < 0;
         at = scene.nodes[at].parent) {
      ownerOf[at] = i;
    }
  }
  auto add = [&](int node) {
    if (node < 0 || node >= count) return;
    if (ownerOf[node] >= 0) node = ownerOf[node];
    if (node == 0 && scene.rootFromImporter) return;
    const SourceNode& source = scene.nodes[node];
    if (IsHelper(source) || IsEndSite(source.name)) return;
    starts.push_back(node);
  };
  if (!scene.skinJoints.empty()) {
    for (int node : scene.skinJoints) add(node);
  } else {
    for (const SourceAnimation& animation : scene.animations) {
      for (const SourceChannel& channel : animation.channels) {
        if (channel.node < 0 || channel.node >= count) continue;
        const int owner =
            ownerOf[channel.node] >= 0 ? ownerOf[channel.node] : channel.node;
        const NodeKind kind = scene.nodes[owner].kind;
        if (kind == NodeKind::kCamera || kind == NodeKind::kLight) continue;
        if (!channel.positions.empty() || !channel.rotations.empty() ||
            !channel.scales.empty() || !channel.curves.empty() ||
            channel.rows != nullptr) {
          add(channel.node);
        }
      }
    }
  }
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  return starts;
}

// The lowest common ancestor of `starts`: the deepest node whose subtree
// holds all of them. Linear in the number of nodes, whatever the depth.
int CommonAncestor(const std::vector<SourceNode>& nodes,
                   const std::vector<int>& starts) {
  const int count = static_cast<int>(nodes.size());
  std::vector<int> below(count, 0);
  for (int start : starts) ++below[start];
  for (int i = count - 1; i > 0; --i) below[nodes[i].parent] += below[i];
  std::vector<int> depth(count, 0);
  int best = 0;
  for (int i = 1; i < count; ++i) {
    depth[i] = depth[nodes[i].parent] + 1;
    if (below[i] == static_cast<int>(starts.size()) && depth[i] > depth[best]) {
      best = i;
    }
  }
  return best;
}

// Reorders `bones` (parents before children) into pre-order, keeping
// siblings in their given order, and renumbers the parent links.
void PutInPreOrder(std::vector<BoneSpec>* bones) {
  const int count = static_cast<int>(bones->size());
  std::vector<std::vector<int>> children(count);
  for (int i = 1; i < count; ++i) children[(*bones)[i].parent].push_back(i);
  std::vector<int> order;
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const int bone = stack.back();
    stack.pop_back();
    order.push_back(bone);
    for (auto it = children[bone].rbegin(); it != children[bone].rend(); ++it) {
      stack.push_back(*it);
    }
  }
  std::vector<int> newIndex(count);
  for (int i = 0; i < count; ++i) newIndex[order[i]] = i;
  std::vector<BoneSpec> sorted;
  sorted.reserve(count);
  for (int old : order) {
    BoneSpec bone = std::move((*bones)[old]);
    if (bone.parent >= 0) bone.parent = newIndex[bone.parent];
    sorted.push_back(std::move(bone));
  }
  *bones = std::move(sorted);
}

// Fails (invalid input) when a node does not come after its parent, or
// one other than the first has none.
Status CheckNodeOrder(const std::vector<SourceNode>& nodes) {
  const int count = static_cast<int>(nodes.size());
  for (int i = 0; i < count; ++i) {
    const int parent = nodes[i].parent;
    if ((i == 0) != (parent < 0) || parent >= i) {
      return InvalidInput("node " + std::to_string(i) + " ('" + nodes[i].name +
                          "') breaks the parents-first node order");
    }
  }
  return {};
}

// The root: the joints' lowest common ancestor, above any helper; -1 when
// only helpers are above them.
int SkeletonRoot(const std::vector<SourceNode>& nodes,
                 const std::vector<int>& starts) {
  int root = CommonAncestor(nodes, starts);
  while (root >= 0 && IsHelper(nodes[root])) {
    root = nodes[root].parent;
  }
  return root;
}

// With a skin, marks in `inSkeleton` every descendant of a bone that is no
// object nor below one; helpers pass the growth on to the nodes below them.
void GrowIntoSkin(const std::vector<SourceNode>& nodes,
                  std::vector<char>* inSkeleton) {
  const int count = static_cast<int>(nodes.size());
  std::vector<char> open(count, 0);  // a helper below a bone
  for (int node = 1; node < count; ++node) {
    const int parent = nodes[node].parent;
    if ((*inSkeleton)[node] || !((*inSkeleton)[parent] || open[parent]) ||
        IsObject(nodes[node])) {
      continue;
    }
    if (IsHelper(nodes[node])) {
      open[node] = 1;
    } else {
      (*inSkeleton)[node] = 1;
    }
  }
}

// The nodes of the skeleton, marked: the starts and every node between
// them and `root` (not the root when `addedRoot`), and with a skin those
// it grows into.
std::vector<char> MarkSkeleton(const SourceScene& scene,
                               const std::vector<int>& starts, int root,
                               bool addedRoot) {
  const std::vector<SourceNode>& nodes = scene.nodes;
  std::vector<char> inSkeleton(nodes.size(), 0);
  if (!addedRoot) inSkeleton[root] = 1;
  for (int start : starts) {
    for (int at = start; at >= 0 && !inSkeleton[at]; at = nodes[at].parent) {
      if (addedRoot && at == 0 && scene.rootFromImporter) break;
      inSkeleton[at] = 1;
    }
  }
  if (!scene.skinJoints.empty()) GrowIntoSkin(nodes, &inSkeleton);
  return inSkeleton;
}

// The bones of the nodes `inSkeleton` marks, in node order (parents
// first), after a bone of their own for the added root when `addedRoot`;
// helpers fold into the bone below them.
std::vector<BoneSpec> MakeBones(const SourceScene& scene,
                                const std::vector<char>& inSkeleton, int root,
                                bool addedRoot) {
  const std::vector<SourceNode>& nodes = scene.nodes;
  const int count = static_cast<int>(nodes.size());
  std::vector<BoneSpec> bones;
  std::vector<int> boneOfNode(count, -1);
  if (addedRoot) {
    BoneSpec bone;
    bone.name = kAddedRootName;
    bones.push_back(std::move(bone));
  }
  for (int node = 0; node < count; ++node) {
    if (!inSkeleton[node] || IsHelper(nodes[node])) continue;
    BoneSpec bone;
    bone.name = nodes[node].name;
    int at = nodes[node].parent;
    while (at >= 0 && IsHelper(nodes[at]) &&
           !(at == 0 && scene.rootFromImporter)) {
      bone.chain.insert(bone.chain.begin(), at);
      at = nodes[at].parent;
    }
    bone.chain.push_back(node);
    if (node != root) {
      // The nearest bone above: every node on the path up to the root is in
      // the skeleton, or the added root stands above it.
      bone.parent = at >= 0 && boneOfNode[at] >= 0 ? boneOfNode[at]
                    : addedRoot                    ? 0
                                                   : -1;
      if (bone.parent < 0) continue;
    }
    boneOfNode[node] = static_cast<int>(bones.size());
    bones.push_back(std::move(bone));
  }
  return bones;
}

// The nodes above the root bone's first node, outermost first, up to the
// root the importer made (left out).
std::vector<int> NodesAbove(const SourceScene& scene, const BoneSpec& root) {
  std::vector<int> above;
  const std::vector<SourceNode>& nodes = scene.nodes;
  for (int at = nodes[root.chain.front()].parent; at >= 0;
       at = nodes[at].parent) {
    if (at == 0 && scene.rootFromImporter) break;
    above.push_back(at);
  }
  std::reverse(above.begin(), above.end());
  return above;
}

// No real skeleton comes near this depth: a deeper tree is a malformed or
// hostile file, refused here (invalid input) rather than handed to every
// program that reads the output.
Status CheckBoneDepth(const std::vector<BoneSpec>& bones) {
  std::vector<int> depth(bones.size(), 0);
  for (size_t i = 1; i < bones.size(); ++i) {
    depth[i] = depth[bones[i].parent] + 1;
    if (depth[i] >= kMaxBoneDepth) {
      return InvalidInput("the bone tree is more than " +
                          std::to_string(kMaxBoneDepth) + " levels deep");
    }
  }
  return {};
}

// Names the bones without one, and warns of them, of made-up names, then
// of names several bones share.
void NameBones(const std::vector<SourceNode>& nodes,
               std::vector<BoneSpec>* bones,
               std::vector<std::string>* warnings) {
  std::map<std::string, int> uses;
  for (size_t i = 0; i < bones->size(); ++i) {
    BoneSpec& bone = (*bones)[i];
    const bool generated =
        !bone.chain.empty() && nodes[bone.chain.back()].generatedName;
    if (bone.name.empty()) {
      bone.name = "bone" + std::to_string(i);
      warnings->push_back("bone " + std::to_string(i) +
                          " has no name; exported as '" + bone.name + "'");
    } else if (generated) {
      warnings->push_back("bone " + std::to_string(i) +
                          " has no name in the file; exported as '" +
                          bone.name + "'");
    }
    ++uses[bone.name];
  }
  for (const auto& [name, times] : uses) {
    if (times > 1) {
      warnings->push_back("bone name '" + name + "' is used by " +
                          std::to_string(times) + " bones");
    }
  }
}

}  // namespace

bool IsHelperNodeName(const std::string& name) {
  return name.find("$AssimpFbx$") != std::string::npos;
}

Result<SkeletonLayout> BuildSkeletonLayout(const SourceScene& scene,
                                           std::vector<std::string>* warnings) {
  const Status ordered = CheckNodeOrder(scene.nodes);
  if (!ordered) return ordered.error();

  const std::vector<int> starts = DrivenNodes(scene);
  if (starts.empty()) {
    return InvalidInput(scene.skinJoints.empty()
                            ? "no skeleton: the file has no skin, and no "
                              "clip keys a node"
                            : "no skeleton: the skin binds no usable node");
  }

  // A root the importer made is no node of the file: a bone of its own
  // stands for it instead.
  const int root = SkeletonRoot(scene.nodes, starts);
  const bool addedRoot = root < 0 || (root == 0 && scene.rootFromImporter);

  SkeletonLayout layout;
  layout.bones = MakeBones(scene, MarkSkeleton(scene, starts, root, addedRoot),
                           root, addedRoot);
  PutInPreOrder(&layout.bones);
  if (!addedRoot) layout.above = NodesAbove(scene, layout.bones[0]);

  const Status deep = CheckBoneDepth(layout.bones);
  if (!deep) return deep.error();
  NameBones(scene.nodes, &layout.bones, warnings);
  return layout;
}

namespace {

// The layout of the bones `keep` marks, renumbered in order. The kept
// bones must hold their parents, but for the new root.
SkeletonLayout Keep(const SourceScene& scene, const SkeletonLayout& layout,
                    const std::vector<char>& keep) {
  SkeletonLayout kept;
  std::vector<int> index(layout.bones.size(), -1);
  for (size_t i = 0; i < layout.bones.size(); ++i) {
    if (!keep[i]) continue;
    BoneSpec bone = layout.bones[i];
    bone.parent = bone.parent >= 0 ? index[bone.parent] : -1;
    index[i] = static_cast<int>(kept.bones.size());
    kept.bones.push_back(std::move(bone));
  }
  // The nodes above the new root: those of the old root's, the old root's
  // chain and every chain down to the new root's parent.
  const BoneSpec& root = kept.bones.front();
  if (root.chain.empty()) {
    kept.above = layout.above;
    return kept;
  }
  for (int at = scene.nodes[root.chain.front()].parent; at >= 0;
       at = scene.nodes[at].parent) {
    if (at == 0 && scene.rootFromImporter) break;
    kept.above.push_back(at);
  }
  std::reverse(kept.above.begin(), kept.above.end());
  return kept;
}

// What follows "no bone is named 'hip'": "; did you mean 'Hips'? The
// skeleton has 3 bones: 'Hips', 'Spine', 'Head'", naming the first ten,
// and the nearest name only when `name` is no glob.
std::string OtherBones(const SkeletonLayout& layout, const std::string& name) {
  std::vector<std::string> names;
  for (const BoneSpec& bone : layout.bones) names.push_back(bone.name);
  const bool glob = name.find_first_of("*?[") != std::string::npos;
  const std::string nearest = glob ? "" : NearestWord(name, names);
  std::string text =
      (nearest.empty() ? std::string("; the")
                       : "; did you mean '" + nearest + "'? The") +
      " skeleton has " + std::to_string(names.size()) +
      (names.size() == 1 ? " bone: " : " bones: ");
  for (size_t i = 0; i < names.size() && i < 10; ++i) {
    text += (i > 0 ? ", '" : "'") + names[i] + "'";
  }
  if (names.size() > 10) text += ", ...";
  return text;
}

}  // namespace

Result<SkeletonLayout> ChooseBones(const SourceScene& scene,
                                   const SkeletonLayout& layout,
                                   const BoneChoice& choice,
                                   std::vector<std::string>* warnings) {
  const size_t count = layout.bones.size();
  std::vector<char> keep(count, 1);
  size_t root = 0;
  if (!choice.root.empty()) {
    std::vector<size_t> named, alike;
    for (size_t i = 0; i < count; ++i) {
      if (layout.bones[i].name == choice.root) named.push_back(i);
      if (EqualIgnoringCase(layout.bones[i].name, choice.root)) {
        alike.push_back(i);
      }
    }
    if (named.empty() && alike.size() == 1) {
      named = alike;
      warnings->push_back("--root '" + choice.root + "' taken as '" +
                          layout.bones[alike.front()].name +
                          "', which differs in case alone");
    }
    if (named.size() > 1) {
      return UsageError("--root: " + std::to_string(named.size()) +
                        " bones are named '" + choice.root +
                        "'; name one that is unique");
    }
    if (named.empty()) {
      return UsageError("--root: no bone is named '" + choice.root + "'" +
                        OtherBones(layout, choice.root));
    }
    root = named.front();
    // Pre-order: the subtree is the run of bones after the root whose
    // parents lie in it.
    std::vector<char> inside(count, 0);
    inside[root] = 1;
    for (size_t i = root + 1; i < count; ++i) {
      inside[i] = layout.bones[i].parent >= 0 &&
                  inside[static_cast<size_t>(layout.bones[i].parent)];
    }
    keep = inside;
  }
  for (const std::string& pattern : choice.exclude) {
    bool matched = false;
    for (size_t i = 0; i < count; ++i) {
      if (!keep[i] ||
          fnmatch(pattern.c_str(), layout.bones[i].name.c_str(), 0) != 0) {
        continue;
      }
      if (i == root) {
        return UsageError("--exclude: '" + pattern +
                          "' matches the root bone '" + layout.bones[i].name +
                          "'; use --root to keep a part of the skeleton");
      }
      matched = true;
      keep[i] = 0;
    }
    if (!matched) {
      // Names as written first; failing that, without regard to case.
      for (size_t i = 0; i < count; ++i) {
        if (!keep[i] || fnmatch(pattern.c_str(), layout.bones[i].name.c_str(),
                                FNM_CASEFOLD) != 0) {
          continue;
        }
        if (i == root) {
          return UsageError("--exclude: '" + pattern +
                            "' matches the root bone '" + layout.bones[i].name +
                            "' (without regard to case); use --root to keep "
                            "a part of the skeleton");
        }
        matched = true;
        keep[i] = 0;
      }
      warnings->push_back(
          matched ? "--exclude '" + pattern +
                        "' matches no bone as written; taken without regard "
                        "to case"
                  : "--exclude '" + pattern + "' matches no bone" +
                        OtherBones(layout, pattern));
    }
  }
  // A bone goes with its parent.
  for (size_t i = 0; i < count; ++i) {
    const int parent = layout.bones[i].parent;
    if (parent >= 0 && i != root && !keep[static_cast<size_t>(parent)]) {
      keep[i] = 0;
    }
  }
  return Keep(scene, layout, keep);
}

}  // namespace kin::host
