// Axes and units: how a file's coordinates are oriented and measured, and
// the change of basis that turns records into those of another convention.
//
// A convention names which axis points right, which up and which toward
// the viewer (front), each a signed world axis. The four common ones:
//   +Y up, right-handed (glTF): right +X, up +Y, front +Z
//   +Z up, right-handed (Blender): right +X, up +Z, front -Y
//   +Y up, left-handed (Unity): right +X, up +Y, front -Z
//   +Z up, left-handed (Unreal): right +X, up +Z, front +Y
// A change of handedness therefore mirrors the depth axis (Z for +Y up, Y
// for +Z up) and keeps right and up. Turning +Y up into +Z up, both
// right-handed, maps (x, y, z) to (x, -z, y).
//
// A change of basis C (a signed permutation) and a scale s turn a record
// into position s * C * p and rotation C * R * C^T: every bone, the root
// too, in parent or model space alike, so no bone is added or changed in
// meaning.
#ifndef KIN_HOST_BASE_AXES_H_
#define KIN_HOST_BASE_AXES_H_

#include <optional>
#include <string>

#include "base/result.h"
#include "host/base/transform_math.h"

namespace kin::host {

// A signed world axis: 0, 1, 2 for x, y, z and a sign.
struct SignedAxis {
  int axis = 0;
  int sign = 1;
};

struct Axes {
  SignedAxis right{0, 1};
  SignedAxis up{1, 1};
  SignedAxis front{2, 1};
};

// The four common conventions.
Axes YUpRightHanded();
Axes ZUpRightHanded();
Axes YUpLeftHanded();
Axes ZUpLeftHanded();

// The convention with `up` ("y" or "z") and handedness ("right" or
// "left"), right along +X.
Axes AxesOf(int upAxis, bool rightHanded);

// The right-handed frame whose up is `up`: the +Y up, right-handed
// convention turned so that +Y goes to `up` the shortest way (+Z gives +Z
// up, right-handed; -Y turns half a turn about X).
Axes RightHandedWithUp(const SignedAxis& up);

// "+Z", "-X": a signed axis as messages name it.
std::string AxisText(const SignedAxis& axis);

// True when right, up and front span a right-handed frame.
bool IsRightHanded(const Axes& axes);

// True when the three axes are distinct.
bool IsValid(const Axes& axes);

// "+Y up, right-handed", "+Z up, left-handed", or for any other frame
// "right +X, up -Z, front +Y".
std::string Describe(const Axes& axes);

// A change of basis and units, applied to positions and rotations.
class BasisChange {
 public:
  // The identity.
  BasisChange() = default;
  // From `from` to `to`, positions scaled by `scale`.
  BasisChange(const Axes& from, const Axes& to, double scale);

  bool IsIdentity() const;
  Vec3 Position(const Vec3& p) const;
  Quat Rotation(const Quat& q) const;
  double scale() const { return scale_; }

 private:
  double m_[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  double determinant_ = 1;
  double scale_ = 1;
};

// Metres per unit of the names `--units` takes ("m", "cm", "mm", "in",
// "ft"); a usage error for any other name.
Result<double> ParseUnit(const std::string& name);

// "m", "cm", ... for a unit of `metres` per unit when it is one of those,
// else "<metres> m".
std::string DescribeUnit(double metres);

}  // namespace kin::host

#endif  // KIN_HOST_BASE_AXES_H_
