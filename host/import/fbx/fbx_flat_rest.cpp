#include "host/import/fbx/fbx_flat_rest.h"

#include <cmath>
#include <string>

#include "host/import/fbx/fbx_channels.h"

namespace kin::host::fbx {

Status ReadFlatRestTransforms(const Document& document,
                              const ObjectGraph& graph, SceneNodes* nodes) {
  for (const Object& model : graph.objects()) {
    if (model.kind != ObjectKind::kModel) continue;
    const Node* transform = ChannelNamed(*model.node, "Transform");
    if (transform == nullptr) continue;
    ModelTransform& rest = nodes->transforms[nodes->nodeOf.at(model.id)];
    for (const auto& [letter, property] : kTransformChannels) {
      const Node* channel = ChannelNamed(*transform, letter);
      if (channel == nullptr) continue;
      Vec3& vector = rest.rest[static_cast<int>(property)];
      double* components[3] = {&vector.x, &vector.y, &vector.z};
      for (int i = 0; i < 3; ++i) {
        const Node* component = ChannelNamed(*channel, kComponentChannels[i]);
        const Node* stated =
            component != nullptr ? component->Child("Default") : nullptr;
        if (stated == nullptr) continue;
        const Value* value = stated->value(0);
        if (value == nullptr || !value->IsNumber() ||
            !std::isfinite(value->AsDouble())) {
          return InvalidInput(graph.Describe(model) + ": the Default of its " +
                              letter + "/" + kComponentChannels[i] +
                              " channel (at " + document.Where(*stated) +
                              ") is not a finite number");
        }
        *components[i] = value->AsDouble();
      }
    }
  }
  return {};
}

}  // namespace kin::host::fbx
