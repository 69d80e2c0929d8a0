#include "host/import/assimp/assimp_importer.h"

#include <assimp/config.h>
#include <assimp/scene.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cctype>
#include <cmath>
#include <exception>
#include <filesystem>
#include <map>
#include <new>
#include <optional>
#include <utility>

#include "host/import/assimp/blitz_frames.h"
#include "host/import/assimp/format_axes.h"
#include "host/import/assimp/hl1_mdl.h"
#include "host/import/assimp/md5_frame_rate.h"
#include "host/import/assimp/ticks.h"

namespace kin::host {
namespace {

Vec3 ToVec3(const aiVector3D& v) { return {v.x, v.y, v.z}; }
Quat ToQuat(const aiQuaternion& q) { return {q.w, q.x, q.y, q.z}; }

// glTF nodes without a name come out of Assimp as "nodes[N]".
bool IsGeneratedGltfName(const std::string& name) {
  const std::string prefix = "nodes[";
  if (name.size() < prefix.size() + 2 || name.rfind(prefix, 0) != 0 ||
      name.back() != ']') {
    return false;
  }
  const std::string digits =
      name.substr(prefix.size(), name.size() - prefix.size() - 1);
  return std::all_of(digits.begin(), digits.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
}

// What a node carries: Assimp attaches meshes to nodes by index, and names
// each camera and light after the node that holds it.
NodeKind KindOf(const aiScene& source, const aiNode& node) {
  if (node.mNumMeshes > 0) return NodeKind::kMesh;
  for (unsigned i = 0; i < source.mNumCameras && source.mCameras; ++i) {
    if (source.mCameras[i] && source.mCameras[i]->mName == node.mName) {
      return NodeKind::kCamera;
    }
  }
  for (unsigned i = 0; i < source.mNumLights && source.mLights; ++i) {
    if (source.mLights[i] && source.mLights[i]->mName == node.mName) {
      return NodeKind::kLight;
    }
  }
  return NodeKind::kPlain;
}

// Copies the node tree in pre-order, iteratively (files can nest deeply).
void CopyNodes(const aiScene& source, SourceScene* scene,
               std::map<std::string, int>* byName) {
  std::vector<std::pair<const aiNode*, int>> stack{{source.mRootNode, -1}};
  while (!stack.empty()) {
    const auto [node, parent] = stack.back();
    stack.pop_back();
    SourceNode copy;
    copy.name = node->mName.C_Str();
    copy.parent = parent;
    copy.generatedName =
        IsGeneratedGltfName(copy.name) || IsAssimpNameForUnnamedNode(copy.name);
    copy.kind = KindOf(source, *node);
    aiVector3D scale, position;
    aiQuaternion rotation;
    node->mTransformation.Decompose(scale, rotation, position);
    copy.position = ToVec3(position);
    copy.rotation = Normalized(ToQuat(rotation));
    copy.scale = ToVec3(scale);
    const int index = static_cast<int>(scene->nodes.size());
    byName->emplace(copy.name, index);  // the first node of a name wins
    scene->nodes.push_back(std::move(copy));
    if (node->mChildren == nullptr) continue;
    for (unsigned i = node->mNumChildren; i-- > 0;) {
      if (node->mChildren[i] != nullptr) {
        stack.emplace_back(node->mChildren[i], index);
      }
    }
  }
}

void CopySkin(const aiScene& source, const std::map<std::string, int>& byName,
              SourceScene* scene) {
  std::vector<char> seen(scene->nodes.size(), 0);
  for (unsigned m = 0; m < source.mNumMeshes && source.mMeshes; ++m) {
    const aiMesh* mesh = source.mMeshes[m];
    if (mesh == nullptr || mesh->mBones == nullptr) continue;
    for (unsigned b = 0; b < mesh->mNumBones; ++b) {
      if (mesh->mBones[b] == nullptr) continue;
      const std::string name = mesh->mBones[b]->mName.C_Str();
      const auto found = byName.find(name);
      if (found == byName.end()) {
        scene->warnings.push_back("skin joint '" + name +
                                  "' names no node; it is left out");
        continue;
      }
      if (!seen[found->second]) {
        seen[found->second] = 1;
        scene->skinJoints.push_back(found->second);
      }
    }
  }
}

// The highest tick rate of a DirectX file taken as its frame rate; above
// it (4,800 ticks a second is common) ticks measure time only.
constexpr double kMaxTickFrameRate = 240;

// Copies one animation; key times are divided by `rate` ticks per second.
SourceAnimation CopyAnimation(const aiAnimation& source,
                              const std::map<std::string, int>& byName,
                              double rate, std::vector<std::string>* warnings) {
  SourceAnimation animation;
  animation.name = source.mName.C_Str();
  animation.ticksPerSecond = source.mTicksPerSecond;
  animation.durationSeconds = source.mDuration / rate;
  int unbound = 0;
  for (unsigned c = 0; c < source.mNumChannels && source.mChannels; ++c) {
    const aiNodeAnim* channel = source.mChannels[c];
    if (channel == nullptr) continue;
    const auto found = byName.find(channel->mNodeName.C_Str());
    if (found == byName.end()) {
      ++unbound;
      continue;
    }
    SourceChannel copy;
    copy.node = found->second;
    for (unsigned k = 0;
         k < channel->mNumPositionKeys && channel->mPositionKeys; ++k) {
      const aiVectorKey& key = channel->mPositionKeys[k];
      copy.positions.push_back({key.mTime / rate, ToVec3(key.mValue)});
    }
    for (unsigned k = 0;
         k < channel->mNumRotationKeys && channel->mRotationKeys; ++k) {
      const aiQuatKey& key = channel->mRotationKeys[k];
      copy.rotations.push_back({key.mTime / rate, ToQuat(key.mValue)});
    }
    for (unsigned k = 0; k < channel->mNumScalingKeys && channel->mScalingKeys;
         ++k) {
      const aiVectorKey& key = channel->mScalingKeys[k];
      copy.scales.push_back({key.mTime / rate, ToVec3(key.mValue)});
    }
    animation.channels.push_back(std::move(copy));
  }
  if (unbound > 0) {
    warnings->push_back("animation '" + animation.name +
                        "': " + std::to_string(unbound) +
                        " channels name no node and are ignored");
  }
  return animation;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

// Marks the nodes Assimp made up, and puts the records back in the file's
// own axes (`format_axes.h`).
void KeepFileAxesAndNodes(const std::string& fileName, SourceScene* scene) {
  const std::string extension =
      Lower(std::filesystem::path(fileName).extension().string());
  const FormatAxes* format = FindFormatAxes(fileName);
  for (size_t i = 1; i < scene->nodes.size(); ++i) {
    scene->nodes[i].fromImporter = IsAssimpMadeName(scene->nodes[i].name);
  }
  // Assimp's root for a COLLADA archive is the visual scene, no node of
  // the file.
  scene->rootFromImporter = extension == ".zae" ||
                            (format != nullptr && format->rootFromImporter) ||
                            IsAssimpMadeName(scene->nodes[0].name);
  if (format == nullptr) return;
  UndoAssimpAxisChange(format->change, scene);
  scene->axes = AxesOfConvention(format->convention);
}

// Assimp catches what its importers throw and keeps it: its own errors for
// a file it cannot read, whose text `GetErrorString` gives, and
// std::bad_alloc when memory ran out, which is thrown again here so that it
// is reported as running out of memory.
void RethrowOutOfMemory(const std::exception_ptr& caught) {
  if (!caught) return;
  try {
    std::rethrow_exception(caught);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    // Assimp's own error: its text is the reason.
  }
}

}  // namespace

Result<SourceScene> AssimpImporter::Import(const std::string& path) const {
  try {
    Assimp::Importer importer;
    // No stick-figure mesh for a skeleton, whose bones would pass for a
    // skin.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
    // A .zae COLLADA archive keeps the names COLLADA gives its nodes.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_COLLADA_USE_COLLADA_NAMES, true);
    if (Status refused = RefuseHalfLife1Model(path); !refused) {
      return std::move(refused).error();
    }
    const aiScene* source = importer.ReadFile(path, 0);
    if (source == nullptr) {
      RethrowOutOfMemory(importer.GetException());
      const std::string reason = importer.GetErrorString();
      return InvalidInput(reason.empty() ? "the format is not recognised"
                                         : reason);
    }
    if (source->mRootNode == nullptr) {
      return InvalidInput("the file holds no node hierarchy");
    }
    SourceScene scene;
    // Assimp keys an MD5 animation by frame at 24 frames per second,
    // whatever the file says (`md5_frame_rate.h`).
    const std::string fileName =
        Lower(std::filesystem::path(path).filename().string());
    std::optional<double> md5Rate;
    if (fileName.size() > 8 &&
        (fileName.rfind(".md5anim") == fileName.size() - 8 ||
         fileName.rfind(".md5mesh") == fileName.size() - 8)) {
      md5Rate = Md5FrameRate(path);
    }
    // A .b3d file keys by frame, numbered from 1, at its ANIM rate
    // (`blitz_frames.h`).
    const bool blitz =
        fileName.size() > 4 && fileName.rfind(".b3d") == fileName.size() - 4;
    // A DirectX file keys at its AnimTicksPerSecond; at a frame rate (up to
    // kMaxTickFrameRate) each tick is a frame, as exporters write them.
    const bool directx =
        fileName.size() > 2 && fileName.rfind(".x") == fileName.size() - 2;
    std::map<std::string, int> byName;
    CopyNodes(*source, &scene, &byName);
    CopySkin(*source, byName, &scene);
    for (unsigned a = 0; a < source->mNumAnimations && source->mAnimations;
         ++a) {
      const aiAnimation* animation = source->mAnimations[a];
      if (animation == nullptr) continue;
      const double rate =
          md5Rate
              ? *md5Rate
              : EffectiveTickRate(animation->mTicksPerSecond,
                                  animation->mName.C_Str(), &scene.warnings);
      scene.animations.push_back(
          CopyAnimation(*animation, byName, rate, &scene.warnings));
      if (md5Rate) scene.animations.back().ticksPerSecond = *md5Rate;
      if (directx && rate <= kMaxTickFrameRate) scene.frameRate = rate;
      if (blitz) {
        KeepBlitzFrames(animation->mDuration, rate, &scene.animations.back());
        scene.frameRate = rate;
      }
    }
    if (md5Rate && !scene.animations.empty()) scene.frameRate = md5Rate;
    KeepFileAxesAndNodes(fileName, &scene);
    return scene;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

const std::vector<std::string>& AssimpExtensions() {
  static const std::vector<std::string> extensions = [] {
    std::vector<std::string> list;
    std::string text;  // "*.3d;*.3ds;..."
    Assimp::Importer().GetExtensionList(text);
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find(';', at);
      if (end == std::string::npos) end = text.size();
      std::string pattern = Lower(text.substr(at, end - at));
      at = end + 1;
      if (pattern.rfind("*.", 0) == 0) pattern.erase(0, 1);
      if (pattern.size() < 2 || pattern[0] != '.') continue;
      if (std::find(list.begin(), list.end(), pattern) == list.end()) {
        list.push_back(std::move(pattern));
      }
    }
    return list;
  }();
  return extensions;
}

}  // namespace kin::host
