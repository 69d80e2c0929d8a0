// Every frame of every clip of the BVH samples, every bone, against an
// independent reading of its own text (a small reader here); and the
// frames of the COLLADA samples that fall on their keys against Assimp's
// reading of those keys (between keys COLLADA interpolates a <matrix>
// number by number, where Assimp takes it apart).
#include <assimp/config.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "host/import/file_importer.h"
#include "kin_parse.h"
#include "pose_math.h"
#include "test_support.h"
#include "tests/support/run_kin.h"

namespace kin::host {
namespace {

namespace fs = std::filesystem;
using pose_math::Rotation;
using pose_math::Transform;
using pose_math::Translation;
using run_kin::RunKin;
using testing::TempDir;

const std::string kSamples = KIN_SAMPLES_DIR;

// Exports clip `clip` of `input` at its default rate; fails the test when
// the export or the output does.
kin_parse::KinFile Export(const std::string& input, int clip,
                          const TempDir& dir) {
  const std::string output = dir / ("clip" + std::to_string(clip) + ".kin");
  const run_kin::KinRun run = RunKin(
      {"export", input, "--animation", std::to_string(clip), "-o", output},
      dir.path());
  EXPECT_EQ(0, run.exitCode) << run.err;
  kin_parse::KinFile file;
  std::string error;
  EXPECT_TRUE(kin_parse::ParseFile(output, &file, &error)) << error;
  return file;
}

// A BVH file as its text says: joints in file order (End Sites left out),
// each with its parent, OFFSET and CHANNELS, and the MOTION rows.
struct Bvh {
  struct Joint {
    std::string name;
    int parent = -1;
    double offset[3] = {0, 0, 0};
    std::vector<std::string> channels;
  };
  std::vector<Joint> joints;
  std::vector<std::vector<double>> rows;
};

Bvh ReadBvh(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  Bvh bvh;
  size_t at = 0;
  std::vector<int> open;  // joints whose braces are open; -1 for End Sites
  const auto number = [&] { return std::stod(words.at(at++)); };
  while (at < words.size() && words[at] != "MOTION") {
    const std::string& word = words[at++];
    if (word == "ROOT" || word == "JOINT") {
      Bvh::Joint joint;
      joint.name = words.at(at++);
      for (auto it = open.rbegin(); it != open.rend(); ++it) {
        if (*it >= 0) {
          joint.parent = *it;
          break;
        }
      }
      open.push_back(static_cast<int>(bvh.joints.size()));
      bvh.joints.push_back(joint);
      ++at;  // {
    } else if (word == "End") {
      at += 2;  // Site {
      open.push_back(-1);
    } else if (word == "OFFSET") {
      double offset[3];
      for (double& v : offset) v = number();
      if (open.back() >= 0) {
        std::copy(offset, offset + 3, bvh.joints[open.back()].offset);
      }
    } else if (word == "CHANNELS") {
      const int count = std::stoi(words.at(at++));
      for (int c = 0; c < count; ++c) {
        bvh.joints[open.back()].channels.push_back(words.at(at++));
      }
    } else if (word == "}") {
      open.pop_back();
    }
  }
  at += 1;  // MOTION
  EXPECT_EQ("Frames:", words.at(at));
  const int frames = std::stoi(words.at(at + 1));
  at += 5;  // Frames: N Frame Time: t
  size_t width = 0;
  for (const Bvh::Joint& joint : bvh.joints) width += joint.channels.size();
  for (int f = 0; f < frames; ++f) {
    std::vector<double> row;
    for (size_t c = 0; c < width; ++c) row.push_back(number());
    bvh.rows.push_back(row);
  }
  return bvh;
}

// Each joint's model-space transform at one row: the OFFSET with each
// position channel in place of its axis (as the channel values are
// positions, not added motion), then the rotation channels composed in
// their order.
std::vector<Transform> BvhModel(const Bvh& bvh,
                                const std::vector<double>& row) {
  std::vector<Transform> model;
  size_t at = 0;
  for (const Bvh::Joint& joint : bvh.joints) {
    double position[3] = {joint.offset[0], joint.offset[1], joint.offset[2]};
    Transform rotation;
    for (const std::string& channel : joint.channels) {
      const double value = row[at++];
      const int axis = channel[0] - 'X';
      if (channel.find("position") != std::string::npos) {
        position[axis] = value;
      } else {
        rotation = rotation * Rotation(axis == 0, axis == 1, axis == 2, value);
      }
    }
    const Transform local =
        Translation(position[0], position[1], position[2]) * rotation;
    model.push_back(joint.parent >= 0 ? model[joint.parent] * local : local);
  }
  return model;
}

class BvhSample : public ::testing::TestWithParam<const char*> {};

TEST_P(BvhSample, EveryFrameIsItsRow) {
  const std::string input = kSamples + "/bvh/" + GetParam();
  const Bvh bvh = ReadBvh(input);
  TempDir dir;
  const kin_parse::KinFile file = Export(input, 0, dir);
  ASSERT_EQ(bvh.joints.size(), file.bones.size());
  for (size_t j = 0; j < bvh.joints.size(); ++j) {
    EXPECT_EQ(bvh.joints[j].name, file.bones[j].name);
    EXPECT_EQ(bvh.joints[j].parent, file.bones[j].parent);
  }
  ASSERT_EQ(bvh.rows.size(), file.frames.size());
  for (size_t n = 0; n < bvh.rows.size(); ++n) {
    const std::vector<Transform> model = BvhModel(bvh, bvh.rows[n]);
    for (size_t j = 0; j < model.size(); ++j) {
      const int parent = bvh.joints[j].parent;
      pose_math::ExpectRecord(
          file.frames[n].records[j],
          pose_math::Record(model[j], parent >= 0 ? &model[parent] : nullptr),
          1e-5, "frame " + std::to_string(n) + " " + bvh.joints[j].name);
    }
    if (::testing::Test::HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, BvhSample,
                         ::testing::Values("jumping_jacks.bvh", "dab.bvh",
                                           "test_mocapbank.bvh",
                                           "test_simple.bvh"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return fs::path(info.param).stem().string();
                         });

// Assimp's reading of a COLLADA file, sampled between its keys: positions
// and scales linear, rotations by the shorter arc (exact at its keys).
class AssimpReference {
 public:
  explicit AssimpReference(const std::string& path) {
    importer_.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
    importer_.SetPropertyBool(AI_CONFIG_IMPORT_COLLADA_USE_COLLADA_NAMES, true);
    scene_ = importer_.ReadFile(path, 0);
    if (scene_ == nullptr) return;
    for (unsigned a = 0; a < scene_->mNumAnimations; ++a) {
      const aiAnimation* animation = scene_->mAnimations[a];
      for (unsigned c = 0; c < animation->mNumChannels; ++c) {
        channels_[animation->mChannels[c]->mNodeName.C_Str()] = {
            animation->mChannels[c], animation->mTicksPerSecond};
      }
    }
  }
  bool ok() const { return scene_ != nullptr; }

  // The model-space transform of node `name` at `seconds`, from the file's
  // top-level nodes down (Assimp's root, the visual scene, left out).
  Transform Model(const std::string& name, double seconds) const {
    Transform model;
    for (const aiNode* node = scene_->mRootNode->FindNode(name.c_str());
         node != nullptr && node != scene_->mRootNode; node = node->mParent) {
      model = Local(node, seconds) * model;
    }
    return model;
  }

 private:
  template <typename Key>
  static void Bracket(const Key* keys, unsigned count, double ticks,
                      unsigned* a, unsigned* b, double* blend) {
    *a = *b = 0;
    *blend = 0;
    while (*a + 1 < count && keys[*a + 1].mTime <= ticks) ++*a;
    *b = *a;
    if (ticks <= keys[0].mTime || *a + 1 >= count) return;
    *b = *a + 1;
    *blend = (ticks - keys[*a].mTime) / (keys[*b].mTime - keys[*a].mTime);
  }

  Transform Local(const aiNode* node, double seconds) const {
    const auto found = channels_.find(node->mName.C_Str());
    if (found == channels_.end()) {
      const aiMatrix4x4& m = node->mTransformation;
      const double rows[16] = {m.a1, m.a2, m.a3, m.a4, m.b1, m.b2, m.b3, m.b4,
                               m.c1, m.c2, m.c3, m.c4, 0,    0,    0,    1};
      return pose_math::FromRows(rows);
    }
    const aiNodeAnim* c = found->second.first;
    const double ticks = seconds * found->second.second;
    unsigned a, b;
    double t;
    Bracket(c->mPositionKeys, c->mNumPositionKeys, ticks, &a, &b, &t);
    const aiVector3D& p0 = c->mPositionKeys[a].mValue;
    const aiVector3D& p1 = c->mPositionKeys[b].mValue;
    const Transform position =
        Translation(p0.x + (p1.x - p0.x) * t, p0.y + (p1.y - p0.y) * t,
                    p0.z + (p1.z - p0.z) * t);
    Bracket(c->mScalingKeys, c->mNumScalingKeys, ticks, &a, &b, &t);
    const aiVector3D& s0 = c->mScalingKeys[a].mValue;
    const aiVector3D& s1 = c->mScalingKeys[b].mValue;
    Transform scale;
    scale.m[0][0] = s0.x + (s1.x - s0.x) * t;
    scale.m[1][1] = s0.y + (s1.y - s0.y) * t;
    scale.m[2][2] = s0.z + (s1.z - s0.z) * t;
    Bracket(c->mRotationKeys, c->mNumRotationKeys, ticks, &a, &b, &t);
    const aiQuaternion& q0 = c->mRotationKeys[a].mValue;
    aiQuaternion q1 = c->mRotationKeys[b].mValue;
    double dot = q0.w * q1.w + q0.x * q1.x + q0.y * q1.y + q0.z * q1.z;
    const double sign = dot < 0 ? -1 : 1;
    dot = std::min(1.0, std::fabs(dot));
    const double angle = std::acos(dot);
    const double w0 =
        angle > 1e-9 ? std::sin((1 - t) * angle) / std::sin(angle) : 1 - t;
    const double w1 =
        (angle > 1e-9 ? std::sin(t * angle) / std::sin(angle) : t) * sign;
    double q[4] = {w0 * q0.w + w1 * q1.w, w0 * q0.x + w1 * q1.x,
                   w0 * q0.y + w1 * q1.y, w0 * q0.z + w1 * q1.z};
    const double n =
        std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (double& v : q) v /= n;
    const double half = std::acos(std::clamp(q[0], -1.0, 1.0));
    const double axis = std::sqrt(q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    const Transform rotation =
        axis > 1e-12 ? Rotation(q[1], q[2], q[3], half * 360 / M_PI)
                     : Transform();
    return position * rotation * scale;
  }

  Assimp::Importer importer_;
  const aiScene* scene_ = nullptr;
  std::map<std::string, std::pair<const aiNodeAnim*, double>> channels_;
};

class ColladaSample : public ::testing::TestWithParam<const char*> {};

TEST_P(ColladaSample, EveryFrameOnAKeyIsAssimpsKey) {
  const std::string input = kSamples + "/collada/" + GetParam();
  const AssimpReference reference(input);
  ASSERT_TRUE(reference.ok());
  const Result<SourceScene> imported = FileImporter().Import(input);
  ASSERT_TRUE(imported.ok()) << imported.error().message;
  TempDir dir;
  for (size_t clip = 0; clip < imported.value().animations.size(); ++clip) {
    const kin_parse::KinFile file = Export(input, static_cast<int>(clip), dir);
    ASSERT_FALSE(file.frames.empty());
    for (const auto& frame : file.frames) {
      // Keys every 1/24 s, the rate kin takes from their spacing: every
      // frame lies on one (frame 0 before the first, where it holds).
      const double seconds = frame.offset / 24.0;
      std::vector<Transform> model;
      for (size_t i = 0; i < file.bones.size(); ++i) {
        model.push_back(reference.Model(file.bones[i].name, seconds));
        const int parent = file.bones[i].parent;
        pose_math::ExpectRecord(
            frame.records[i],
            pose_math::Record(model[i], parent >= 0 ? &model[parent] : nullptr),
            1e-5,
            "frame " + std::to_string(frame.offset) + " " + file.bones[i].name);
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, ColladaSample,
                         ::testing::Values("RiggedSimple.dae",
                                           "box_nested_animation.dae"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return fs::path(info.param).stem().string();
                         });

}  // namespace
}  // namespace kin::host
