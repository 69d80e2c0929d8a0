/*
 * Finds, per clip, the FBX models the referee cannot judge, from two sources. DocumentLimits reads
 * the raw records. For version 7000 and later it follows Objects and Connections from each
 * AnimationStack through its layers and curve nodes to the driven models, flagging mirrored
 * extrapolation and overriding rotation layers. For older files it scans each Take for
 * auto-tangent keys. InheritanceLimits works on the parsed scene: it samples each model's scale
 * over a stack and walks the hierarchy parent first to find where plain composition departs from
 * the model's InheritType.
 */
#include "referee_limits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "referee_document.h"

namespace fbx_referee {
namespace {

using fbx_reference::Document;
using fbx_reference::Node;

// The value of property `name` of a Properties70, or `fallback`.
double PropertyNumber(const Node* properties, const std::string& name,
                      double fallback) {
  // Properties70 P records hold name, type, subtype and flags before the value, so the number sits
  // at index 4; the first record with the name wins.
  if (properties == nullptr) return fallback;
  for (const Node& p : properties->children) {
    if (p.name == "P" && p.values.size() > 4 && p.TextAt(0) == name) {
      return p.NumberAt(4);
    }
  }
  return fallback;
}

// True when either side's Type begins with M. The mode may be stored as text or as a character
// code in an integer.
bool Mirrors(const Node& curve) {
  for (const char* side : {"Pre-Extrapolation", "Post-Extrapolation"}) {
    const Node* e = curve.Child(side);
    const Node* type = e ? e->Child("Type") : nullptr;
    if (type == nullptr || type->values.empty()) continue;
    const auto& v = type->values[0];
    const char mode =
        !v.text.empty() ? v.text[0] : static_cast<char>(v.integer);
    if (mode == 'M') return true;
  }
  return false;
}

std::vector<Limits> Limits7(const Document& document) {
  std::vector<Limits> limits;
  const Node* objects = document.Top("Objects");
  const Node* connections = document.Top("Connections");
  // Without either section there are no clips at all: the result is an empty list, not one empty
  // Limits.
  if (objects == nullptr || connections == nullptr) return limits;
  // The layer template's blend mode.
  double templateBlend = 0;
  // If several AnimationLayer types are defined, the last one's template counts.
  if (const Node* definitions = document.Top("Definitions")) {
    for (const Node& type : definitions->children) {
      if (type.name != "ObjectType" || type.values.empty() ||
          type.TextAt(0) != "AnimationLayer") {
        continue;
      }
      const Node* t = type.Child("PropertyTemplate");
      templateBlend = PropertyNumber(t ? t->Child("Properties70") : nullptr,
                                     "BlendMode", 0);
    }
  }
  std::map<int64_t, const Node*> byId;
  std::vector<int64_t> stacks;
  // Objects are keyed by their first value, the id that connections refer to. Stacks keep file
  // order, which sets the order of the returned clips.
  for (const Node& object : objects->children) {
    if (object.values.empty()) continue;
    byId[object.IntegerAt(0)] = &object;
    if (object.name == "AnimationStack") stacks.push_back(object.IntegerAt(0));
  }
  const auto kind = [&](int64_t id) {
    const auto found = byId.find(id);
    return found == byId.end() ? std::string() : found->second->name;
  };
  struct Link {
    int64_t child, parent;
    std::string property;
  };
  std::vector<Link> links;
  // C records give the child id at index 1 and the parent id at index 2. Property connections add
  // the property name at index 3.
  for (const Node& c : connections->children) {
    if (c.name != "C" || c.values.size() < 3) continue;
    links.push_back({c.IntegerAt(1), c.IntegerAt(2),
                     c.values.size() > 3 ? c.TextAt(3) : std::string()});
  }
  // The result keeps connection order, so layer index li follows the order in which layers are
  // connected to the stack.
  const auto children = [&](int64_t parent, const std::string& type) {
    std::vector<const Link*> found;
    for (const Link& l : links) {
      if (l.parent == parent && kind(l.child) == type) found.push_back(&l);
    }
    return found;
  };
  for (int64_t stack : stacks) {
    Limits clip;
    const auto layers = children(stack, "AnimationLayer");
    for (size_t li = 0; li < layers.size(); ++li) {
      const Node* layer = byId[layers[li]->child];
      // Only a layer above the first whose BlendMode is 1 overrides, using its own value or else
      // the template's. The bottom layer has nothing below it to override.
      const bool overrides =
          li > 0 && PropertyNumber(layer->Child("Properties70"), "BlendMode",
                                   templateBlend) == 1;
      for (const Link* nodeLink :
           children(layers[li]->child, "AnimationCurveNode")) {
        // The model and property the curve node drives.
        for (const Link& target : links) {
          if (target.child != nodeLink->child || kind(target.parent) != "Model")
            continue;
          // Model records carry the name after the id. A later reason for the same model replaces
          // an earlier one.
          const std::string model = BareName(byId[target.parent]->TextAt(1));
          if (overrides && target.property == "Lcl Rotation") {
            clip[model] = "its rotation in layer " + std::to_string(li) +
                          " overrides the layers below (blended by "
                          "quaternion)";
          }
          for (const Link* curve :
               children(nodeLink->child, "AnimationCurve")) {
            if (Mirrors(*byId[curve->child])) {
              clip[model] = "a curve of its " + target.property +
                            " extrapolates by mirroring";
            }
          }
        }
      }
    }
    limits.push_back(clip);
  }
  return limits;
}

// Whether a 6.x key list holds an auto-tangent cubic key ("U" then "a").
bool HasAutoKey(const Node& node) {
  // The whole subtree is searched: any Key record whose text value 'U' is directly followed by 'a'
  // counts, at any depth under the model.
  if (node.name == "Key") {
    for (size_t i = 0; i + 1 < node.values.size(); ++i) {
      if (node.values[i].text == "U" && node.values[i + 1].text == "a") {
        return true;
      }
    }
  }
  return std::any_of(node.children.begin(), node.children.end(),
                     [](const Node& child) { return HasAutoKey(child); });
}

std::vector<Limits> LimitsOld(const Document& document) {
  std::vector<Limits> limits;
  const Node* takes = document.Top("Takes");
  if (takes == nullptr) return limits;
  for (const Node& take : takes->children) {
    if (take.name != "Take") continue;
    Limits clip;
    for (const Node& model : take.children) {
      // One Limits per Take record, in file order. The model's name is its first value.
      if (model.name == "Model" && !model.values.empty() && HasAutoKey(model)) {
        clip[BareName(model.TextAt(0))] =
            "it has FBX 6 auto-tangent keys (U,a)";
      }
    }
    limits.push_back(clip);
  }
  return limits;
}

// How a model is scaled over a clip.
struct Scaling {
  bool scaled = false;  // somewhere not 1
  bool uneven = false;  // somewhere not the same on every axis
};

Scaling ScalingOf(const fbx_reference::Model& model, int index,
                  const fbx_reference::Stack& stack,
                  const std::vector<double>& times) {
  Scaling s;
  const auto check = [&](const fbx_reference::Vec3& v) {
    const double lo = std::min({v[0], v[1], v[2]});
    const double hi = std::max({v[0], v[1], v[2]});
    // Comparing the smallest and largest axis covers all three. (2,2,2) is scaled but even;
    // (1,1,1.5) is scaled and uneven, since its spread of 0.5 exceeds 1e-9 times max(1, 1.5).
    s.scaled = s.scaled || std::fabs(lo - 1) > 1e-9 || std::fabs(hi - 1) > 1e-9;
    s.uneven = s.uneven || hi - lo > 1e-9 * std::max(1.0, std::fabs(hi));
  };
  const fbx_reference::Vec3 rest = model.Vector("Lcl Scaling");
  check(rest);
  // Every layer's curves, each over the rest values of the axes it leaves.
  for (const fbx_reference::Layer& layer : stack.layers) {
    // The curve node is looked up by the model's scene index and property. Layers are checked one
    // at a time, never blended. An axis without a non-empty curve prefers the node's default over
    // the rest value.
    const auto node = layer.nodes.find({index, "Lcl Scaling"});
    if (node == layer.nodes.end()) continue;
    for (double t : times) {
      fbx_reference::Vec3 v = rest;
      for (int a = 0; a < 3; ++a) {
        if (node->second.curves[a] && !node->second.curves[a]->Empty()) {
          v[a] = node->second.curves[a]->Evaluate(t);
        } else if (node->second.defaults[a]) {
          v[a] = *node->second.defaults[a];
        }
      }
      check(v);
    }
  }
  return s;
}

}  // namespace

std::vector<Limits> DocumentLimits(const Document& document) {
  // Version 7000 and later keep animation in Objects and Connections; earlier files such as 6100
  // keep it in Takes.
  return FileVersion(document) >= 7000 ? Limits7(document)
                                       : LimitsOld(document);
}

Limits InheritanceLimits(const fbx_reference::Scene& scene,
                         const fbx_reference::Stack& stack,
                         const std::vector<double>& times) {
  const size_t count = scene.models.size();
  std::vector<Scaling> scaling;
  for (size_t m = 0; m < count; ++m) {
    scaling.push_back(
        ScalingOf(scene.models[m], static_cast<int>(m), stack, times));
  }
  // Per model, parents first: whether the converter's world transform is
  // the SDK's (`exact`, scale included, for what hangs below), whether its
  // position and rotation are (`judged`), and the nearest model at or
  // above it that is scaled, or scaled unevenly (-1: none).
  std::vector<bool> exact(count, false), judged(count, false),
      done(count, false);
  std::vector<int> scaled(count, -1), uneven(count, -1);
  Limits limits;
  // done is marked before recursing into the parent, and the parent's results are read only after
  // that call returns.
  std::function<void(size_t)> visit = [&](size_t m) {
    if (done[m]) return;
    done[m] = true;
    const fbx_reference::Model& model = scene.models[m];
    const int p = model.parent;
    if (p >= 0) visit(static_cast<size_t>(p));
    // A top model counts as exactly placed. scaledAbove and unevenAbove come only from the
    // parent's chain, so a model's own scale weighs on its children, not on itself.
    const bool exactAbove = p < 0 || exact[p];
    const int scaledAbove = p < 0 ? -1 : scaled[p];
    const int unevenAbove = p < 0 ? -1 : uneven[p];
    scaled[m] = scaling[m].scaled ? static_cast<int>(m) : scaledAbove;
    uneven[m] = scaling[m].uneven ? static_cast<int>(m) : unevenAbove;
    // InheritType is read as a number, 0 when absent.
    const int type = static_cast<int>(model.Number("InheritType", 0));
    std::string why;
    // Every model below a non-exact parent gets this reason. It is stored only when that parent
    // was judged, which for a non-exact parent means type 2 with its own scale.
    if (!exactAbove) {
      why = "it hangs below '" + scene.models[p].name +
            "', of type 2 (Rrs) and scaled itself: the converter drops that "
            "scale";
    } else if (type == 0 && unevenAbove >= 0) {
      why = "it inherits by type 0 (RrSs) below the unevenly scaled '" +
            scene.models[unevenAbove].name + "'";
    } else if (type == 2 && scaledAbove >= 0) {
      why = "it inherits by type 2 (Rrs) below the scaled '" +
            scene.models[scaledAbove].name + "'";
    }
    judged[m] = why.empty();
    // A judged type 2 model with its own scale stays judged itself, but everything below it is no
    // longer exact.
    exact[m] = judged[m] && !(type == 2 && scaling[m].scaled);
    // The topmost model that cannot be judged stands for what is below it.
    if (!judged[m] && (p < 0 || judged[p])) limits[model.name] = why;
  };
  for (size_t m = 0; m < count; ++m) visit(m);
  return limits;
}

}  // namespace fbx_referee
