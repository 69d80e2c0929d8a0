// The up a skeleton shows (host/pose/skeleton_up.h) on every sample file,
// against the up its file states or, for files that state none, the up
// its author used. Where the rule is sure it must be right; the table also
// holds which files it is sure of, so that a change of the rule that makes
// it sure of a file (or no longer sure) shows here and in the README's
// table beside the formats.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "host/base/up_inference.h"
#include "host/import/file_importer.h"
#include "host/pose/skeleton_layout.h"
#include "host/pose/skeleton_up.h"

namespace kin::host {
namespace {

struct Case {
  const char* path;  // inside the samples folder
  // For a file that states no axes, the up its author used ("" when not
  // known); for one that states them, empty: the file's own is taken.
  const char* authorUp;
  bool sure;  // whether the rule is sure of it
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.path; }

// The authors' ups: dab.bvh is a Z-up capture (its Hips rise and fall
// along z, its spine offsets run along +z); jumping_jacks.bvh comes from
// the CMU set, which is Y-up; test_mocapbank.bvh stands along +y with its
// feet on y = 0; guy.iqm is a Blender export that raylib's examples draw
// turned a quarter turn about X (Z-up to Y-up); max7_skin_5000_binary.fbx
// comes from 3ds Max, Z-up. test_simple.bvh is two bones in a line, with
// no up of its own.
const Case kCases[] = {
    {"bvh/dab.bvh", "+Z", true},
    {"bvh/jumping_jacks.bvh", "+Y", true},
    {"bvh/test_mocapbank.bvh", "+Y", true},
    {"bvh/test_simple.bvh", "", false},
    {"iqm/guy.iqm", "+Z", true},
    {"fbx/max7_skin_5000_binary.fbx", "+Z", false},
    // Files that state their axes: the rule checked against them.
    {"gltf/RiggedFigure.gltf", "", true},
    {"gltf/Fox.glb", "", false},
    {"gltf/RiggedSimple.gltf", "", false},
    {"gltf/SimpleSkin.gltf", "", false},
    {"collada/RiggedSimple.dae", "", false},
    {"collada/box_nested_animation.dae", "", false},
    {"collada/library_animation_clips.dae", "", false},
    {"fbx/huesitos.fbx", "", false},
    {"fbx/animation_with_skeleton.fbx", "", false},
    {"fbx/blender_279_bone_radius_6100_ascii.fbx", "", false},
    {"fbx/max_transformed_skin_6100_binary.fbx", "", false},
    {"fbx/maya_mixed_inherit_mode_7700_ascii.fbx", "", false},
    {"fbx/motionbuilder_sausage_rrss_7700_binary.fbx", "", false},
    {"md5/Wave.md5anim", "", true},
    {"md5/Robot.md5mesh", "", true},
    {"b3d/character.b3d", "", false},
    {"ogre/fish.mesh.xml", "", false},
    {"x/anim_test.x", "", false},
    {"smd/holy_grailref.smd", "", false},
};

class SkeletonUpSamples : public testing::TestWithParam<Case> {};

TEST_P(SkeletonUpSamples, RightWhereSure) {
  const Case& c = GetParam();
  const std::string path = std::string(KIN_SAMPLES_DIR) + "/" + c.path;
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
  Result<SourceScene> scene = FileImporter().Import(path);
  ASSERT_TRUE(scene) << scene.error().message;
  std::vector<std::string> warnings;
  Result<SkeletonLayout> layout = BuildSkeletonLayout(scene.value(), &warnings);
  ASSERT_TRUE(layout) << layout.error().message;
  const UpGuess guess = InferSkeletonUp(scene.value(), layout.value());

  std::string known = c.authorUp;
  if (scene.value().axes) {
    ASSERT_EQ(known, "") << "the file states its axes";
    known = AxisText(scene.value().axes->up);
  }
  std::printf("| %s | %s | %s %.2f/%.2f | %s | %s |\n", c.path,
              scene.value().axes ? "stated" : "not stated",
              guess.found ? AxisText(guess.up).c_str() : "none", guess.share,
              guess.limbShare, known.empty() ? "?" : known.c_str(),
              guess.sure ? "sure" : guess.doubt.c_str());
  EXPECT_EQ(guess.sure, c.sure) << guess.doubt;
  if (guess.sure) {
    EXPECT_EQ(AxisText(guess.up), known);
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, SkeletonUpSamples, testing::ValuesIn(kCases));

}  // namespace
}  // namespace kin::host
