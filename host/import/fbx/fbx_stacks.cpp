// The 7.x half of fbx_animation.h: animation stacks, layers, curve nodes.
#include <set>
#include <utility>

#include "host/import/fbx/fbx_animation.h"

namespace kin::host::fbx {
namespace {

constexpr const char* kComponents[3] = {"d|X", "d|Y", "d|Z"};

// The objects of `kind` connected to `parent` object to object, in
// connection order, each once.
std::vector<const Object*> ChildrenOfKind(const ObjectGraph& graph,
                                          int64_t parent, ObjectKind kind) {
  std::vector<const Object*> found;
  std::set<int64_t> seen;
  for (const Connection* link : graph.Children(parent)) {
    if (link->toProperty) continue;
    const Object* child = graph.Find(link->child);
    if (child == nullptr || child->kind != kind) continue;
    if (seen.insert(child->id).second) found.push_back(child);
  }
  return found;
}

// The curves connected to `curveNode`'s properties named in `names` (one
// per name; the first of several wins), each read once for the file.
Result<std::vector<SharedCurve>> CurvesOf(
    const ClipContext& context, const Object& curveNode,
    const std::vector<std::string_view>& names) {
  const ObjectGraph& graph = *context.graph;
  std::vector<SharedCurve> curves(names.size());
  std::vector<char> taken(names.size(), 0);
  for (const Connection* link : graph.Children(curveNode.id)) {
    if (!link->toProperty) continue;
    const Object* curve = graph.Find(link->child);
    if (curve == nullptr || curve->kind != ObjectKind::kCurve) continue;
    for (size_t i = 0; i < names.size(); ++i) {
      if (link->property != names[i]) continue;
      if (taken[i]) {
        context.warnings->push_back(
            graph.Describe(curveNode) + " has several curves on its \"" +
            std::string(names[i]) + "\": the first is used");
        break;
      }
      taken[i] = 1;
      Result<SharedCurve> read = context.curves->Curve(*curve);
      if (!read) return read.error();
      curves[i] = std::move(read).value();
      break;
    }
  }
  return curves;
}

// A layer's blend mode, rotation and scale accumulation.
void ReadLayerModes(const ClipContext& context, const Object& layer,
                    SourceLayer* out) {
  const ObjectProperties properties = layer.properties();
  const int64_t blend = properties.Integer("BlendMode", 0);
  switch (blend) {
    case 0:
      out->blend = LayerBlend::kAdditive;
      break;
    case 1:
      out->blend = LayerBlend::kOverride;
      break;
    case 2:
      out->blend = LayerBlend::kOverridePassthrough;
      break;
    default:
      context.warnings->push_back(context.graph->Describe(layer) +
                                  ": BlendMode " + std::to_string(blend) +
                                  " is none FBX defines; the layer is added");
      out->blend = LayerBlend::kAdditive;
  }
  out->rotation = properties.Integer("RotationAccumulationMode", 0) == 1
                      ? RotationAccumulation::kByChannel
                      : RotationAccumulation::kByLayer;
  out->scale = properties.Integer("ScaleAccumulationMode", 0) == 1
                   ? ScaleAccumulation::kAdditive
                   : ScaleAccumulation::kMultiply;
}

// The layer's weight (0 to 1) and its curve, if animated.
Status ReadLayerWeight(const ClipContext& context, const Object& layer,
                       SourceLayer* out) {
  const ObjectGraph& graph = *context.graph;
  out->weight = layer.properties().Number("Weight", 100) / 100;
  for (const Connection* link : graph.Children(layer.id)) {
    if (!link->toProperty || link->property != "Weight") continue;
    const Object* node = graph.Find(link->child);
    if (node == nullptr || node->kind != ObjectKind::kCurveNode) continue;
    if (const PropertyEntry* value = node->own.Find("d|Weight")) {
      if (const std::optional<double> percent = EntryNumber(*value, 0)) {
        out->weight = *percent / 100;
      }
    }
    Result<std::vector<SharedCurve>> curves =
        CurvesOf(context, *node, {"d|Weight"});
    if (!curves) return curves.error();
    out->weightCurve = context.curves->Fraction(curves.value()[0]);
    break;
  }
  return {};
}

// The property draft of one curve node on `layer`, or nothing when it
// drives no transform property of a model.
Result<std::optional<PropertyDraft>> ReadCurveNode(const ClipContext& context,
                                                   const Object& curveNode,
                                                   int layer) {
  const ObjectGraph& graph = *context.graph;
  for (const Connection* link : graph.Parents(curveNode.id)) {
    if (!link->toProperty) continue;
    const auto node = context.nodes->nodeOf.find(link->parent);
    if (node == context.nodes->nodeOf.end()) continue;
    const std::optional<TransformProperty> property =
        TransformPropertyNamed(link->property);
    if (!property) continue;
    PropertyDraft draft;
    draft.node = node->second;
    draft.property = *property;
    draft.layer = layer;
    const Vec3 rest = context.nodes->transforms[node->second]
                          .rest[static_cast<int>(*property)];
    double value[3] = {rest.x, rest.y, rest.z};
    for (int i = 0; i < 3; ++i) {
      if (const PropertyEntry* entry = curveNode.own.Find(kComponents[i])) {
        if (const std::optional<double> v = EntryNumber(*entry, 0)) {
          value[i] = *v;
        }
      }
    }
    draft.value = {value[0], value[1], value[2]};
    Result<std::vector<SharedCurve>> curves =
        CurvesOf(context, curveNode, {"d|X", "d|Y", "d|Z"});
    if (!curves) return curves.error();
    for (int i = 0; i < 3; ++i) draft.curves[i] = std::move(curves.value()[i]);
    return std::optional<PropertyDraft>(std::move(draft));
  }
  return std::optional<PropertyDraft>();
}

Result<AnimationDraft> ReadStack(const ClipContext& context,
                                 const Object& stack) {
  const ObjectGraph& graph = *context.graph;
  AnimationDraft draft;
  SourceAnimation& animation = draft.animation;
  animation.name = std::string(stack.name);
  animation.ticksPerSecond = context.settings->frameRate.value_or(1);

  const std::vector<const Object*> layers =
      ChildrenOfKind(graph, stack.id, ObjectKind::kLayer);
  bool anySolo = false;
  for (size_t i = 1; i < layers.size(); ++i) {
    const ObjectProperties properties = layers[i]->properties();
    anySolo = anySolo || (properties.Integer("Solo", 0) != 0 &&
                          properties.Integer("Mute", 0) == 0);
  }
  for (size_t i = 0; i < layers.size(); ++i) {
    const Object& layer = *layers[i];
    const ObjectProperties properties = layer.properties();
    const bool muted = properties.Integer("Mute", 0) != 0;
    const bool solo = properties.Integer("Solo", 0) != 0;
    SourceLayer out;
    out.name = std::string(layer.name);
    if (i == 0) {
      // The base layer plays in full whatever the file says.
      out.blend = LayerBlend::kOverride;
      if (Status read = ReadLayerWeight(context, layer, &out); !read) {
        return std::move(read).error();
      }
      if (muted || out.weight != 1 || out.weightCurve) {
        context.warnings->push_back(
            "animation '" + animation.name + "': its base layer '" + out.name +
            "' is " + (muted ? std::string("muted") : std::string("weighted")) +
            " in the file, but a base layer always plays in full (as the "
            "applications that write FBX have it): it is used so");
      }
      out.weight = 1;
      out.weightCurve.reset();
    } else {
      if (muted || (anySolo && !solo)) continue;
      ReadLayerModes(context, layer, &out);
      if (Status read = ReadLayerWeight(context, layer, &out); !read) {
        return std::move(read).error();
      }
    }
    const int index = static_cast<int>(animation.layers.size());
    animation.layers.push_back(std::move(out));

    std::set<std::pair<int, int>> driven;  // (node, property) on this layer
    for (const Object* curveNode :
         ChildrenOfKind(graph, layer.id, ObjectKind::kCurveNode)) {
      Result<std::optional<PropertyDraft>> read =
          ReadCurveNode(context, *curveNode, index);
      if (!read) return read.error();
      if (!read.value()) continue;
      PropertyDraft& property = *read.value();
      if (!driven.insert({property.node, static_cast<int>(property.property)})
               .second) {
        context.warnings->push_back(
            "animation '" + animation.name + "', layer '" +
            animation.layers.back().name + "': node '" +
            context.nodes->nodes[property.node].name +
            "' has several curve "
            "nodes on its " +
            TransformPropertyName(property.property) + ": the first is used");
        continue;
      }
      draft.properties.push_back(std::move(property));
    }
  }

  const ObjectProperties properties = stack.properties();
  const auto pair = [&](const char* a, const char* b,
                        const char* where) -> std::optional<StatedWindow> {
    const PropertyEntry* first = properties.Find(a);
    const PropertyEntry* last = properties.Find(b);
    if (first == nullptr || last == nullptr) return std::nullopt;
    const std::optional<int64_t> x = EntryInteger(*first, 0);
    const std::optional<int64_t> y = EntryInteger(*last, 0);
    if (!x || !y) return std::nullopt;
    return StatedWindow{*x, *y, where};
  };
  // A stack that states no times of its own has them in its take.
  const Node* take = TakeNamed(*context.document, animation.name);
  const auto taken = [&](const char* name, const char* where) {
    return take != nullptr ? TakeTimes(*take, name, where) : std::nullopt;
  };
  SetWindow({pair("LocalStart", "LocalStop", "its LocalStart and LocalStop"),
             taken("LocalTime", "its take's LocalTime"),
             pair("ReferenceStart", "ReferenceStop",
                  "its ReferenceStart and ReferenceStop"),
             taken("ReferenceTime", "its take's ReferenceTime")},
            *context.settings, draft.properties, &animation, context.warnings);
  return draft;
}

}  // namespace

Result<std::vector<AnimationDraft>> ReadStacks(const ClipContext& context) {
  std::vector<AnimationDraft> drafts;
  for (const Object& object : context.graph->objects()) {
    if (object.kind != ObjectKind::kStack) continue;
    Result<AnimationDraft> stack = ReadStack(context, object);
    if (!stack) return stack.error();
    drafts.push_back(std::move(stack).value());
  }
  return drafts;
}

}  // namespace kin::host::fbx
