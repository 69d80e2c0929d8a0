// An independent reading of a COLLADA file for the tests: what every record
// of every frame of every clip of `kin export` must be, computed from the
// file alone, with none of the host's code.
//
// It reads the XML with tinyxml2 (collada_document.h), the visual scene's
// nodes, transform elements and skins (collada_scene.h), every channel and
// clip (collada_animation.h), evaluates each sampler as COLLADA draws it
// (collada_curve.h), builds each node's transform from its elements
// (collada_transform.h), and applies kin's bone and record rules:
//   - bones: in a file with a skin, every joint of every skin, the nodes
//     above them up to their lowest common ancestor, and every node below a
//     bone that is not a mesh, camera or light nor below one; without a
//     skin, the nodes any clip animates (cameras and lights aside) and the
//     nodes above them up to their common ancestor. A bone "root" with the
//     identity transform stands above them when that ancestor would be the
//     visual scene itself. Pre-order, children in file order;
//   - records: the root bone's model-space position and rotation; every
//     other bone's position R_parent^-1 (p - p_parent) and rotation
//     R_parent^-1 R, R being the rotation nearest to the model-space linear
//     part (with all three axes negated where it mirrors). Model space is
//     the visual scene's: no change of axes or unit;
//   - clips: collada_animation.h; frame n lies n / fps seconds after the
//     clip's start (30 frames a second unless told), and the last frame is
//     the last at or before its end (floor(length · fps + 0.001)); a key
//     within a thousandth of a frame of a frame's time is on it.
#ifndef KIN_TESTS_HOST_IMPORT_COLLADA_REFERENCE_COLLADA_REFERENCE_H_
#define KIN_TESTS_HOST_IMPORT_COLLADA_REFERENCE_COLLADA_REFERENCE_H_

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "collada_animation.h"
#include "collada_document.h"
#include "collada_scene.h"

namespace collada_reference {

// kin's frame rate for COLLADA files, which state none.
constexpr double kDefaultFps = 30;

struct Record {
  std::array<double, 3> position;
  std::array<double, 4> rotation;  // x, y, z, w
};

struct Bone {
  std::string name;  // the node's; "root"
  int parent = -1;   // index into the bones
  int node = -1;     // index into the scene's nodes; -1 for "root"
};

struct Clip {
  std::string name;
  double start = 0;  // seconds
  double end = 0;
};

class ColladaReference {
 public:
  // Reads the COLLADA file at `path`, or its text (`what` names it in
  // errors). Throws std::runtime_error when the file holds something this
  // reference does not read, or no skeleton.
  static ColladaReference FromFile(const std::string& path);
  static ColladaReference FromText(const std::string& text,
                                   const std::string& what);

  const std::vector<Clip>& Clips() const { return clips_; }
  const std::vector<Bone>& Bones() const { return bones_; }
  // What the file holds that the reference leaves out.
  const std::vector<std::string>& Notes() const { return notes_; }

  // The number of frames of `clip` at `fps`.
  int FrameCount(int clip, double fps = kDefaultFps) const;
  // Every bone's record at frame `frame` of `clip` at `fps`.
  std::vector<Record> Frame(int clip, int frame,
                            double fps = kDefaultFps) const;
  // Every bone's record at `seconds` on the file's time line (not the
  // clip's), keys within `snap` seconds taken as on the time.
  std::vector<Record> Pose(int clip, double seconds, double snap) const;
  // Every node's model-space transform at `seconds` of `clip`.
  std::vector<Affine> NodeTransforms(int clip, double seconds,
                                     double snap) const;

  const Scene& scene() const { return scene_; }
  const Animations& animations() const { return animations_; }
  // The index of the first node called `name`; -1 when none is.
  int NodeNamed(const std::string& name) const;

 private:
  ColladaReference(std::shared_ptr<const Document> document, Scene scene,
                   Animations animations);
  void ChooseBones();

  std::shared_ptr<const Document> document_;  // the nodes point into it
  Scene scene_;
  Animations animations_;
  std::vector<Clip> clips_;
  std::vector<Bone> bones_;
  std::vector<std::string> notes_;
};

}  // namespace collada_reference

#endif  // KIN_TESTS_HOST_IMPORT_COLLADA_REFERENCE_COLLADA_REFERENCE_H_
