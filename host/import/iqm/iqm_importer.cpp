/*
 * Turns a checked `IqmFile` into a `SourceScene`. `ReadIqm` parses the bytes, `AddNodes` lays out
 * an added root and then one node per joint, or per pose when there are no joints, and `MakeClip`
 * builds one clip per animation by sampling every pose's ten channels through `PartsAt` and
 * `IqmChannelValue`. Node indexes are shifted by one throughout because node 0 is the added root,
 * so a file parent of -1 lands on that root. `Read` counts each animation's keys with `KeysOf`
 * before building its clip, so `kMaxIqmKeys` is checked ahead of the memory it bounds.
 */
#include "host/import/iqm/iqm_importer.h"

#include <utility>

#include "base/whole_file.h"
#include "host/import/iqm/iqm_file.h"

namespace kin::host {
namespace {

// The rate of an animation that states none that can be used.
constexpr double kFallbackRate = 30;

// A quaternion as IQM stores it (x y z w) in kin's order (w first),
// normalised; `zero` is set when it has no length (taken as no rotation).
Quat RotationOf(double x, double y, double z, double w, bool* zero) {
  // kin's `Quat` takes w first, so the file's fourth value moves to the front here.
  const Quat q{w, x, y, z};
  *zero = x * x + y * y + z * z + w * w == 0;
  return Normalized(q);
}

// One pose's parts at one frame, from its channels.
struct Parts {
  Vec3 position;
  Quat rotation;
  Vec3 scale;
  bool zeroRotation = false;
};

// Channels 0 to 2 are position, 3 to 6 rotation x y z w, and 7 to 9 scale, in the order `IqmPose`
// gives them.
Parts PartsAt(const IqmFile& file, size_t pose, uint32_t frame) {
  auto value = [&](int c) { return IqmChannelValue(file, pose, frame, c); };
  Parts parts;
  parts.position = {value(0), value(1), value(2)};
  parts.rotation =
      RotationOf(value(3), value(4), value(5), value(6), &parts.zeroRotation);
  parts.scale = {value(7), value(8), value(9)};
  return parts;
}

// The nodes: a root, then one per joint (or, without joints, per pose).
void AddNodes(const IqmFile& file, SourceScene* scene) {
  SourceNode root;
  root.name = "iqm_root";
  root.generatedName = true;
  scene->nodes.push_back(std::move(root));
  int zeroRotations = 0;
  for (const IqmJoint& joint : file.joints) {
    SourceNode node;
    node.name = joint.name;
    // A file parent of -1 becomes 0, the added root; parent j becomes node j + 1, because joint j
    // sits at node j + 1.
    node.parent = joint.parent + 1;
    node.position = {joint.translate[0], joint.translate[1],
                     joint.translate[2]};
    bool zero = false;
    node.rotation = RotationOf(joint.rotate[0], joint.rotate[1],
                               joint.rotate[2], joint.rotate[3], &zero);
    // The bool adds as 0 or 1, so one warning after the loop can give the total.
    zeroRotations += zero;
    node.scale = {joint.scale[0], joint.scale[1], joint.scale[2]};
    scene->nodes.push_back(std::move(node));
  }
  // Poses stand in for joints only when the file has no joints at all; with joints, the poses only
  // animate.
  if (file.joints.empty() && !file.poses.empty()) {
    scene->warnings.push_back(
        file.frameCount > 0
            ? "the IQM file has no joints: the poses give the hierarchy and "
              "frame 0 of the file the rest pose"
            : "the IQM file has no joints and no frames: the poses give the "
              "hierarchy and their channel offsets the rest pose");
    for (size_t p = 0; p < file.poses.size(); ++p) {
      SourceNode node;
      node.name = "pose_" + std::to_string(p);
      node.generatedName = true;
      node.parent = file.poses[p].parent + 1;
      Parts rest;
      // With frames, frame 0 is the rest pose. Without frames there is no 16-bit value to scale,
      // so each channel is just its offset.
      if (file.frameCount > 0) {
        rest = PartsAt(file, p, 0);
      } else {
        const IqmPose& pose = file.poses[p];
        rest.position = {pose.offset[0], pose.offset[1], pose.offset[2]};
        rest.rotation =
            RotationOf(pose.offset[3], pose.offset[4], pose.offset[5],
                       pose.offset[6], &rest.zeroRotation);
        rest.scale = {pose.offset[7], pose.offset[8], pose.offset[9]};
      }
      zeroRotations += rest.zeroRotation;
      node.position = rest.position;
      node.rotation = rest.rotation;
      node.scale = rest.scale;
      scene->nodes.push_back(std::move(node));
    }
  }
  if (zeroRotations > 0) {
    scene->warnings.push_back(std::to_string(zeroRotations) +
                              " IQM rest rotations of zero length were taken "
                              "as no rotation");
  }
}

// Whether the frames drive any of channels `first` to `first + count - 1`
// of `pose`.
bool Driven(const IqmPose& pose, int first, int count) {
  // Shifts the mask so that channel `first` is bit 0 and keeps the low `count` bits. For example,
  // mask 0b1010 with (0, 3) gives 0b010, so translate is driven; with (3, 4) it gives 0b1, so
  // rotate is driven.
  return (pose.mask >> first & ((1u << count) - 1)) != 0;
}

// The clip of `source`: every pose's parts keyed at every frame it drives
// them, once where it does not. Counts the zero rotations it keys in
// `*zeroRotations`.
SourceAnimation MakeClip(const IqmFile& file, const IqmAnimation& source,
                         double rate, int* zeroRotations) {
  SourceAnimation clip;
  clip.name = source.name;
  clip.ticksPerSecond = rate;
  clip.frameRate = rate;
  // The last frame is keyed at (frames - 1) / rate, so the duration ends on it: 31 frames at 30
  // fps last 1 s. `Read` skips animations with no frames before calling this, so frames - 1 cannot
  // wrap.
  clip.durationSeconds = static_cast<double>(source.frames - 1) / rate;
  clip.endSeconds = clip.durationSeconds;
  for (size_t p = 0; p < file.poses.size(); ++p) {
    const IqmPose& pose = file.poses[p];
    SourceChannel channel;
    // Pose p drives node p + 1, which is joint p's node when there are joints and pose p's node
    // otherwise.
    channel.node = static_cast<int>(p) + 1;
    const bool moves = Driven(pose, 0, 3);
    const bool turns = Driven(pose, 3, 4);
    const bool scales = Driven(pose, 7, 3);
    for (uint32_t k = 0; k < source.frames; ++k) {
      const uint32_t frame = source.firstFrame + k;
      const double time = static_cast<double>(k) / rate;
      // A pose with no driven part needs only frame 0, so the later frames are skipped; this
      // matches `KeysOf`, which counts such parts once.
      if (k > 0 && !moves && !turns && !scales) break;
      const Parts parts = PartsAt(file, p, frame);
      // Frame 0 keys every part, so even an undriven part has one key.
      if (k == 0 || moves) channel.positions.push_back({time, parts.position});
      if (k == 0 || turns) {
        channel.rotations.push_back({time, parts.rotation});
        *zeroRotations += parts.zeroRotation;
      }
      if (k == 0 || scales) channel.scales.push_back({time, parts.scale});
    }
    clip.channels.push_back(std::move(channel));
  }
  return clip;
}

// How many keys `source` makes.
uint64_t KeysOf(const IqmFile& file, const IqmAnimation& source) {
  uint64_t keys = 0;
  for (const IqmPose& pose : file.poses) {
    // A part counts once per frame when it is driven and once otherwise. For example, a pose
    // driving only translate over 20 frames gives 20 + 1 + 1 = 22 keys.
    for (const auto& [first, count] : {std::pair{0, 3}, {3, 4}, {7, 3}}) {
      keys += Driven(pose, first, count) ? source.frames : 1;
    }
  }
  return keys;
}

Result<SourceScene> Read(std::string_view bytes) {
  Result<IqmFile> read = ReadIqm(bytes);
  if (!read) return read.error();
  const IqmFile& file = read.value();
  SourceScene scene;
  scene.rootFromImporter = true;
  AddNodes(file, &scene);
  if (file.blendWeights) {
    // Node j + 1 is joint j, so nodes 1 to the joint count become skin joints; pose-only nodes
    // never do.
    for (size_t j = 0; j < file.joints.size(); ++j) {
      scene.skinJoints.push_back(static_cast<int>(j) + 1);
    }
  }
  uint64_t keys = 0;
  int zeroRotations = 0;
  // Holds the rate of the last animation kept; `ratesDiffer` turns true once two kept rates
  // differ, and then the scene states no rate.
  std::optional<double> sharedRate;
  bool ratesDiffer = false;
  if (file.poses.empty() && !file.animations.empty()) {
    scene.warnings.push_back(
        "the IQM file has animations but no poses, so they move nothing: "
        "they are left out");
  }
  for (const IqmAnimation& source : file.animations) {
    if (file.poses.empty()) break;
    const std::string what = "IQM animation '" + source.name + "'";
    if (source.frames == 0) {
      scene.warnings.push_back(what + " has no frames and is left out");
      continue;
    }
    // The running total is checked before `MakeClip` runs, so a file that passes the limit fails
    // before its keys are built.
    keys += KeysOf(file, source);
    if (keys > kMaxIqmKeys) {
      return InvalidInput("the IQM animations give more than " +
                          std::to_string(kMaxIqmKeys) + " keys (" + what +
                          " passes it), more than kin "
                          "reads");
    }
    double rate = source.frameRate;
    // The negated test also catches NaN; zero and negative rates fall back to 30 as well.
    if (!(rate > 0)) {
      rate = kFallbackRate;
      scene.warnings.push_back(what + " states a frame rate of " +
                               std::to_string(source.frameRate) +
                               ": its frames are keyed at 30 fps");
    }
    if (source.loops) {
      scene.warnings.push_back(what +
                               " is marked to loop: the flag is not kept");
    }
    if (sharedRate && *sharedRate != rate) ratesDiffer = true;
    sharedRate = rate;
    scene.animations.push_back(MakeClip(file, source, rate, &zeroRotations));
  }
  // With no animation kept, `sharedRate` stays empty and so does the scene's rate.
  if (!ratesDiffer) scene.frameRate = sharedRate;
  if (zeroRotations > 0) {
    scene.warnings.push_back(std::to_string(zeroRotations) +
                             " IQM rotation keys of zero length were taken as "
                             "no rotation");
  }
  return scene;
}

}  // namespace

Result<SourceScene> ReadIqmScene(std::string_view bytes) {
  // Any exception thrown while reading, such as an allocation failure, becomes an error result
  // instead of escaping.
  try {
    return Read(bytes);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

Result<SourceScene> IqmImporter::Import(const std::string& path) const {
  // `ParseWholeFile` reads the file, refusing it past `kMaxIqmFileBytes`, and hands its bytes to
  // `ReadIqmScene`.
  return ParseWholeFile<SourceScene>(path, kMaxIqmFileBytes, "IQM",
                                     ReadIqmScene);
}

}  // namespace kin::host
