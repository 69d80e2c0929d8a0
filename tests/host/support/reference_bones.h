// kin's rule for which nodes are bones, written once for the tests' own
// reference readers (FBX, COLLADA, glTF and the other formats' node tree),
// with no code of the host's.
//
// The readers pick the nodes a skeleton starts from (every skin joint in a
// skinned file, else every animated node that is no camera or light); the
// bones are then those nodes and the nodes above them up to their lowest
// common ancestor, and in a skinned file every node below a bone that is
// plain (no mesh, camera or light) and not below a node that is not.
#ifndef KIN_TESTS_HOST_SUPPORT_REFERENCE_BONES_H_
#define KIN_TESTS_HOST_SUPPORT_REFERENCE_BONES_H_

#include <cstddef>
#include <vector>

namespace kin::test {

struct ReferenceBoneNodes {
  std::vector<char> bone;  // one flag per node
  // The lowest common ancestor of the starts, the root bone; -1 when they
  // have none (the readers then add a bone "root" above the file's roots).
  int ancestor = -1;
};

// The bones among nodes whose parents are `parents` (-1 at the top) and
// whose plain flags are `plain`, for the skeleton's `starts` (not empty).
inline ReferenceBoneNodes ChooseReferenceBones(const std::vector<int>& parents,
                                               const std::vector<char>& plain,
                                               const std::vector<int>& starts,
                                               bool skinned) {
  const auto pathOf = [&](int node) {
    std::vector<int> path;
    for (; node >= 0; node = parents[node]) path.insert(path.begin(), node);
    return path;
  };
  std::vector<int> common = pathOf(starts.at(0));
  for (const int start : starts) {
    const std::vector<int> path = pathOf(start);
    size_t shared = 0;
    while (shared < common.size() && shared < path.size() &&
           common[shared] == path[shared]) {
      ++shared;
    }
    common.resize(shared);
  }
  ReferenceBoneNodes chosen;
  chosen.ancestor = common.empty() ? -1 : common.back();
  chosen.bone.assign(parents.size(), 0);
  for (const int start : starts) {
    for (int node = start; node >= 0; node = parents[node]) {
      chosen.bone[node] = 1;
      if (node == chosen.ancestor) break;
    }
  }
  if (!skinned) return chosen;
  std::vector<std::vector<int>> children(parents.size());
  for (size_t node = 0; node < parents.size(); ++node) {
    if (parents[node] >= 0)
      children[parents[node]].push_back(static_cast<int>(node));
  }
  std::vector<int> open;
  for (size_t node = 0; node < parents.size(); ++node) {
    if (chosen.bone[node]) open.push_back(static_cast<int>(node));
  }
  while (!open.empty()) {
    const int node = open.back();
    open.pop_back();
    for (const int child : children[node]) {
      if (!chosen.bone[child] && plain[child]) {
        chosen.bone[child] = 1;
        open.push_back(child);
      }
    }
  }
  return chosen;
}

}  // namespace kin::test

#endif  // KIN_TESTS_HOST_SUPPORT_REFERENCE_BONES_H_
