// An independent reading of an FBX file for the tests: what every record of
// every frame of every clip of `kin export` must be, computed from the file
// alone, with none of the host's code.
//
// It reads binary and ASCII FBX 5.x, 6.x and 7.x (fbx_document.h), the
// models, skins and animation (fbx_scene.h), evaluates each curve as the FBX
// SDK does (fbx_curve.h), blends layers (fbx_layers.h), builds each node's
// transform by the full FBX formula and its world transform by its inherit
// type (fbx_transform.h), and applies kin's bone and record rules:
//   - bones: in a file with a skin, every joint of every skin cluster, the
//     models above them up to their lowest common ancestor, and every model
//     below a bone that is not a mesh, camera or light nor below one;
//     without a skin, the models any clip animates (cameras and lights
//     aside) and the models above them up to their common ancestor. A bone
//     "root" with the identity transform stands above them when that
//     ancestor would be the file's scene root. Pre-order, children in the
//     order of their connections;
//   - records: the root bone's model-space position and rotation; every
//     other bone's position R_parent^-1 (p - p_parent) and rotation
//     R_parent^-1 R, R being the rotation nearest to the model-space linear
//     part (with all three axes negated where it mirrors). Model space is
//     that of the file's top-level models: no change of axes or unit;
//   - clips: one per animation stack (7.x) or take (6.x, 5.x), named by it,
//     from its window's start to its stop (fbx_scene.h); frame n lies n / fps
//     seconds after the start, fps being the file's time mode (or custom
//     rate; 5.x: its Settings' FrameRate), and the last frame is the last
//     at or before the stop (floor(length · fps + 0.001)).
#ifndef KIN_TESTS_HOST_IMPORT_FBX_REFERENCE_FBX_REFERENCE_H_
#define KIN_TESTS_HOST_IMPORT_FBX_REFERENCE_FBX_REFERENCE_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fbx_scene.h"

namespace fbx_reference {

struct Record {
  std::array<double, 3> position;
  std::array<double, 4> rotation;  // x, y, z, w
};

struct Bone {
  std::string name;  // the model's name without its class; "root"
  int parent = -1;   // index into the bones
  int model = -1;    // index into the scene's models; -1 for "root"
};

struct Clip {
  std::string name;
  int64_t start = 0;  // ticks
  int64_t stop = 0;
};

class FbxReference {
 public:
  // Reads the FBX file at `path`, or the bytes of one (`what` names it in
  // errors). Throws std::runtime_error when the file holds something this
  // reference does not read, or no skeleton.
  static FbxReference FromFile(const std::string& path);
  static FbxReference FromBytes(const std::string& bytes,
                                const std::string& what);

  int Version() const { return scene_.version; }
  double FramesPerSecond() const { return scene_.framesPerSecond; }
  const std::vector<Clip>& Clips() const { return clips_; }
  const std::vector<Bone>& Bones() const { return bones_; }
  // What the file holds that the reference does not honour.
  const std::vector<std::string>& Notes() const { return scene_.notes; }

  // The number of frames of `clip` at `fps` (the file's own rate when 0).
  int FrameCount(int clip, double fps = 0) const;
  // Every bone's record at frame `frame` of `clip` at `fps` (the file's own
  // rate when 0); a key within a thousandth of a frame is on the frame.
  std::vector<Record> Frame(int clip, int frame, double fps = 0) const;
  // Every bone's record at `ticks` on the file's time line (not the clip's),
  // keys within `snap` ticks taken as on the time.
  std::vector<Record> Pose(int clip, double ticks, double snap) const;

  const Scene& scene() const { return scene_; }

 private:
  explicit FbxReference(Scene scene);
  void ChooseBones();

  Scene scene_;
  std::vector<Clip> clips_;
  std::vector<Bone> bones_;
};

}  // namespace fbx_reference

#endif  // KIN_TESTS_HOST_IMPORT_FBX_REFERENCE_FBX_REFERENCE_H_
