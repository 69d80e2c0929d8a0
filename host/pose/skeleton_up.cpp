#include "host/pose/skeleton_up.h"

#include <vector>

#include "host/pose/pose_sampler.h"

namespace kin::host {

UpGuess InferSkeletonUp(const SourceScene& scene,
                        const SkeletonLayout& layout) {
  const SourceAnimation rest;
  const SourceAnimation& first =
      scene.animations.empty() ? rest : scene.animations.front();
  const PoseSampler sampler(scene, first, layout, Space::kModel);
  std::vector<BonePose> poses;
  sampler.Pose(0, &poses);
  std::vector<int> parents;
  std::vector<Vec3> positions;
  parents.reserve(poses.size());
  positions.reserve(poses.size());
  for (size_t i = 0; i < poses.size(); ++i) {
    parents.push_back(layout.bones[i].parent);
    positions.push_back(
        {poses[i].position[0], poses[i].position[1], poses[i].position[2]});
  }
  return InferUp(parents, positions);
}

}  // namespace kin::host
