#include "node_tree.h"

#include <cmath>
#include <stdexcept>

#include "tests/host/support/reference_bones.h"

namespace formats_reference {

std::vector<Bone> ChooseBones(const std::vector<Node>& nodes,
                              const std::vector<int>& joints,
                              std::vector<int>* boneNodes) {
  if (joints.empty()) throw std::runtime_error("the file has no skin joint");
  std::vector<int> parents;
  std::vector<char> plain;
  for (const Node& node : nodes) {
    parents.push_back(node.parent);
    plain.push_back(!node.mesh);
  }
  const kin::test::ReferenceBoneNodes chosen =
      kin::test::ChooseReferenceBones(parents, plain, joints, true);
  const std::vector<char>& bone = chosen.bone;
  const int ancestor = chosen.ancestor;
  std::vector<Bone> bones;
  boneNodes->clear();
  std::vector<int> boneOf(nodes.size(), -1);
  if (ancestor < 0) {
    bones.push_back({"root", -1});
    boneNodes->push_back(-1);
  }
  for (size_t n = 0; n < nodes.size(); ++n) {
    if (!bone[n]) continue;
    const int parent = nodes[n].parent;
    int parentBone = parent >= 0 ? boneOf[parent] : -1;
    if (parentBone < 0 && ancestor < 0) parentBone = 0;
    boneOf[n] = static_cast<int>(bones.size());
    bones.push_back({nodes[n].name, parentBone});
    boneNodes->push_back(static_cast<int>(n));
  }
  return bones;
}

std::vector<Affine> BoneTransforms(const std::vector<Node>& nodes,
                                   const std::vector<Affine>& local,
                                   const std::vector<int>& boneNodes) {
  std::vector<Affine> world(nodes.size());
  for (size_t n = 0; n < nodes.size(); ++n) {
    world[n] =
        nodes[n].parent < 0 ? local[n] : world[nodes[n].parent] * local[n];
  }
  std::vector<Affine> result;
  for (int node : boneNodes) {
    result.push_back(node < 0 ? Affine{} : world[node]);
  }
  return result;
}

namespace {

// The keys around `time`: (index before, index after, fraction).
template <typename T>
void Around(const Track<T>& track, double time, size_t* a, size_t* b,
            double* s) {
  if (time <= track.front().first) {
    *a = *b = 0;
    *s = 0;
    return;
  }
  if (time >= track.back().first) {
    *a = *b = track.size() - 1;
    *s = 0;
    return;
  }
  size_t k = 1;
  while (track[k].first < time) ++k;
  *a = k - 1;
  *b = k;
  const double span = track[k].first - track[k - 1].first;
  *s = span > 0 ? (time - track[k - 1].first) / span : 0;
}

}  // namespace

Vec3 Sample(const Track<Vec3>& track, double time, const Vec3& fallback) {
  if (track.empty()) return fallback;
  size_t a, b;
  double s;
  Around(track, time, &a, &b, &s);
  Vec3 v;
  for (int i = 0; i < 3; ++i) {
    v[i] = track[a].second[i] + s * (track[b].second[i] - track[a].second[i]);
  }
  return v;
}

Quat Sample(const Track<Quat>& track, double time, const Quat& fallback) {
  if (track.empty()) return fallback;
  size_t a, b;
  double s;
  Around(track, time, &a, &b, &s);
  return fbx_reference::Slerp(fbx_reference::Normalized(track[a].second),
                              fbx_reference::Normalized(track[b].second), s);
}

Vec3 ScaleOf(const Affine& a) {
  Vec3 s;
  for (int c = 0; c < 3; ++c) {
    s[c] = std::sqrt(a.m[0][c] * a.m[0][c] + a.m[1][c] * a.m[1][c] +
                     a.m[2][c] * a.m[2][c]);
  }
  return s;
}

Affine Compose(const Vec3& t, const Quat& r, const Vec3& s) {
  return fbx_reference::Translation(t) *
         fbx_reference::RotationMatrix(fbx_reference::Normalized(r)) *
         fbx_reference::Scaling(s);
}

}  // namespace formats_reference
