#include "fbx_reference.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "fbx_document.h"
#include "fbx_layers.h"
#include "fbx_transform.h"
#include "tests/host/support/reference_bones.h"

namespace fbx_reference {
namespace {

// The properties whose curves move a model.
const char* const kTransformProperties[] = {
    "Lcl Translation", "Lcl Rotation",  "Lcl Scaling",
    "RotationOffset",  "RotationPivot", "ScalingOffset",
    "ScalingPivot",    "PreRotation",   "PostRotation"};

bool Plain(const Model& model) { return model.kind == ModelKind::kPlain; }

}  // namespace

FbxReference FbxReference::FromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("fbx reference: cannot open " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return FromBytes(bytes.str(), path);
}

FbxReference FbxReference::FromBytes(const std::string& bytes,
                                     const std::string& what) {
  return FbxReference(ReadScene(ReadDocument(bytes, what), what));
}

FbxReference::FbxReference(Scene scene) : scene_(std::move(scene)) {
  for (const Stack& stack : scene_.stacks) {
    clips_.push_back({stack.name, stack.start, stack.stop});
  }
  ChooseBones();
}

void FbxReference::ChooseBones() {
  const std::vector<Model>& models = scene_.models;
  const int count = static_cast<int>(models.size());
  // The models in the scene's tree.
  std::vector<char> inTree(count, 0);
  std::vector<int> open = scene_.roots;
  while (!open.empty()) {
    const int m = open.back();
    open.pop_back();
    inTree[m] = 1;
    for (int c : models[m].children) open.push_back(c);
  }
  std::vector<int> starts;
  const bool skinned = std::any_of(models.begin(), models.end(),
                                   [](const Model& m) { return m.joint; });
  for (int m = 0; m < count; ++m) {
    if (!inTree[m]) continue;
    if (skinned) {
      if (models[m].joint) starts.push_back(m);
      continue;
    }
    if (models[m].kind == ModelKind::kCamera ||
        models[m].kind == ModelKind::kLight) {
      continue;
    }
    bool driven = false;
    for (const Stack& stack : scene_.stacks) {
      for (const char* property : kTransformProperties) {
        driven = driven || Animated(stack, m, property);
      }
    }
    if (driven) starts.push_back(m);
  }
  if (starts.empty()) {
    throw std::runtime_error(
        "fbx reference: no skeleton (no skin joint and no animated model)");
  }
  std::vector<int> parents;
  std::vector<char> plain;
  for (const Model& model : models) {
    parents.push_back(model.parent);
    plain.push_back(Plain(model));
  }
  const kin::test::ReferenceBoneNodes chosen =
      kin::test::ChooseReferenceBones(parents, plain, starts, skinned);
  const std::vector<char>& bone = chosen.bone;
  const int ancestor = chosen.ancestor;
  std::function<void(int, int)> add = [&](int m, int parent) {
    bones_.push_back({models[m].name, parent, m});
    const int self = static_cast<int>(bones_.size()) - 1;
    for (int c : models[m].children) {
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

int FbxReference::FrameCount(int clip, double fps) const {
  if (fps <= 0) fps = scene_.framesPerSecond;
  const Clip& c = clips_.at(clip);
  const double seconds = static_cast<double>(c.stop - c.start) /
                         static_cast<double>(kTicksPerSecond);
  const double last = std::floor(seconds * fps + 0.001);
  return last < 0 ? 1 : static_cast<int>(last) + 1;
}

std::vector<Record> FbxReference::Frame(int clip, int frame, double fps) const {
  if (fps <= 0) fps = scene_.framesPerSecond;
  const long double ticksPerFrame =
      static_cast<long double>(kTicksPerSecond) / fps;
  const long double ticks =
      static_cast<long double>(clips_.at(clip).start) + frame * ticksPerFrame;
  return Pose(clip, static_cast<double>(ticks),
              static_cast<double>(ticksPerFrame) * 0.001);
}

std::vector<Record> FbxReference::Pose(int clip, double ticks,
                                       double snap) const {
  const Stack& stack = scene_.stacks.at(clip);
  const int count = static_cast<int>(scene_.models.size());
  std::vector<Affine> world(count);
  std::vector<LocalParts> local(count);
  std::vector<int> open;
  for (int r : scene_.roots) open.push_back(r);
  while (!open.empty()) {
    const int m = open.back();
    open.pop_back();
    const Model& model = scene_.models[m];
    local[m] = LocalTransform(scene_, stack, m, ticks, snap);
    world[m] = model.parent >= 0
                   ? WorldTransform(InheritTypeOf(model), local[m],
                                    world[model.parent], local[model.parent])
                   : local[m].matrix;
    for (int c : model.children) open.push_back(c);
  }
  std::vector<Record> records(bones_.size());
  std::vector<Quat> rotation(bones_.size());
  std::vector<Vec3> position(bones_.size());
  for (size_t b = 0; b < bones_.size(); ++b) {
    const Affine m = bones_[b].model >= 0 ? world[bones_[b].model] : Affine();
    rotation[b] = RotationOf(m);
    position[b] = TranslationOf(m);
    const int parent = bones_[b].parent;
    Quat r = rotation[b];
    Vec3 p = position[b];
    if (parent >= 0) {
      const Quat inverse = Conjugate(rotation[parent]);
      p = Rotate(inverse,
                 {p[0] - position[parent][0], p[1] - position[parent][1],
                  p[2] - position[parent][2]});
      r = Normalized(inverse * r);
    }
    records[b] = {{p[0], p[1], p[2]}, {r.x, r.y, r.z, r.w}};
  }
  return records;
}

}  // namespace fbx_reference
