// Chooses which nodes of an imported scene are the bones of the skeleton.
//
// One rule for every format, and one skeleton for every clip of a file:
//   - with a skin: every joint of every skin, their ancestors up to their
//     lowest common ancestor, and every descendant of a bone that is not a
//     mesh, camera or light node nor below one (so that joints that weight
//     nothing, such as the end joints of a rig, are bones too);
//   - without one: the nodes that any clip of the file drives, except
//     cameras and lights, and their ancestors up to their lowest common
//     ancestor. BVH end sites ("EndSite_" nodes) are never bones.
// The common ancestor is the root bone. When it would be a root the
// importer made rather than a node of the file, a root bone named "root"
// with the identity transform goes above the bones instead. Helper nodes
// that importers invent (names holding "$AssimpFbx$", and nodes marked
// `SourceNode::fromImporter`) are never bones: each
// is folded into the bone below it, whose local transform is then the
// product of the helpers' and its own, and a channel on a helper drives
// that bone. Bones come in pre-order, children in file order.
#ifndef KIN_HOST_POSE_SKELETON_LAYOUT_H_
#define KIN_HOST_POSE_SKELETON_LAYOUT_H_

#include <string>
#include <vector>

#include "base/result.h"
#include "host/source/source_scene.h"

namespace kin::host {

struct BoneSpec {
  std::string name;  // as exported; never empty
  int parent = -1;   // index into `SkeletonLayout::bones`; -1 for the root
  // The nodes whose local transforms make up this bone's, outermost first:
  // any folded helper nodes, then the bone's own node last. Empty for a
  // root bone that stands for no node (the identity).
  std::vector<int> chain;
};

struct SkeletonLayout {
  // In pre-order (a bone before its children, children in file order), the
  // order the module writes them in. bones[0] is the root.
  std::vector<BoneSpec> bones;
  // The nodes of the file above the root's chain, from the top down: model
  // space is that of the file's top-level nodes, so these are composed
  // into the root.
  std::vector<int> above;
};

// The deepest bone tree accepted, in levels below the root and the root
// itself. Real skeletons stay far below it.
constexpr int kMaxBoneDepth = 1024;

// True for node names that an importer made up for its own bookkeeping.
bool IsHelperNodeName(const std::string& name);

// The name of a root bone that stands for no node of the file.
inline constexpr const char* kAddedRootName = "root";

// Builds the layout of `scene`. Adds a warning to `warnings` for every bone
// with a made-up or empty name and for every name used twice. Fails
// (invalid input) saying why there is no skeleton: no skin and nothing
// driven, or a tree deeper than `kMaxBoneDepth`. Safe on any scene; nodes
// that break the parents-first order of `SourceNode` are an error.
Result<SkeletonLayout> BuildSkeletonLayout(const SourceScene& scene,
                                           std::vector<std::string>* warnings);

// A part of the skeleton to keep: one bone as the root with its subtree,
// and patterns (shell globs: `*`, `?`, `[...]`) of bones to drop with
// their subtrees.
struct BoneChoice {
  std::string root;  // empty: the layout's own root
  std::vector<std::string> exclude;
};

// Cuts `layout` (built from `scene`) down to `choice`: the bone named
// `choice.root` becomes the root (its record then in model space, the
// nodes above it composed into it) with its subtree, then every bone whose
// name matches an `exclude` pattern goes with its subtree. Fails (usage)
// when no bone or several bones have the root's name, or a pattern matches
// the root. Adds a warning for a pattern that matches no bone.
Result<SkeletonLayout> ChooseBones(const SourceScene& scene,
                                   const SkeletonLayout& layout,
                                   const BoneChoice& choice,
                                   std::vector<std::string>* warnings);

}  // namespace kin::host

#endif  // KIN_HOST_POSE_SKELETON_LAYOUT_H_
