// A node's local transform from its parts (`source_curves.h`): the product
// of translations, Euler rotations and scales, each taking a property's
// vector, and of rotations about an axis, matrices, look-ats and skews,
// each taking a few consecutive properties, the first part outermost
// (applied last).
//
// Euler angles are in degrees and named by the order in which their axes
// apply: kXyz turns about X first, then Y, then Z, so R = Rz * Ry * Rx, and
// likewise for the five other orders. Each turn is right-handed about a
// fixed axis of the parent space. An inverse part is the part undone: a
// translation by -v, the rotation's inverse, a scale by 1/s per axis (a
// zero factor stays 0: the transform is then singular either way, and the
// sampler takes a singular transform's rotation as the identity).
#ifndef KIN_HOST_SOURCE_TRANSFORM_PARTS_H_
#define KIN_HOST_SOURCE_TRANSFORM_PARTS_H_

#include <vector>

#include "host/base/transform_math.h"
#include "host/source/source_curves.h"

namespace kin::host {

// The rotation of Euler angles `degrees` (x, y, z) applied in `order`.
Quat EulerToQuat(const Vec3& degrees, EulerOrder order);

// Euler angles in degrees, each in [-180, 180], that give the unit
// rotation `rotation` in `order`. Where two axes line up (the middle angle
// at +-90 degrees) the last angle is 0. Not a number in gives 0s.
Vec3 QuatToEuler(const Quat& rotation, EulerOrder order);

// How many consecutive properties a part of `kind` takes, from its
// `property` on: 1, or 2 to 4 for the kinds of more than three numbers.
int PartPropertyCount(TransformPart::Kind kind);

// `part` alone, taking `values[0]` to `values[PartPropertyCount - 1]`, its
// properties' vectors in order. A rotation about a zero axis, a look-at
// whose eye is its target or whose up lies along its view, and a skew
// whose axes are parallel are the identity; an inverse of a singular
// matrix is the identity too.
Affine PartTransform(const TransformPart& part, const Vec3* values);

// The product of `parts` in order, part i taking the vectors of its
// properties from `properties[parts[i].property]` on; a part whose
// properties are not all in `properties` is left out (the identity).
Affine PartsTransform(const std::vector<TransformPart>& parts,
                      const std::vector<Vec3>& properties);

}  // namespace kin::host

#endif  // KIN_HOST_SOURCE_TRANSFORM_PARTS_H_
