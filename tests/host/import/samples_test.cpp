// `kin export` over the real third-party animation files: for each one the
// written bones match the importer's skeleton, the frame count matches the
// range, the first and last poses are the file's own first and last keys,
// as Assimp reads them, and no quaternion flips sign from one frame to the
// next. Built only when the samples folder exists.
#include <assimp/config.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <cmath>
#include <filesystem>

#include "host/import/file_importer.h"
#include "host/pose/skeleton_layout.h"
#include "kin_parse.h"
#include "manifest_runs.h"
#include "test_support.h"
#include "tests/support/run_kin.h"

namespace kin::host {
namespace {

namespace fs = std::filesystem;
using run_kin::RunKin;
using testing::TempDir;

const std::string kSamples = KIN_SAMPLES_DIR;

struct Sample {
  const char* path;  // inside the samples folder
  int bones;         // as counted by hand from the file
  // The rate the samples' README measures the keys at, where kin takes it
  // from their spacing (glTF and COLLADA keyed a 24th of a second apart);
  // 0 for the file's own ticks (BVH, FBX) or the default 30.
  double keySpacingFps = 0;
};

// Names the file in test output.
void PrintTo(const Sample& sample, std::ostream* out) { *out << sample.path; }

const Sample kSampleFiles[] = {
    {"bvh/jumping_jacks.bvh", 31},
    {"bvh/dab.bvh", 27},
    {"bvh/test_mocapbank.bvh", 19},
    {"bvh/test_simple.bvh", 2},
    {"gltf/SimpleSkin.gltf", 2},
    {"gltf/RiggedSimple.gltf", 2, 24},
    {"gltf/RiggedFigure.gltf", 19},
    {"collada/RiggedSimple.dae", 2, 24},
    {"collada/box_nested_animation.dae", 1, 24},
};

// The FBX samples, read by kin's own reader (whose poses the FBX tests
// check against their own evaluation of the files), and their bones.
const Sample kFbxSampleFiles[] = {
    // Every LimbNode, the two unweighted "_end" bones of each file
    // included: 11, and 16 whose two chains meet at the Armature node, which
    // becomes the root.
    {"fbx/huesitos.fbx", 11},
    {"fbx/animation_with_skeleton.fbx", 17},
    // Four top-level nodes animated through pivots and offsets, under a
    // root bone that stands for the file's scene.
    {"fbx/maya_pivot_offset_7700_binary.fbx", 5},
};

// The reference poses, read straight from Assimp's scene.
class Reference {
 public:
  explicit Reference(const std::string& path) {
    importer_.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
    importer_.SetPropertyBool(AI_CONFIG_IMPORT_COLLADA_USE_COLLADA_NAMES, true);
    scene_ = importer_.ReadFile(path, 0);
  }
  const aiScene* scene() const { return scene_; }
  const aiAnimation& animation() const { return *scene_->mAnimations[0]; }

  const aiNodeAnim* Channel(const std::string& node) const {
    for (unsigned i = 0; i < animation().mNumChannels; ++i) {
      if (node == animation().mChannels[i]->mNodeName.C_Str()) {
        return animation().mChannels[i];
      }
    }
    return nullptr;
  }

  // The last key time of the first animation, in seconds.
  double EndSeconds() const {
    const double rate = animation().mTicksPerSecond;
    double end = animation().mDuration;
    for (unsigned i = 0; i < animation().mNumChannels; ++i) {
      const aiNodeAnim* c = animation().mChannels[i];
      if (c->mNumPositionKeys)
        end = std::max(end, c->mPositionKeys[c->mNumPositionKeys - 1].mTime);
      if (c->mNumRotationKeys)
        end = std::max(end, c->mRotationKeys[c->mNumRotationKeys - 1].mTime);
      if (c->mNumScalingKeys)
        end = std::max(end, c->mScalingKeys[c->mNumScalingKeys - 1].mTime);
    }
    return end / rate;
  }

  // The local transform of `node` at its first or last key, or at rest
  // when no channel drives it.
  aiMatrix4x4 Local(const aiNode* node, bool last) const {
    aiVector3D scale, position;
    aiQuaternion rotation;
    node->mTransformation.Decompose(scale, rotation, position);
    if (const aiNodeAnim* c = Channel(node->mName.C_Str())) {
      if (c->mNumPositionKeys > 0) {
        position = c->mPositionKeys[last ? c->mNumPositionKeys - 1 : 0].mValue;
      }
      if (c->mNumRotationKeys > 0) {
        rotation = c->mRotationKeys[last ? c->mNumRotationKeys - 1 : 0].mValue;
      }
      if (c->mNumScalingKeys > 0) {
        scale = c->mScalingKeys[last ? c->mNumScalingKeys - 1 : 0].mValue;
      }
    }
    rotation.Normalize();
    return aiMatrix4x4(scale, rotation, position);
  }

  // The model-space transform of the node named `name` (the identity for a
  // bone that stands for no node), from the top of the file's nodes: the
  // importer's root is left out when it is no node of the file.
  aiMatrix4x4 Model(const std::string& name, bool last, bool skipRoot) const {
    aiMatrix4x4 model;
    const aiNode* node = scene_->mRootNode->FindNode(name.c_str());
    for (; node != nullptr; node = node->mParent) {
      if (skipRoot && node == scene_->mRootNode) break;
      model = Local(node, last) * model;
    }
    return model;
  }

 private:
  Assimp::Importer importer_;
  const aiScene* scene_ = nullptr;
};

void ExpectRecord(const std::array<float, 7>& record,
                  const aiVector3D& position, const aiQuaternion& rotation) {
  // The reference composes in single precision: each component to 1e-4 of
  // the offset's length.
  const float p[3] = {position.x, position.y, position.z};
  const float length = position.Length();
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(p[i], record[i], 1e-4 * std::max(1.0f, length))
        << "position " << i;
  }
  // The same rotation either sign; written x, y, z, w.
  const float q[4] = {rotation.x, rotation.y, rotation.z, rotation.w};
  const float sign = q[0] * record[3] + q[1] * record[4] + q[2] * record[5] +
                                 q[3] * record[6] <
                             0
                         ? -1.0f
                         : 1.0f;
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(q[i], sign * record[3 + i], 1e-5) << "rotation " << i;
  }
}

class SampleExport : public ::testing::TestWithParam<Sample> {};

TEST_P(SampleExport, MatchesTheFileItself) {
  const std::string input = kSamples + "/" + GetParam().path;
  TempDir dir;
  const run_kin::KinRun run =
      RunKin({"export", input, "-o", dir / "out.kin"}, dir.path());
  ASSERT_EQ(0, run.exitCode) << run.err;

  kin_parse::KinFile file;
  std::string error;
  ASSERT_TRUE(kin_parse::ParseFile(dir / "out.kin", &file, &error)) << error;

  // No sign flips: every bone's quaternion stays in the hemisphere of the
  // frame before.
  for (size_t f = 1; f < file.frames.size(); ++f) {
    for (size_t b = 0; b < file.bones.size(); ++b) {
      const auto& p = file.frames[f - 1].records[b];
      const auto& q = file.frames[f].records[b];
      EXPECT_GE(p[3] * q[3] + p[4] * q[4] + p[5] * q[5] + p[6] * q[6], 0)
          << "frame " << f << ", bone " << file.bones[b].name;
    }
  }

  // Bones: the importer's skeleton, names and tree.
  const Result<SourceScene> imported = FileImporter().Import(input);
  ASSERT_TRUE(imported.ok()) << imported.error().message;
  std::vector<std::string> warnings;
  const Result<SkeletonLayout> built =
      BuildSkeletonLayout(imported.value(), &warnings);
  ASSERT_TRUE(built.ok()) << built.error().message;
  const SkeletonLayout& layout = built.value();
  ASSERT_EQ(static_cast<size_t>(GetParam().bones), file.bones.size());
  ASSERT_EQ(layout.bones.size(), file.bones.size());
  for (size_t i = 0; i < file.bones.size(); ++i) {
    EXPECT_EQ(layout.bones[i].name, file.bones[i].name) << i;
    EXPECT_EQ(layout.bones[i].parent, file.bones[i].parent) << i;
  }

  // Frames: the whole animation at the file's own rate (BVH, FBX), the
  // rate its keys are spaced at, or 30, both ends included.
  const Reference reference(input);
  ASSERT_NE(nullptr, reference.scene());
  const std::string extension = fs::path(input).extension().string();
  const double fps = extension == ".bvh" || extension == ".fbx"
                         ? reference.animation().mTicksPerSecond
                     : GetParam().keySpacingFps > 0 ? GetParam().keySpacingFps
                                                    : 30.0;
  const int expectedFrames =
      static_cast<int>(std::floor(reference.EndSeconds() * fps + 0.001)) + 1;
  EXPECT_EQ(expectedFrames, file.frameCount);
  ASSERT_EQ(static_cast<size_t>(expectedFrames), file.frames.size());
  EXPECT_EQ(expectedFrames - 1, file.frames.back().offset);

  // Poses: frame 0 lies at or before every first key and, where the rate
  // divides the clip's length, the last frame on its end, at or after every
  // last key, so they hold the file's own end keys (RiggedFigure's 1.25 s
  // at 30 fps ends between frames 37 and 38: only its first is checked).
  // The root's record is its model-space pose; every other bone's is its
  // pose in its parent bone's model-space frame with scale removed.
  const bool skipRoot = imported.value().rootFromImporter;
  const bool lastOnEnd =
      std::fabs(reference.EndSeconds() * fps - (expectedFrames - 1)) <= 0.001;
  for (bool last : {false, true}) {
    if (last && !lastOnEnd) continue;
    const auto& records =
        last ? file.frames.back().records : file.frames.front().records;
    for (size_t i = 0; i < file.bones.size(); ++i) {
      SCOPED_TRACE(file.bones[i].name + (last ? " (last)" : " (first)"));
      const aiMatrix4x4 model =
          reference.Model(file.bones[i].name, last, skipRoot);
      aiVector3D scale, position;
      aiQuaternion rotation;
      model.Decompose(scale, rotation, position);
      if (file.bones[i].parent >= 0) {
        const aiMatrix4x4 parent = reference.Model(
            file.bones[file.bones[i].parent].name, last, skipRoot);
        aiVector3D parentScale, parentPosition;
        aiQuaternion parentRotation;
        parent.Decompose(parentScale, parentRotation, parentPosition);
        const aiQuaternion inverse = parentRotation.Conjugate();
        position = inverse.Rotate(position - parentPosition);
        rotation = inverse * rotation;
      }
      rotation.Normalize();
      ExpectRecord(records[i], position, rotation);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Samples, SampleExport, ::testing::ValuesIn(kSampleFiles),
    [](const ::testing::TestParamInfo<Sample>& info) {
      std::string name =
          fs::path(info.param.path).stem().string() + "_" +
          fs::path(info.param.path).extension().string().substr(1);
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(SampleFiles, FbxSamplesHaveTheirBones) {
  for (const Sample& sample : kFbxSampleFiles) {
    SCOPED_TRACE(sample.path);
    const Result<SourceScene> imported =
        FileImporter().Import(kSamples + "/" + sample.path);
    ASSERT_TRUE(imported.ok()) << imported.error().message;
    std::vector<std::string> warnings;
    const Result<SkeletonLayout> built =
        BuildSkeletonLayout(imported.value(), &warnings);
    ASSERT_TRUE(built.ok()) << built.error().message;
    EXPECT_EQ(static_cast<size_t>(sample.bones), built.value().bones.size());
  }
}

TEST(SampleFiles, SimpleBvhMatchesItsOwnMotionLines) {
  // Checked against the text itself, not Assimp: frame 1 of the file moves
  // the root to (1, 1, 1) and turns End by Z, X, Y = 1 degree each, applied
  // in that channel order (R = Rz Rx Ry).
  TempDir dir;
  const run_kin::KinRun run =
      RunKin({"export", kSamples + "/bvh/test_simple.bvh", "-o", dir / "s.kin"},
             dir.path());
  ASSERT_EQ(0, run.exitCode) << run.err;
  kin_parse::KinFile file;
  std::string error;
  ASSERT_TRUE(kin_parse::ParseFile(dir / "s.kin", &file, &error)) << error;
  ASSERT_EQ(2u, file.frames.size());
  ASSERT_EQ("End", file.bones[1].name);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(0, file.frames[0].records[0][i], 1e-6);
    EXPECT_NEAR(1, file.frames[1].records[0][i], 1e-6);
  }
  EXPECT_NEAR(15, file.frames[1].records[1][2], 1e-5);  // End's OFFSET
  const Quat z = testing::AxisAngle(0, 0, 1, 1);
  const Quat x = testing::AxisAngle(1, 0, 0, 1);
  const Quat y = testing::AxisAngle(0, 1, 0, 1);
  const Quat q = Multiply(Multiply(z, x), y);
  const auto& record = file.frames[1].records[1];
  EXPECT_NEAR(q.x, record[3], 1e-6);
  EXPECT_NEAR(q.y, record[4], 1e-6);
  EXPECT_NEAR(q.z, record[5], 1e-6);
  EXPECT_NEAR(q.w, record[6], 1e-6);
}

// The attribute `name` of the element that starts at `at` in `text`.
std::string AttributeAt(const std::string& text, size_t at,
                        const std::string& name) {
  const size_t end = text.find('>', at);
  const size_t found = text.find(" " + name + "=\"", at);
  if (found == std::string::npos || found > end) return "";
  const size_t start = found + name.size() + 3;
  return text.substr(start, text.find('"', start) - start);
}

TEST(SampleFiles, ColladaClipsExportEach) {
  // The file Assimp refuses ("Cannot parse string ... as a real number"):
  // each <animation_clip> is an output with its own window and the file's
  // five joints.
  const std::string input = kSamples + "/collada/library_animation_clips.dae";
  const std::string text = kin_parse::ReadBytes(input);
  struct Clip {
    std::string name;
    double start, end;
  };
  std::vector<Clip> clips;
  for (size_t at = text.find("<animation_clip "); at != std::string::npos;
       at = text.find("<animation_clip ", at + 1)) {
    clips.push_back({AttributeAt(text, at, "name"),
                     std::stod(AttributeAt(text, at, "start")),
                     std::stod(AttributeAt(text, at, "end"))});
  }
  ASSERT_EQ(2u, clips.size());
  TempDir dir;
  const run_kin::KinRun run = RunKin(
      {"export", input, "--animation", "*", "-o", dir.path()}, dir.path());
  ASSERT_EQ(0, run.exitCode) << run.err;
  for (const Clip& clip : clips) {
    SCOPED_TRACE(clip.name);
    kin_parse::KinFile file;
    std::string error;
    ASSERT_TRUE(kin_parse::ParseFile(
        dir / ("library_animation_clips_" + clip.name + ".kin"), &file, &error))
        << error;
    EXPECT_EQ(clip.name, file.name);
    EXPECT_EQ(5u, file.bones.size());
    // Frames 0 to floor(length x 24 + 0.001), at 24 per second: the file's
    // keys lie a 24th of a second apart (Blender's default rate).
    EXPECT_EQ(
        static_cast<int>(std::floor((clip.end - clip.start) * 24 + 0.001)) + 1,
        file.frameCount);
  }
}

TEST(SampleFiles, ParallelExportOfAllSamples) {
  // Every sample at once on two threads: twelve files, each with one output
  // (the COLLADA clips file's first clip).
  TempDir dir;
  std::vector<std::string> args = {"export", "-j", "2", "-o", dir.path()};
  for (const Sample& sample : kSampleFiles) {
    args.push_back(kSamples + "/" + sample.path);
  }
  for (const Sample& sample : kFbxSampleFiles) {
    args.push_back(kSamples + "/" + sample.path);
  }
  // Collada's RiggedSimple shares its stem with the glTF one: put it apart.
  args.erase(std::find(args.begin(), args.end(),
                       kSamples + "/collada/RiggedSimple.dae"));
  args.push_back(kSamples + "/collada/library_animation_clips.dae");
  const run_kin::KinRun run = RunKin(args, dir.path());
  EXPECT_EQ(0, run.exitCode) << run.err;
  EXPECT_NE(std::string::npos,
            run.out.find("kin export: 12 of 12 files exported\n"))
      << run.out;
  for (const Sample& sample : kSampleFiles) {
    const std::string stem = fs::path(sample.path).stem().string();
    EXPECT_TRUE(fs::exists(dir / (stem + ".kin"))) << stem;
  }
  for (const Sample& sample : kFbxSampleFiles) {
    const std::string stem = fs::path(sample.path).stem().string();
    EXPECT_TRUE(fs::exists(dir / (stem + ".kin"))) << stem;
  }
  EXPECT_TRUE(fs::exists(dir / "library_animation_clips.kin"));
}

// Every animation of a file, each an output of its own, all with the
// file's one skeleton.
TEST(SampleFiles, EveryAnimationOfTheFoxWithOneSkeleton) {
  const std::string input = kSamples + "/gltf/Fox.glb";
  TempDir dir;
  const run_kin::KinRun run = RunKin(
      {"export", input, "--animation", "*", "-o", dir.path()}, dir.path());
  ASSERT_EQ(0, run.exitCode) << run.err;

  const Reference reference(input);
  ASSERT_NE(nullptr, reference.scene());
  const aiScene& scene = *reference.scene();
  ASSERT_EQ(3u, scene.mNumAnimations);
  const Result<SourceScene> imported = FileImporter().Import(input);
  ASSERT_TRUE(imported.ok()) << imported.error().message;
  std::vector<std::string> warnings;
  const Result<SkeletonLayout> layout =
      BuildSkeletonLayout(imported.value(), &warnings);
  ASSERT_TRUE(layout.ok()) << layout.error().message;
  std::vector<std::string> names;
  for (unsigned a = 0; a < scene.mNumAnimations; ++a) {
    const aiAnimation& animation = *scene.mAnimations[a];
    const std::string name = animation.mName.C_Str();
    SCOPED_TRACE(name);
    names.push_back("Fox_" + name + ".kin");
    kin_parse::KinFile file;
    std::string error;
    ASSERT_TRUE(kin_parse::ParseFile(dir / names.back(), &file, &error))
        << error;
    EXPECT_EQ(name, file.name);
    // Frames: the animation's last key at 30 fps, both ends included.
    double end = animation.mDuration;
    for (unsigned c = 0; c < animation.mNumChannels; ++c) {
      const aiNodeAnim* channel = animation.mChannels[c];
      if (channel->mNumPositionKeys > 0) {
        end = std::max(
            end, channel->mPositionKeys[channel->mNumPositionKeys - 1].mTime);
      }
      if (channel->mNumRotationKeys > 0) {
        end = std::max(
            end, channel->mRotationKeys[channel->mNumRotationKeys - 1].mTime);
      }
    }
    // The rate: 24 when every key lies on a 24th of a second (as the
    // samples' README measures them), else the default 30.
    bool on24 = true;
    const auto onFrame = [&](double ticks) {
      const double frames = ticks / animation.mTicksPerSecond * 24;
      if (std::fabs(frames - std::round(frames)) > 1e-3) on24 = false;
    };
    for (unsigned c = 0; c < animation.mNumChannels; ++c) {
      const aiNodeAnim* channel = animation.mChannels[c];
      for (unsigned k = 0; k < channel->mNumPositionKeys; ++k) {
        onFrame(channel->mPositionKeys[k].mTime);
      }
      for (unsigned k = 0; k < channel->mNumRotationKeys; ++k) {
        onFrame(channel->mRotationKeys[k].mTime);
      }
    }
    EXPECT_EQ(name == "Run" ? 30 : 24, on24 ? 24 : 30);
    const double fps = on24 ? 24 : 30;
    // No frame past the clip's end: the last at or before it.
    const double seconds = end / animation.mTicksPerSecond;
    EXPECT_EQ(static_cast<int>(std::floor(seconds * fps + 0.001)) + 1,
              file.frameCount);
    EXPECT_LE((file.frameCount - 1) / fps, seconds + 1e-6);
    EXPECT_NE(std::string::npos,
              run.out.find("Fox_" + name + ".kin (24 bones, " +
                           std::to_string(file.frameCount) + " frames at " +
                           (on24 ? "24 fps, from the key spacing;"
                                 : "30 fps (the keys are not evenly spaced: "
                                   "the default);")))
        << run.out;
    // One skeleton: the file's, whichever animation drives which bones.
    ASSERT_EQ(24u, file.bones.size());
    ASSERT_EQ(layout.value().bones.size(), file.bones.size());
    for (size_t i = 0; i < file.bones.size(); ++i) {
      EXPECT_EQ(layout.value().bones[i].name, file.bones[i].name) << i;
      EXPECT_EQ(layout.value().bones[i].parent, file.bones[i].parent) << i;
    }
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    written.push_back(entry.path().filename().string());
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(names, written);
}

// The Fox's Walk is a loop keyed at 24 fps: its last key (0.708 s, frame
// 17) repeats its first. Exported whole it ends on that frame, none past
// it; with --loop the frame goes and every other is as before.
TEST(SampleFiles, TheFoxWalkLoopsWithoutItsRepeatedLastFrame) {
  const std::string input = kSamples + "/gltf/Fox.glb";
  TempDir dir;
  const run_kin::KinRun whole =
      RunKin({"export", input, "--animation", "Walk", "-o", dir / "whole.kin"},
             dir.path());
  ASSERT_EQ(0, whole.exitCode) << whole.err;
  EXPECT_NE(std::string::npos,
            whole.out.find("(24 bones, 18 frames at 24 fps, from the key "
                           "spacing;"))
      << whole.out;
  const run_kin::KinRun looped = RunKin({"export", input, "--animation", "Walk",
                                         "--loop", "-o", dir / "loop.kin"},
                                        dir.path());
  ASSERT_EQ(0, looped.exitCode) << looped.err;
  EXPECT_NE(std::string::npos,
            looped.out.find("--loop: frame 17 dropped, the pose of frame 0)"))
      << looped.out;

  kin_parse::KinFile a, b;
  std::string error;
  ASSERT_TRUE(kin_parse::ParseFile(dir / "whole.kin", &a, &error)) << error;
  ASSERT_TRUE(kin_parse::ParseFile(dir / "loop.kin", &b, &error)) << error;
  ASSERT_EQ(18u, a.frames.size());
  ASSERT_EQ(17u, b.frames.size());
  // The last frame lies on the clip's end, not past it.
  EXPECT_LE(17 / 24.0, 0.7083334);
  for (size_t f = 0; f < b.frames.size(); ++f) {
    EXPECT_EQ(a.frames[f].records, b.frames[f].records) << "frame " << f;
  }
  // The frame dropped is frame 0's pose, up to the quaternions' signs.
  for (size_t k = 0; k < a.bones.size(); ++k) {
    const auto& first = a.frames.front().records[k];
    const auto& last = a.frames.back().records[k];
    double dot = 0;
    for (int i = 3; i < 7; ++i) dot += first[i] * last[i];
    const double sign = dot < 0 ? -1 : 1;
    for (int i = 0; i < 7; ++i) {
      EXPECT_NEAR(first[i], (i < 3 ? 1 : sign) * last[i], 1e-6)
          << a.bones[k].name << " " << i;
    }
  }
}

TEST(SampleFiles, AManifestOfJobsWritesWhatTheSameCommandLinesWrite) {
  TempDir dir;
  const std::string s = kSamples + "/";
  manifest_runs::ExpectManifestWritesWhatCommandLinesWrite(
      dir, {{{"input", s + "gltf/Fox.glb"},
             {"animation", "*"},
             {"axes", "unity"},
             {"source-units", "m"},
             {"units", "cm"}},
            {{"input", s + "fbx/huesitos.fbx"},
             {"clip", {"a=0:10", "b=5:39"}},
             {"axes", "unreal"},
             {"in-place", true}},
            {{"input", {s + "bvh/jumping_jacks.bvh", s + "bvh/dab.bvh"}},
             {"fps", 60},
             {"range", "0:40"},
             {"source-units", "cm"},
             {"units", "m"},
             {"in-place", true}},
            {{"input", s + "collada/RiggedSimple.dae"},
             {"units", "mm"},
             {"space", "model"}},
            {{"input", s + "fbx/animation_with_skeleton.fbx"},
             {"animation", 0},
             {"exclude", {"*_end"}},
             {"up", "z"},
             {"event", {"2:hit:3"}}},
            {{"input", s + "gltf/interpolation_test.gltf"},
             {"animation", "*Rotation"},
             {"value-a", 7},
             {"handedness", "left"}}});
}

}  // namespace
}  // namespace kin::host
