#include "fbx_transform.h"

#include "fbx_layers.h"

namespace fbx_reference {

int EffectiveRotationOrder(const Model& model) {
  if (model.Number("RotationActive", 0) == 0) return 0;
  const int order = static_cast<int>(model.Number("RotationOrder", 0));
  return order >= 0 && order < 6 ? order : 0;  // 6 (spheric) read as XYZ
}

int InheritTypeOf(const Model& model) {
  const int type = static_cast<int>(model.Number("InheritType", 0));
  return type >= 0 && type <= 2 ? type : 1;
}

LocalParts LocalTransform(const Scene& scene, const Stack& stack, int model,
                          double ticks, double snap) {
  const Model& m = scene.models[model];
  const bool active = m.Number("RotationActive", 0) != 0;
  const int order = EffectiveRotationOrder(m);
  const auto value = [&](const char* property) {
    return LayeredValue(scene, stack, model, property, order, ticks, snap);
  };
  const auto negated = [](Vec3 v) {
    for (double& c : v) c = -c;
    return v;
  };
  const Vec3 rotationPivot = value("RotationPivot");
  const Vec3 scalingPivot = value("ScalingPivot");
  const Quat pre = active ? EulerToQuat(value("PreRotation"), 0) : Quat();
  const Quat post = active ? EulerToQuat(value("PostRotation"), 0) : Quat();
  LocalParts parts;
  parts.rotation =
      pre * EulerToQuat(value("Lcl Rotation"), order) * Conjugate(post);
  parts.scaling = value("Lcl Scaling");
  parts.matrix =
      Translation(value("Lcl Translation")) *
      Translation(value("RotationOffset")) * Translation(rotationPivot) *
      RotationMatrix(parts.rotation) * Translation(negated(rotationPivot)) *
      Translation(value("ScalingOffset")) * Translation(scalingPivot) *
      Scaling(parts.scaling) * Translation(negated(scalingPivot));
  return parts;
}

Affine WorldTransform(int inheritType, const LocalParts& local,
                      const Affine& parentWorld, const LocalParts& parent) {
  const Quat parentRotation = AxisRotationOf(parentWorld);
  const Affine grm = RotationMatrix(parentRotation);
  const Affine gsm =
      RotationMatrix(Conjugate(parentRotation)) * LinearPart(parentWorld);
  const Affine lrm = RotationMatrix(local.rotation);
  const Affine lsm = Scaling(local.scaling);
  Affine world;
  if (inheritType == 0) {
    world = grm * lrm * gsm * lsm;
  } else if (inheritType == 2) {
    Vec3 undo;
    for (int i = 0; i < 3; ++i) {
      // A parent scaled to nothing leaves nothing to undo.
      undo[i] = parent.scaling[i] != 0 ? 1 / parent.scaling[i] : 0;
    }
    world = grm * lrm * gsm * Scaling(undo) * lsm;
  } else {
    world = grm * gsm * lrm * lsm;
  }
  const Vec3 at =
      TranslationOf(parentWorld * Translation(TranslationOf(local.matrix)));
  for (int i = 0; i < 3; ++i) world.m[i][3] = at[i];
  return world;
}

}  // namespace fbx_reference
