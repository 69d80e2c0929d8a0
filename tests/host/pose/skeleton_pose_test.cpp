// Choosing the bones of a scene and posing them: BVH-like rigs, skinned
// rigs under an armature with unweighted end joints, a root the importer
// made, helper-node folding, naming warnings, records under scale and
// mirroring, parent and model space, and no sign flips between frames.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "host/pose/pose_sampler.h"
#include "host/pose/skeleton_layout.h"
#include "test_support.h"

namespace kin::host {
namespace {

using testing::AddNode;
using testing::AxisAngle;

std::vector<std::string> Names(const SkeletonLayout& layout) {
  std::vector<std::string> names;
  for (const BoneSpec& bone : layout.bones) names.push_back(bone.name);
  return names;
}
std::vector<int> Parents(const SkeletonLayout& layout) {
  std::vector<int> parents;
  for (const BoneSpec& bone : layout.bones) parents.push_back(bone.parent);
  return parents;
}

SkeletonLayout Build(const SourceScene& scene,
                     std::vector<std::string>* warnings = nullptr) {
  std::vector<std::string> ignored;
  Result<SkeletonLayout> layout =
      BuildSkeletonLayout(scene, warnings ? warnings : &ignored);
  EXPECT_TRUE(layout.ok()) << layout.error().message;
  return layout ? std::move(layout).value() : SkeletonLayout{};
}

TEST(SkeletonLayout, AnimatedNodesInFileOrderWithoutEndSites) {
  const SkeletonLayout layout = Build(testing::WalkScene());
  EXPECT_EQ((std::vector<std::string>{"Hips", "Spine", "Head", "Leg"}),
            Names(layout));
  EXPECT_EQ((std::vector<int>{-1, 0, 1, 0}), Parents(layout));
  EXPECT_TRUE(layout.above.empty());
}

// Scene > Armature > {Root > {A > A_end, B > Camera > Tip}, Mesh}, skin on
// A and B, with the animation also keying Armature: the skin decides, the
// joints' lowest common ancestor (Root, not a joint itself) becomes the root
// bone, and the unweighted A_end is a bone while the camera and what hangs
// below it are not.
SourceScene SkinnedScene() {
  SourceScene scene;
  const int top = AddNode(&scene, "Scene", -1);
  const int armature = AddNode(&scene, "Armature", top, {5, 0, 0});
  const int root = AddNode(&scene, "Root", armature);
  const int a = AddNode(&scene, "A", root, {1, 0, 0});
  AddNode(&scene, "A_end", a, {0, 1, 0});
  const int b = AddNode(&scene, "B", root, {-1, 0, 0});
  const int camera = AddNode(&scene, "Camera", b);
  scene.nodes[camera].kind = NodeKind::kCamera;
  AddNode(&scene, "Tip", camera);
  const int mesh = AddNode(&scene, "Mesh", armature);
  scene.nodes[mesh].kind = NodeKind::kMesh;
  scene.skinJoints = {b, a};
  SourceAnimation animation;
  animation.name = "pose";
  SourceChannel channel;
  channel.node = armature;
  channel.positions = {{0, {5, 0, 0}}};
  animation.channels.push_back(channel);
  channel.node = a;
  animation.channels.push_back(channel);
  scene.animations.push_back(animation);
  return scene;
}

TEST(SkeletonLayout, SkinJointsUpToTheirCommonAncestorAndDownToTheEnds) {
  const SkeletonLayout layout = Build(SkinnedScene());
  EXPECT_EQ((std::vector<std::string>{"Root", "A", "A_end", "B"}),
            Names(layout));
  EXPECT_EQ((std::vector<int>{-1, 0, 1, 0}), Parents(layout));
  EXPECT_EQ((std::vector<int>{0, 1}), layout.above);  // Scene, Armature
}

TEST(SkeletonLayout, ARootTheImporterMadeIsNoBone) {
  // Two top-level chains under the importer's own root: a bone "root" with
  // the identity stands above them, and the importer's root is no part of
  // model space.
  SourceScene scene;
  const int top = AddNode(&scene, "ImporterRoot", -1, {0, 0, 7});
  scene.rootFromImporter = true;
  const int left = AddNode(&scene, "Left", top, {1, 0, 0});
  const int right = AddNode(&scene, "Right", top, {-1, 0, 0});
  SourceAnimation walk;
  walk.channels.push_back(testing::MovingChannel(left, {}, {1, 0, 0}, 1));
  SourceAnimation wave;  // another clip drives the other chain
  wave.channels.push_back(testing::MovingChannel(right, {}, {1, 0, 0}, 1));
  scene.animations = {walk, wave};
  const SkeletonLayout layout = Build(scene);
  EXPECT_EQ((std::vector<std::string>{"root", "Left", "Right"}), Names(layout));
  EXPECT_TRUE(layout.bones[0].chain.empty());
  EXPECT_TRUE(layout.above.empty());
  // Every clip gets the same skeleton; the second clip's Left rests where
  // the file puts it, below the identity root, without the importer's
  // (0, 0, 7).
  PoseSampler sampler(scene, scene.animations[1], layout, Space::kParent);
  std::vector<BonePose> poses;
  sampler.Pose(1, &poses);
  ASSERT_EQ(3u, poses.size());
  EXPECT_EQ(0, poses[0].position[2]);
  EXPECT_EQ(1, poses[0].rotation[3]);
  EXPECT_EQ(1, poses[1].position[0]);
  EXPECT_EQ(0, poses[1].position[2]);
  EXPECT_EQ(1, poses[2].position[0]);  // keyed to (1, 0, 0) at 1 s
}

TEST(SkeletonLayout, WithoutASkinCamerasAndLightsAreNoBones) {
  SourceScene scene = testing::WalkScene();
  const int light = AddNode(&scene, "Sun", 0);
  scene.nodes[light].kind = NodeKind::kLight;
  scene.animations[0].channels.push_back(
      testing::MovingChannel(light, {}, {1, 1, 1}, 1));
  EXPECT_EQ((std::vector<std::string>{"Hips", "Spine", "Head", "Leg"}),
            Names(Build(scene)));
}

TEST(SkeletonLayout, JointsOnOneChainIncludeTheNodesBetween) {
  SourceScene scene;
  const int top = AddNode(&scene, "Top", -1);
  const int j1 = AddNode(&scene, "J1", top);
  const int mid = AddNode(&scene, "Mid", j1);
  const int j2 = AddNode(&scene, "J2", mid);
  scene.skinJoints = {j2, j1};
  scene.animations.push_back({});
  const SkeletonLayout layout = Build(scene);
  EXPECT_EQ((std::vector<std::string>{"J1", "Mid", "J2"}), Names(layout));
}

TEST(SkeletonLayout, HelperNodesFoldIntoTheBoneBelow) {
  SourceScene scene;
  const int top = AddNode(&scene, "RootNode", -1);
  const int helper =
      AddNode(&scene, "Hip_$AssimpFbx$_Translation", top, {0, 2, 0});
  const int hip = AddNode(&scene, "Hip", helper, {}, AxisAngle(0, 0, 1, 90));
  const int pivot = AddNode(&scene, "Knee_$AssimpFbx$_PreRotation", hip, {},
                            AxisAngle(1, 0, 0, 90));
  const int knee = AddNode(&scene, "Knee", pivot, {0, 1, 0});
  scene.skinJoints = {hip, knee, pivot};
  scene.animations.push_back({});
  const SkeletonLayout layout = Build(scene);
  ASSERT_EQ((std::vector<std::string>{"Hip", "Knee"}), Names(layout));
  EXPECT_EQ((std::vector<int>{helper, hip}), layout.bones[0].chain);
  EXPECT_EQ((std::vector<int>{pivot, knee}), layout.bones[1].chain);
  EXPECT_EQ((std::vector<int>{top}), layout.above);

  // The folded transform: Hip sits at the helper's (0, 2, 0) with its own
  // rotation; Knee takes the pivot's rotation and its own offset, which the
  // pivot turns from (0, 1, 0) into (0, 0, 1).
  PoseSampler sampler(scene, scene.animations[0], layout, Space::kParent);
  std::vector<BonePose> poses;
  sampler.Pose(0, &poses);
  EXPECT_NEAR(2, poses[0].position[1], 1e-6);
  EXPECT_NEAR(0.70710678, poses[0].rotation[2], 1e-6);
  EXPECT_NEAR(0.70710678, poses[0].rotation[3], 1e-6);
  EXPECT_NEAR(0, poses[1].position[1], 1e-6);
  EXPECT_NEAR(1, poses[1].position[2], 1e-6);
  EXPECT_NEAR(0.70710678, poses[1].rotation[0], 1e-6);
}

TEST(SkeletonLayout, NodesTheImporterMadeAreNoBonesButTheirTransformsHold) {
  // An importer's root (node 0) holding a group of its own that carries a
  // turn, then the file's joints: the group is no bone, and its turn goes
  // into the root bone's record; the root is left out of model space.
  SourceScene scene;
  AddNode(&scene, "<Root>", -1, {9, 9, 9});
  scene.rootFromImporter = true;
  const int group =
      AddNode(&scene, "<Hierarchy>", 0, {0, 2, 0}, AxisAngle(1, 0, 0, 90));
  scene.nodes[group].fromImporter = true;
  const int hip = AddNode(&scene, "Hip", group, {0, 1, 0});
  const int knee = AddNode(&scene, "Knee", hip, {0, 0, 3});
  scene.animations.push_back({});
  scene.animations[0].channels.push_back(
      testing::MovingChannel(knee, {0, 0, 3}, {0, 0, 3}, 1));
  scene.animations[0].channels.push_back(
      testing::MovingChannel(hip, {0, 1, 0}, {0, 1, 0}, 1));
  const SkeletonLayout layout = Build(scene);
  ASSERT_EQ((std::vector<std::string>{"Hip", "Knee"}), Names(layout));
  EXPECT_EQ((std::vector<int>{group, hip}), layout.bones[0].chain);
  EXPECT_TRUE(layout.above.empty());

  // Hip: the group's (0, 2, 0) plus its own (0, 1, 0) turned by the group's
  // quarter turn about X into (0, 0, 1).
  PoseSampler sampler(scene, scene.animations[0], layout, Space::kParent);
  std::vector<BonePose> poses;
  sampler.Pose(0, &poses);
  EXPECT_NEAR(0, poses[0].position[0], 1e-6);
  EXPECT_NEAR(2, poses[0].position[1], 1e-6);
  EXPECT_NEAR(1, poses[0].position[2], 1e-6);
  EXPECT_NEAR(0.70710678, poses[0].rotation[0], 1e-6);
  EXPECT_NEAR(3, poses[1].position[2], 1e-6);
}

TEST(ChooseBones, ARootWithItsSubtreeAndExcludedBranches) {
  const SourceScene scene = SkinnedScene();
  const SkeletonLayout layout = Build(scene);  // Root, A, A_end, B
  std::vector<std::string> warnings;
  const Result<SkeletonLayout> sub =
      ChooseBones(scene, layout, BoneChoice{"A", {}}, &warnings);
  ASSERT_TRUE(sub.ok()) << sub.error().message;
  EXPECT_EQ((std::vector<std::string>{"A", "A_end"}), Names(sub.value()));
  EXPECT_EQ((std::vector<int>{-1, 0}), Parents(sub.value()));
  EXPECT_EQ((std::vector<int>{0, 1, 2}), sub.value().above);  // to Root
  // A's record is its model-space pose: Armature (5, 0, 0) + its key.
  PoseSampler sampler(scene, scene.animations[0], sub.value(), Space::kParent);
  std::vector<BonePose> poses;
  sampler.Pose(0, &poses);
  EXPECT_NEAR(10, poses[0].position[0], 1e-6);
  EXPECT_NEAR(1, poses[1].position[1], 1e-6);  // A_end still 1 up A

  const Result<SkeletonLayout> pruned =
      ChooseBones(scene, layout, BoneChoice{"", {"A*", "Nothing*"}}, &warnings);
  ASSERT_TRUE(pruned.ok()) << pruned.error().message;
  EXPECT_EQ((std::vector<std::string>{"Root", "B"}), Names(pruned.value()));
  EXPECT_EQ((std::vector<int>{-1, 0}), Parents(pruned.value()));
  ASSERT_EQ(1u, warnings.size());
  EXPECT_NE(std::string::npos, warnings[0].find("'Nothing*' matches no bone"));

  struct Case {
    BoneChoice choice;
    const char* why;
  } refused[] = {{{"Nowhere", {}}, "no bone is named 'Nowhere'"},
                 {{"", {"R?ot"}}, "matches the root bone 'Root'"},
                 {{"A", {"A"}}, "matches the root bone 'A'"}};
  for (const Case& c : refused) {
    const Result<SkeletonLayout> chosen =
        ChooseBones(scene, layout, c.choice, &warnings);
    ASSERT_FALSE(chosen.ok()) << c.why;
    EXPECT_EQ(ErrorKind::kUsage, chosen.error().kind);
    EXPECT_NE(std::string::npos, chosen.error().message.find(c.why))
        << chosen.error().message;
  }
  SourceScene twins = SkinnedScene();
  twins.nodes[5].name = "A";  // B is now a second "A"
  const Result<SkeletonLayout> ambiguous =
      ChooseBones(twins, Build(twins), BoneChoice{"A", {}}, &warnings);
  ASSERT_FALSE(ambiguous.ok());
  EXPECT_NE(std::string::npos, ambiguous.error().message.find("2 bones"));
}

// A bone named as it is but for case is taken, with a warning; a name
// that is none is answered with the nearest and the skeleton's names.
TEST(ChooseBones, NamesDifferingInCaseAreTakenAndTyposAnswered) {
  const SourceScene scene = SkinnedScene();
  const SkeletonLayout layout = Build(scene);  // Root, A, A_end, B
  std::vector<std::string> warnings;
  const Result<SkeletonLayout> sub =
      ChooseBones(scene, layout, BoneChoice{"a", {}}, &warnings);
  ASSERT_TRUE(sub.ok()) << sub.error().message;
  EXPECT_EQ((std::vector<std::string>{"A", "A_end"}), Names(sub.value()));
  EXPECT_EQ((std::vector<std::string>{
                "--root 'a' taken as 'A', which differs in case alone"}),
            warnings);

  warnings.clear();
  const Result<SkeletonLayout> pruned = ChooseBones(
      scene, layout, BoneChoice{"", {"b", "a_EN?", "Bx"}}, &warnings);
  ASSERT_TRUE(pruned.ok()) << pruned.error().message;
  EXPECT_EQ((std::vector<std::string>{"Root", "A"}), Names(pruned.value()));
  EXPECT_EQ((std::vector<std::string>{
                "--exclude 'b' matches no bone as written; taken without "
                "regard to case",
                "--exclude 'a_EN?' matches no bone as written; taken without "
                "regard to case",
                "--exclude 'Bx' matches no bone; did you mean 'B'? The "
                "skeleton has 4 bones: 'Root', 'A', 'A_end', 'B'"}),
            warnings);

  const struct {
    BoneChoice choice;
    const char* message;
  } refused[] = {
      {{"Rot", {}},
       "--root: no bone is named 'Rot'; did you mean 'Root'? The skeleton has "
       "4 bones: 'Root', 'A', 'A_end', 'B'"},
      {{"Spine", {}},
       "--root: no bone is named 'Spine'; the skeleton has 4 bones: 'Root', "
       "'A', 'A_end', 'B'"},
      {{"", {"ROOT"}},
       "--exclude: 'ROOT' matches the root bone 'Root' (without regard to "
       "case); use --root to keep a part of the skeleton"},
  };
  for (const auto& c : refused) {
    const Result<SkeletonLayout> chosen =
        ChooseBones(scene, layout, c.choice, &warnings);
    ASSERT_FALSE(chosen.ok()) << c.message;
    EXPECT_EQ(ErrorKind::kUsage, chosen.error().kind);
    EXPECT_EQ(c.message, chosen.error().message);
  }
  // Two bones alike but for case: neither is guessed.
  SourceScene twins = SkinnedScene();
  twins.nodes[5].name = "A_END";  // B
  const Result<SkeletonLayout> neither =
      ChooseBones(twins, Build(twins), BoneChoice{"a_end", {}}, &warnings);
  ASSERT_FALSE(neither.ok());
  EXPECT_EQ(ErrorKind::kUsage, neither.error().kind);
  EXPECT_EQ(0u, neither.error().message.find(
                    "--root: no bone is named 'a_end'; did you mean"))
      << neither.error().message;
}

TEST(SkeletonLayout, PutsBonesInPreOrderWhateverTheNodeOrder) {
  // Parents first but breadth first: R, A, B, A1. Pre-order is R A A1 B.
  SourceScene scene;
  const int r = AddNode(&scene, "R", -1);
  const int a = AddNode(&scene, "A", r);
  AddNode(&scene, "B", r);
  AddNode(&scene, "A1", a);
  scene.skinJoints = {0, 1, 2, 3};
  scene.animations.push_back({});
  const SkeletonLayout layout = Build(scene);
  EXPECT_EQ((std::vector<std::string>{"R", "A", "A1", "B"}), Names(layout));
  EXPECT_EQ((std::vector<int>{-1, 0, 1, 0}), Parents(layout));
}

TEST(SkeletonLayout, WarnsAboutMissingAndDuplicateNames) {
  SourceScene scene;
  const int r = AddNode(&scene, "", -1);
  const int a = AddNode(&scene, "nodes[1]", r);
  scene.nodes[a].generatedName = true;
  const int b = AddNode(&scene, "Twin", r);
  const int c = AddNode(&scene, "Twin", b);
  scene.skinJoints = {r, a, b, c};
  scene.animations.push_back({});
  std::vector<std::string> warnings;
  const SkeletonLayout layout = Build(scene, &warnings);
  EXPECT_EQ("bone0", layout.bones[0].name);
  EXPECT_EQ("nodes[1]", layout.bones[1].name);
  ASSERT_EQ(3u, warnings.size());
  EXPECT_NE(std::string::npos, warnings[0].find("bone 0 has no name"));
  EXPECT_NE(std::string::npos, warnings[1].find("'nodes[1]'"));
  EXPECT_NE(std::string::npos, warnings[2].find("'Twin' is used by 2"));
}

TEST(SkeletonLayout, ReportsScenesWithoutASkeleton) {
  struct Case {
    const char* what;
    SourceScene scene;
    const char* error;
  };
  SourceScene unanimated;
  AddNode(&unanimated, "Mesh", -1);
  unanimated.animations.push_back({});
  SourceScene disordered;
  AddNode(&disordered, "R", -1);
  AddNode(&disordered, "Late", 2);
  AddNode(&disordered, "Early", 0);
  disordered.animations.push_back({});
  SourceScene onlyEndSites;
  AddNode(&onlyEndSites, "R", -1);
  AddNode(&onlyEndSites, "EndSite_R", 0);
  SourceAnimation keysEndSite;
  keysEndSite.channels.push_back(testing::MovingChannel(1, {}, {}, 1));
  onlyEndSites.animations.push_back(keysEndSite);
  const Case cases[] = {
      {"no skin, nothing keyed", unanimated, "no skeleton"},
      {"child before parent", disordered, "parents-first"},
      {"only an end site keyed", onlyEndSites, "no skeleton"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> warnings;
    const Result<SkeletonLayout> layout =
        BuildSkeletonLayout(c.scene, &warnings);
    ASSERT_FALSE(layout.ok());
    EXPECT_EQ(ErrorKind::kInvalidInput, layout.error().kind);
    EXPECT_NE(std::string::npos, layout.error().message.find(c.error))
        << layout.error().message;
  }
}

TEST(SkeletonLayout, TakesDeepChainsUpToTheLimit) {
  // A chain of animated nodes, as a hostile BVH might nest them: accepted
  // up to the limit, refused one level past it, in linear time either way.
  for (int levels : {kMaxBoneDepth, kMaxBoneDepth + 1}) {
    SourceScene scene;
    SourceAnimation animation;
    for (int i = 0; i < levels; ++i) {
      AddNode(&scene, "J" + std::to_string(i), i - 1);
      animation.channels.push_back(testing::MovingChannel(i, {}, {}, 1));
    }
    scene.animations.push_back(animation);
    std::vector<std::string> warnings;
    const Result<SkeletonLayout> layout = BuildSkeletonLayout(scene, &warnings);
    if (levels == kMaxBoneDepth) {
      ASSERT_TRUE(layout.ok()) << layout.error().message;
      EXPECT_EQ(static_cast<size_t>(levels), layout.value().bones.size());
      EXPECT_EQ(levels - 2, layout.value().bones.back().parent);
    } else {
      ASSERT_FALSE(layout.ok());
      EXPECT_NE(std::string::npos, layout.error().message.find("levels deep"))
          << layout.error().message;
    }
  }
}

TEST(PoseSampler, ReportsParentSpaceWithWLast) {
  // Spine rests at (0, 1, 0); its key turns it 90 degrees about Z over one
  // second. Hips moves from 0 to (10, 0, 0).
  const SourceScene scene = testing::WalkScene();
  const SkeletonLayout layout = Build(scene);
  PoseSampler sampler(scene, scene.animations[0], layout, Space::kParent);
  std::vector<BonePose> poses;
  sampler.Pose(1, &poses);
  ASSERT_EQ(4u, poses.size());
  EXPECT_FLOAT_EQ(10, poses[0].position[0]);
  EXPECT_FLOAT_EQ(1, poses[1].position[1]);  // rest position, no key
  const float* q = poses[1].rotation;        // x, y, z, w
  EXPECT_NEAR(0, q[0], 1e-7);
  EXPECT_NEAR(0, q[1], 1e-7);
  EXPECT_NEAR(0.70710678, q[2], 1e-7);
  EXPECT_NEAR(0.70710678, q[3], 1e-7);
  sampler.Pose(0.5, &poses);
  EXPECT_FLOAT_EQ(5, poses[0].position[0]);
  EXPECT_NEAR(0.38268343, poses[1].rotation[2], 1e-7);
  EXPECT_NEAR(0.92387953, poses[1].rotation[3], 1e-7);
}

TEST(PoseSampler, ModelSpaceComposesTheChainFromTheSceneRoot) {
  // At t = 1: Hips at (10, 0, 0), Spine turned 90 degrees about Z at
  // (10, 1, 0); Head one unit up Spine's y axis, which now points along -x,
  // turned 180 degrees in all.
  const SourceScene scene = testing::WalkScene();
  const SkeletonLayout layout = Build(scene);
  PoseSampler sampler(scene, scene.animations[0], layout, Space::kModel);
  std::vector<BonePose> poses;
  sampler.Pose(1, &poses);
  EXPECT_NEAR(10, poses[1].position[0], 1e-6);
  EXPECT_NEAR(1, poses[1].position[1], 1e-6);
  EXPECT_NEAR(9, poses[2].position[0], 1e-6);
  EXPECT_NEAR(1, poses[2].position[1], 1e-6);
  EXPECT_NEAR(1, std::fabs(poses[2].rotation[2]), 1e-6);
  EXPECT_NEAR(0, poses[2].rotation[3], 1e-6);

  // Nodes above the root count in both spaces: the root's record is its
  // model-space pose.
  const SourceScene skinned = SkinnedScene();
  const SkeletonLayout skinLayout = Build(skinned);
  PoseSampler model(skinned, skinned.animations[0], skinLayout, Space::kModel);
  PoseSampler parent(skinned, skinned.animations[0], skinLayout,
                     Space::kParent);
  model.Pose(0, &poses);
  EXPECT_NEAR(5, poses[0].position[0], 1e-6);   // Armature's offset
  EXPECT_NEAR(10, poses[1].position[0], 1e-6);  // A keyed at (5, 0, 0)
  parent.Pose(0, &poses);
  EXPECT_NEAR(5, poses[0].position[0], 1e-6);
  EXPECT_NEAR(5, poses[1].position[0], 1e-6);
}

// The records under scale: every joint where the file puts it. Expected
// values come from the model-space positions and rotations of the joints,
// worked out by hand.
TEST(PoseSampler, ScaleAboveAJointMovesItWhereTheFilePutsIt) {
  SourceScene scene = SkinnedScene();
  {
    PoseSampler sampler(scene, scene.animations[0], Build(scene),
                        Space::kParent);
    EXPECT_EQ("", sampler.ScaledNode());
  }
  // Armature scaled x100 above the root, A keyed at (5, 0, 0) under Root:
  // Root in model space at (5, 0, 0); A at 5 + 100 * 5 = 505 in model
  // space, so its record, relative to Root with scale removed, is 500.
  scene.nodes[1].scale = {100, 100, 100};
  const SkeletonLayout layout = Build(scene);
  PoseSampler sampler(scene, scene.animations[0], layout, Space::kParent);
  EXPECT_EQ("Armature", sampler.ScaledNode());
  std::vector<BonePose> poses;
  sampler.Pose(0, &poses);
  EXPECT_NEAR(5, poses[0].position[0], 1e-4);
  EXPECT_NEAR(500, poses[1].position[0], 1e-4);
  EXPECT_NEAR(100, poses[2].position[1], 1e-4);  // A_end, 1 unit up A
  EXPECT_NEAR(-100, poses[3].position[0], 1e-4);

  // Non-uniform scale on a turned parent: the child's record is its model-
  // space offset taken into the parent's rotation. Root turned 90 degrees
  // about Z and scaled (2, 3, 1): A at (1, 0, 0) below it lies at model
  // offset R * S * (1, 0, 0) = R * (2, 0, 0) = (0, 2, 0); back in Root's
  // rotation that is (2, 0, 0).
  scene = SkinnedScene();
  scene.nodes[2].rotation = AxisAngle(0, 0, 1, 90);
  scene.nodes[2].scale = {2, 3, 1};
  scene.animations[0].channels.pop_back();  // A at rest
  PoseSampler turned(scene, scene.animations[0], Build(scene), Space::kParent);
  turned.Pose(0, &poses);
  EXPECT_NEAR(2, poses[1].position[0], 1e-6);
  EXPECT_NEAR(0, poses[1].position[1], 1e-6);
  EXPECT_NEAR(3, poses[2].position[1], 1e-6);  // A_end: (0, 1, 0) by Sy = 3
  // Rotations with scale removed: A is unturned relative to Root.
  EXPECT_NEAR(1, std::fabs(poses[1].rotation[3]), 1e-9);
}

TEST(PoseSampler, MirroredNodesAreNamedAndTheirRotationsStayRotations) {
  SourceScene scene = SkinnedScene();
  scene.nodes[1].scale = {-1, -1, -1};  // Armature mirrors everything
  PoseSampler sampler(scene, scene.animations[0], Build(scene), Space::kModel);
  EXPECT_EQ("Armature", sampler.MirroredNode());
  std::vector<BonePose> poses;
  sampler.Pose(0, &poses);
  for (const BonePose& pose : poses) {
    const float* q = pose.rotation;
    EXPECT_NEAR(1, q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1e-6);
  }
  // A (keyed at (5, 0, 0) under Root at the origin of the mirrored
  // Armature at (5, 0, 0)) lies at (0, 0, 0) in model space.
  EXPECT_NEAR(0, poses[1].position[0], 1e-6);
}

TEST(PoseSampler, ABoneThatMirrorsItselfGetsTheRuleNotItsNodesRotation) {
  // Spine (directly under Hips, no scale above) mirrored on x and turned 30
  // degrees about Y: M = R diag(-1, 1, 1), and its record's rotation is
  // that of -M = R diag(1, -1, -1), a half turn about X and then the turn;
  // not R.
  SourceScene scene = testing::WalkScene();
  const Quat turn = AxisAngle(0, 1, 0, 30);
  scene.nodes[1].rotation = turn;
  scene.nodes[1].scale = {-1, 1, 1};
  // Spine at rest; Head keyed below it, so that Spine stays a bone.
  scene.animations[0].channels.erase(scene.animations[0].channels.begin() + 1);
  PoseSampler sampler(scene, scene.animations[0], Build(scene), Space::kParent);
  EXPECT_EQ("Spine", sampler.MirroredNode());
  std::vector<BonePose> poses;
  sampler.Pose(0, &poses);
  const Quat expected = Multiply(turn, AxisAngle(1, 0, 0, 180));
  const float* q = poses[1].rotation;  // x, y, z, w
  const double sign = q[0] * expected.x + q[1] * expected.y +
                                  q[2] * expected.z + q[3] * expected.w <
                              0
                          ? -1
                          : 1;
  EXPECT_NEAR(expected.x, sign * q[0], 1e-6);
  EXPECT_NEAR(expected.y, sign * q[1], 1e-6);
  EXPECT_NEAR(expected.z, sign * q[2], 1e-6);
  EXPECT_NEAR(expected.w, sign * q[3], 1e-6);
}

TEST(PoseSampler, KeysUnderAFrameWithoutScaleComeOutBitForBit) {
  // A key value no double round trip would keep: it must come out as
  // stored, for the root (nothing above it) and for a child.
  SourceScene scene = testing::WalkScene();
  const Quat odd{0.3f, 0.1f, -0.7f, 0.6403124f};
  scene.animations[0].channels[0].positions = {{0, {0.1f, 0.2f, 0.3f}}};
  scene.animations[0].channels[1].rotations = {{0, odd}};
  PoseSampler sampler(scene, scene.animations[0], Build(scene), Space::kParent);
  std::vector<BonePose> poses;
  sampler.Pose(0, &poses);
  EXPECT_EQ(0.1f, poses[0].position[0]);
  EXPECT_EQ(0.3f, poses[0].position[2]);
  EXPECT_EQ(static_cast<float>(odd.x), poses[1].rotation[0]);
  EXPECT_EQ(static_cast<float>(odd.w), poses[1].rotation[3]);
}

TEST(PoseSampler, CubicTangentsAndTiesSurviveOutOfOrderKeys) {
  // Spine: cubic rotations with an out-tangent at the first key; Head:
  // linear rotations beside it; Leg: two keys at 0.5 s (A, then B, which
  // holds from 0.5 s on). Each case gives the keys in order (sampled where
  // the scene holds them) or out of order (sorted into a copy).
  const Quat a = AxisAngle(1, 0, 0, 40);
  const Quat b = AxisAngle(1, 0, 0, 80);
  const Quat turn = AxisAngle(0, 0, 1, 90);
  const RotationTangents outward{{0, 0, 0, 0}, {0, 0, 0, 2}};
  // At 0.5 s the Hermite weights are 1/2 and 1/8 for the first key's value
  // and out-tangent, 1/2 and -1/8 for the second's value and in-tangent.
  const Quat cubic = Normalized(
      {0.5 + 0.5 * turn.w, 0, 0, 0.5 * turn.z + 0.125 * outward.out.z});
  for (bool inOrder : {true, false}) {
    SCOPED_TRACE(inOrder ? "in order" : "out of order");
    SourceScene scene = testing::WalkScene();
    SourceAnimation& clip = scene.animations[0];
    SourceChannel& spine = clip.channels[1];
    spine.rotationInterpolation = Interpolation::kCubicSpline;
    spine.rotations = {{0, Quat{}}, {1, turn}};
    spine.rotationTangents = {outward, RotationTangents{}};
    SourceChannel& leg = clip.channels[3];
    leg.rotations = {{0, Quat{}}, {0.5, a}, {0.5, b}, {1, b}};
    if (!inOrder) {
      std::swap(spine.rotations[0], spine.rotations[1]);
      std::swap(spine.rotationTangents[0], spine.rotationTangents[1]);
      leg.rotations = {{0.5, a}, {1, b}, {0, Quat{}}, {0.5, b}};
    }
    PoseSampler sampler(scene, clip, Build(scene), Space::kParent);
    EXPECT_EQ(0, sampler.DroppedKeys());
    std::vector<BonePose> poses;
    sampler.Pose(0.5, &poses);
    ASSERT_EQ(4u, poses.size());
    const auto expect = [&](const Quat& q, int bone) {
      SCOPED_TRACE("bone " + std::to_string(bone));
      EXPECT_NEAR(q.x, poses[bone].rotation[0], 1e-6);
      EXPECT_NEAR(q.y, poses[bone].rotation[1], 1e-6);
      EXPECT_NEAR(q.z, poses[bone].rotation[2], 1e-6);
      EXPECT_NEAR(q.w, poses[bone].rotation[3], 1e-6);
    };
    expect(cubic, 1);
    expect(AxisAngle(0, 0, 1, 45), 2);
    expect(b, 3);
    sampler.Pose(0.25, &poses);
    expect(AxisAngle(1, 0, 0, 20), 3);
  }
}

}  // namespace
}  // namespace kin::host
