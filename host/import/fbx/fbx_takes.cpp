// The 6.x half of fbx_animation.h: takes and their channels (5.x files
// write their takes the same way).
//
// A channel's keys are one flat list: for each key its time (ticks), its
// value and a letter for its interpolation, then what that interpolation
// needs:
//   C s | C n      constant, holding this key's value (s) or the next
//                  key's (n); files before KeyVer 4004 write no s/n
//   L              linear
//   U s r l W ...  cubic with stored slopes: right slope r, the next key's
//   U b r l W ...  left slope l (b: broken tangents)
//   U a W ...      cubic with automatic tangents, clamped progressively
//                  (flat at the first and last key and at every extremum)
//   U t T C B      cubic TCB: tension, continuity, bias
//   U p x y W W    \  cubic modes whose two (p, q) or one (d) numbers are
//   U q x y W W     > not known: their tangents are taken as automatic
//   U d x W        /
// where each weight part W is n (not weighted), c (the same), a wR wL
// (both handles weighted), r wR (the right one) or l wL (the next key's
// left one). A cubic key has one weight part (5.0 files, KeyVer 4002, too:
// `U,s,r,l,W`), none in KeyVer 4003 files after s or b and none after a
// before KeyVer 4005, and two after p or q from KeyVer 4005.
#include <cmath>
#include <memory>
#include <utility>

#include "host/import/fbx/fbx_animation.h"
#include "host/import/fbx/fbx_channels.h"
#include "host/import/fbx/fbx_keys.h"

namespace kin::host::fbx {
namespace {

// The items of a channel's Key list, read one by one.
class KeyItems {
 public:
  explicit KeyItems(const Node& channel) {
    for (const Node& child : channel.children()) {
      if (child.name() != "Key") continue;
      for (const Value& value : child.values()) items_.push_back(&value);
    }
  }
  size_t size() const { return items_.size(); }
  bool done() const { return next_ >= items_.size(); }
  size_t position() const { return next_; }

  // The next item as a number.
  std::optional<double> Number() {
    if (done() || !items_[next_]->IsNumber()) return std::nullopt;
    return items_[next_++]->AsDouble();
  }
  // The next item as ticks: an integer.
  std::optional<int64_t> Ticks() {
    if (done() || !items_[next_]->IsNumber()) return std::nullopt;
    const Value& value = *items_[next_];
    if (value.type() == Value::Type::kFloat32 ||
        value.type() == Value::Type::kFloat64) {
      const double d = value.AsDouble();
      if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9e18) {
        return std::nullopt;
      }
    }
    ++next_;
    return value.AsInt64();
  }
  // The next item as a letter.
  char Letter() {
    if (done()) return 0;
    const Value& value = *items_[next_];
    if ((value.type() != Value::Type::kWord &&
         value.type() != Value::Type::kString) ||
        value.AsText().size() != 1) {
      return 0;
    }
    ++next_;
    return value.AsText()[0];
  }

 private:
  std::vector<const Value*> items_;
  size_t next_ = 0;
};

int KeyVersion(const Node& channel) {
  const Node* version = channel.Child("KeyVer");
  const Value* value = version != nullptr ? version->value(0) : nullptr;
  return value != nullptr && value->IsNumber()
             ? static_cast<int>(value->AsInt64())
             : 4005;
}

// Reads a weight part into `key`. False when the list does not hold one.
bool ReadWeights(KeyItems* items, KeyDraft* key) {
  switch (items->Letter()) {
    case 'n':
    case 'c':
      return true;
    case 'a': {
      const std::optional<double> right = items->Number();
      const std::optional<double> left = items->Number();
      if (!right || !left) return false;
      key->rightWeight = *right;
      key->nextLeftWeight = *left;
      return true;
    }
    case 'r': {
      const std::optional<double> right = items->Number();
      if (!right) return false;
      key->rightWeight = *right;
      return true;
    }
    case 'l': {
      const std::optional<double> left = items->Number();
      if (!left) return false;
      key->nextLeftWeight = *left;
      return true;
    }
    default:
      return false;
  }
}

// Reads what follows a cubic key's U into `key`. False when the list does
// not hold it; `*guessed` is set for modes whose numbers are not known.
bool ReadCubic(KeyItems* items, int keyVersion, KeyDraft* key, bool* guessed) {
  key->interpolation = CurveInterpolation::kBezier;
  int weights = 1;
  const char mode = items->Letter();
  switch (mode) {
    case 's':
    case 'b': {
      const std::optional<double> right = items->Number();
      const std::optional<double> left = items->Number();
      if (!right || !left) return false;
      key->tangent = TangentMode::kUser;
      key->broken = mode == 'b';
      key->right = *right;
      key->nextLeft = *left;
      if (keyVersion == 4003) weights = 0;
      break;
    }
    case 'a':
      // The automatic tangents of these files are clamped progressively:
      // flat at the ends and at every extremum.
      key->tangent = TangentMode::kAuto;
      key->timeIndependent = true;
      key->clampProgressive = true;
      if (keyVersion <= 4004) weights = 0;
      break;
    case 't': {
      const std::optional<double> tension = items->Number();
      const std::optional<double> continuity = items->Number();
      const std::optional<double> bias = items->Number();
      if (!tension || !continuity || !bias) return false;
      key->tangent = TangentMode::kTcb;
      key->tension = *tension;
      key->continuity = *continuity;
      key->bias = *bias;
      weights = 0;
      break;
    }
    case 'p':
    case 'q':
      if (!items->Number() || !items->Number()) return false;
      key->tangent = TangentMode::kAuto;
      key->timeIndependent = true;
      weights = keyVersion <= 4004 ? 1 : 2;
      *guessed = true;
      break;
    case 'd':
      if (!items->Number()) return false;
      key->tangent = TangentMode::kAuto;
      key->timeIndependent = true;
      *guessed = true;
      break;
    default:
      return false;
  }
  for (int i = 0; i < weights; ++i) {
    if (!ReadWeights(items, key)) return false;
  }
  return true;
}

// The curve of one component channel (Channel: "X" { ... }), or nothing
// when it has no keys.
Result<std::optional<ScalarCurve>> ReadComponent(const ClipContext& context,
                                                 const Node& channel,
                                                 const std::string& what) {
  const Document& document = *context.document;
  KeyItems items(channel);
  if (items.size() > context.maxElements) {
    return InvalidInput(what + " at " + document.Where(channel) + " has " +
                        std::to_string(items.size()) +
                        " key items, more than the file's size allows");
  }
  const int keyVersion = KeyVersion(channel);
  std::vector<KeyDraft> keys;
  bool guessed = false;
  while (!items.done()) {
    const size_t at = items.position();
    KeyDraft key;
    const std::optional<int64_t> ticks = items.Ticks();
    const std::optional<double> value = items.Number();
    const char mode = items.Letter();
    bool ok = ticks && value;
    if (ok) {
      key.ticks = *ticks;
      key.value = *value;
      switch (mode) {
        case 'C':
          key.interpolation = CurveInterpolation::kConstant;
          if (keyVersion >= 4004) {
            const char which = items.Letter();
            if (which == 'n') {
              key.interpolation = CurveInterpolation::kConstantNext;
            } else if (which != 's') {
              ok = false;
            }
          }
          break;
        case 'L':
          key.interpolation = CurveInterpolation::kLinear;
          break;
        case 'U':
          ok = ReadCubic(&items, keyVersion, &key, &guessed);
          break;
        default:
          ok = false;
      }
    }
    if (!ok) {
      return InvalidInput(what + " at " + document.Where(channel) + ", key " +
                          std::to_string(keys.size()) + " (item " +
                          std::to_string(at) +
                          " of its Key list): expected a time, a value and "
                          "an interpolation (C, L or U) with what it needs");
    }
    keys.push_back(key);
  }
  if (const Node* count = channel.Child("KeyCount")) {
    const Value* stated = count->value(0);
    if (stated != nullptr && stated->IsNumber() &&
        stated->AsInt64() != static_cast<int64_t>(keys.size())) {
      return InvalidInput(
          what + " at " + document.Where(channel) + ": KeyCount says " +
          std::to_string(stated->AsInt64()) + " keys but its Key list holds " +
          std::to_string(keys.size()));
    }
  }
  if (guessed) {
    context.warnings->push_back(
        what +
        ": cubic keys of a kind kin does not know (p, q or d) are "
        "drawn with automatic tangents");
  }
  const CurveExtrapolation before =
      ReadExtrapolation(channel.Child("Pre-Extrapolation"), context.notes);
  const CurveExtrapolation after =
      ReadExtrapolation(channel.Child("Post-Extrapolation"), context.notes);
  return CurveFromKeys(keys, before, after, what);
}

Result<AnimationDraft> ReadTake(const ClipContext& context, const Node& take,
                                std::string name) {
  const ObjectGraph& graph = *context.graph;
  AnimationDraft draft;
  SourceAnimation& animation = draft.animation;
  animation.name = std::move(name);
  animation.ticksPerSecond = context.settings->frameRate.value_or(1);
  SourceLayer layer;
  layer.name = animation.name;
  layer.blend = LayerBlend::kOverride;
  animation.layers.push_back(layer);

  for (const Node& entry : take.children()) {
    if (entry.name() != "Model") continue;
    const Value* target = entry.value(0);
    if (target == nullptr || target->type() != Value::Type::kString) continue;
    const Object* model = graph.FindNamed(target->AsText());
    if (model == nullptr || model->kind != ObjectKind::kModel) {
      context.warnings->push_back(
          "take '" + animation.name + "' animates '" +
          std::string(SplitObjectName(target->AsText()).name) +
          "', which is no model of the file: its channels are ignored");
      continue;
    }
    const int node = context.nodes->nodeOf.at(model->id);
    const Node* transform = ChannelNamed(entry, "Transform");
    if (transform == nullptr) continue;
    for (const auto& [letter, property] : kTransformChannels) {
      const Node* channel = ChannelNamed(*transform, letter);
      if (channel == nullptr) continue;
      PropertyDraft draft_property;
      draft_property.node = node;
      draft_property.property = property;
      const Vec3 rest =
          context.nodes->transforms[node].rest[static_cast<int>(property)];
      double value[3] = {rest.x, rest.y, rest.z};
      bool any = false;
      for (int i = 0; i < 3; ++i) {
        const Node* component = ChannelNamed(*channel, kComponentChannels[i]);
        if (component == nullptr) continue;
        any = true;
        if (const Node* stated = component->Child("Default")) {
          const Value* v = stated->value(0);
          if (v != nullptr && v->IsNumber() && std::isfinite(v->AsDouble())) {
            value[i] = v->AsDouble();
          }
        }
        const std::string what = "take '" + animation.name + "', model '" +
                                 std::string(model->name) + "', channel " +
                                 letter + "/" + std::string(1, "XYZ"[i]);
        Result<std::optional<ScalarCurve>> curve =
            ReadComponent(context, *component, what);
        if (!curve) return curve.error();
        if (curve.value()) {
          draft_property.curves[i] =
              std::make_shared<const ScalarCurve>(std::move(*curve.value()));
        }
      }
      if (!any) continue;
      draft_property.value = {value[0], value[1], value[2]};
      draft.properties.push_back(std::move(draft_property));
    }
  }

  SetWindow({TakeTimes(take, "LocalTime", "its LocalTime"),
             TakeTimes(take, "ReferenceTime", "its ReferenceTime")},
            *context.settings, draft.properties, &animation, context.warnings);
  return draft;
}

}  // namespace

Result<std::vector<AnimationDraft>> ReadTakes(const ClipContext& context) {
  std::vector<AnimationDraft> drafts;
  const Node* takes = context.document->root().Child("Takes");
  if (takes == nullptr) return drafts;
  for (const Node& take : takes->children()) {
    if (take.name() != "Take") continue;
    const Value* name = take.value(0);
    Result<AnimationDraft> read =
        ReadTake(context, take,
                 name != nullptr && name->type() == Value::Type::kString
                     ? std::string(name->AsText())
                     : "take " + std::to_string(drafts.size()));
    if (!read) return read.error();
    drafts.push_back(std::move(read).value());
  }
  return drafts;
}

}  // namespace kin::host::fbx
