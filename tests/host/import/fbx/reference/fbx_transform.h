// A model's transform relative to its parent, by the FBX transform formula
//   T · Roff · Rp · Rpre · R · Rpost^-1 · Rp^-1 · Soff · Sp · S · Sp^-1
// (translation, rotation offset and pivot, pre-rotation, rotation, inverse
// post-rotation, the pivot undone, scaling offset and pivot, scaling, the
// pivot undone), as the FBX SDK documentation of node transforms gives it.
// Rpre and Rpost are Euler angles in XYZ order, R in the node's
// RotationOrder. With RotationActive off the rotation order, pre- and
// post-rotation are not applied (the FBX SDK's SetRotationActive: "When
// this flag is set to false, the RotationOrder, the Pre/Post rotation
// values and the rotation limits should be ignored"). The geometric
// transform moves only the node's own geometry, not the node nor its
// children (FBX SDK: "not inherited across the node hierarchy"), and plays
// no part here. Every property is the layered value at the time
// (fbx_layers.h), so animated pivots and offsets move too.
//
// A model's world transform follows its InheritType, by the formula of the
// FBX SDK's own transform sample (a node's global matrix from its parent's):
//   - LRM = Rpre · R · Rpost^-1 (the local rotation), LSM = S (the Lcl
//     Scaling matrix); the parent's world matrix GXp has the rotation GRMp
//     and the scale and shear GSMp = GRMp^-1 · GXp without its
//     translation, GRMp being the rotation that keeps the direction of
//     GXp's X axis and turns Y into the plane of its X and Y axes (so GSMp
//     is upper triangular);
//   - the world linear part is, for type 1 (RSrs) GRMp · GSMp · LRM · LSM
//     (the plain product of the matrices), for type 0 (RrSs)
//     GRMp · LRM · GSMp · LSM (the parent's scale applied after the
//     model's rotation), for type 2 (Rrs) GRMp · LRM · (GSMp · LSMp^-1) · LSM
//     (the parent's own Lcl Scaling LSMp left out);
//   - the world translation is GXp applied to the translation of the whole
//     local matrix above (pivots and offsets included);
//   - other types are composed as type 1 (and noted when read).
// A converter built on the FBX SDK (2019.2) agreed with this on the samples
// with types 0 and 2 (MotionBuilder's all-RrSs sausage, Maya's mixed 1/2
// rig) at every baked frame: each node's local matrix GXp^-1 · GX, which it
// writes as a translation, rotation and scale, matched in translation and
// X axis to 1e-7 and, but for type-2 nodes (to which it gives scale 1 of its
// own accord), in scale; recomposing the nodes as it does gave its joints'
// positions to 3e-6. With GRMp the polar rotation instead, a type-2 joint
// below a sheared parent is off by 40% of its bone's length.
#ifndef KIN_TESTS_HOST_IMPORT_FBX_REFERENCE_FBX_TRANSFORM_H_
#define KIN_TESTS_HOST_IMPORT_FBX_REFERENCE_FBX_TRANSFORM_H_

#include "fbx_math.h"
#include "fbx_scene.h"

namespace fbx_reference {

// The rotation order Lcl Rotation is in (0 with RotationActive off).
int EffectiveRotationOrder(const Model& model);

// The model's InheritType: 0 (RrSs) when absent, as FBX's model template
// has it; values other than 0, 1 and 2 are composed as 1.
int InheritTypeOf(const Model& model);

// What the world transforms need of a model's local transform at a time.
struct LocalParts {
  Affine matrix;  // the whole formula above
  Quat rotation;  // LRM: Rpre · R · Rpost^-1
  Vec3 scaling;   // LSM: Lcl Scaling
};

LocalParts LocalTransform(const Scene& scene, const Stack& stack, int model,
                          double ticks, double snap);

// The world transform of a model with InheritType `inheritType` and local
// parts `local`, below a parent whose world transform is `parentWorld` and
// whose local parts are `parent`.
Affine WorldTransform(int inheritType, const LocalParts& local,
                      const Affine& parentWorld, const LocalParts& parent);

}  // namespace fbx_reference

#endif  // KIN_TESTS_HOST_IMPORT_FBX_REFERENCE_FBX_TRANSFORM_H_
