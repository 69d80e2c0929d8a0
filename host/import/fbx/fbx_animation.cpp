#include "host/import/fbx/fbx_animation.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <utility>

namespace kin::host::fbx {

namespace {

std::string SecondsText(int64_t ticks) {
  std::ostringstream text;
  text << TicksToSeconds(ticks) << " s";
  return text.str();
}

// The first and last key times of `properties`' curves, in seconds; false
// when there are none.
bool KeySpan(const std::vector<PropertyDraft>& properties, double* first,
             double* last) {
  bool any = false;
  for (const PropertyDraft& property : properties) {
    for (const auto& curve : property.curves) {
      if (!curve) continue;
      const double a = curve->keys.front().time;
      const double b = curve->keys.back().time;
      *first = any ? std::min(*first, a) : a;
      *last = any ? std::max(*last, b) : b;
      any = true;
    }
  }
  return any;
}

}  // namespace

std::optional<StatedWindow> TakeTimes(const Node& take, const char* name,
                                      std::string where) {
  const Node* node = take.Child(name);
  if (node == nullptr) return std::nullopt;
  const Value* a = node->value(0);
  const Value* b = node->value(1);
  if (a == nullptr || b == nullptr || !a->IsNumber() || !b->IsNumber()) {
    return std::nullopt;
  }
  return StatedWindow{a->AsInt64(), b->AsInt64(), std::move(where)};
}

const Node* TakeNamed(const Document& document, std::string_view name) {
  const Node* takes = document.root().Child("Takes");
  return takes != nullptr ? takes->Child("Take", name) : nullptr;
}

void SetWindow(const std::vector<std::optional<StatedWindow>>& stated,
               const GlobalSettings& settings,
               const std::vector<PropertyDraft>& properties,
               SourceAnimation* animation, std::vector<std::string>* warnings) {
  const std::string what = "animation '" + animation->name + "'";
  std::vector<std::string> reversed;
  std::optional<StatedWindow> chosen;
  for (const std::optional<StatedWindow>& window : stated) {
    if (!window) continue;
    if (window->stop > window->start) {
      chosen = window;
      break;
    }
    if (window->stop < window->start) {
      reversed.push_back(window->where + " (" + SecondsText(window->start) +
                         " to " + SecondsText(window->stop) + ")");
    }
  }
  double first = 0, last = 0;
  std::string source;
  if (chosen) {
    first = TicksToSeconds(chosen->start);
    last = TicksToSeconds(chosen->stop);
    source = chosen->where;
  } else if (settings.spanStart && settings.spanStop) {
    first = TicksToSeconds(*settings.spanStart);
    last = TicksToSeconds(*settings.spanStop);
    source = "the file's time span";
  } else {
    KeySpan(properties, &first, &last);
    source = "its first and last key";
  }
  for (const std::string& window : reversed) {
    warnings->push_back(what + ": " + window +
                        " ends before it starts; its window is taken from " +
                        source);
  }
  double keysFirst = 0, keysLast = 0;
  if (KeySpan(properties, &keysFirst, &keysLast) &&
      (last < keysFirst || first > keysLast)) {
    std::ostringstream text;
    text << what << ": its window, " << first << " s to " << last << " s (from "
         << source << "), holds none of its keys (" << keysFirst << " s to "
         << keysLast << " s): every frame is a pose from before or after them";
    warnings->push_back(text.str());
  }
  animation->startSeconds = first;
  animation->endSeconds = last;
  animation->durationSeconds = last - first;
}

std::vector<SourceAnimation> FinishAnimations(
    std::vector<AnimationDraft> drafts, SceneNodes* nodes) {
  std::vector<AnimatedProperties> animated(nodes->nodes.size(),
                                           AnimatedProperties{});
  for (const AnimationDraft& draft : drafts) {
    for (const PropertyDraft& property : draft.properties) {
      animated[property.node][static_cast<int>(property.property)] = true;
    }
  }
  const auto indices = BuildTransformParts(animated, nodes);
  std::vector<SourceAnimation> animations;
  animations.reserve(drafts.size());
  for (AnimationDraft& draft : drafts) {
    SourceAnimation animation = std::move(draft.animation);
    // One channel per node, in node order.
    std::map<int, SourceChannel> channels;
    for (PropertyDraft& property : draft.properties) {
      const int index =
          indices[property.node][static_cast<int>(property.property)];
      if (index < 0) continue;  // a rotation FBX ignores (RotationActive)
      SourceChannel& channel = channels[property.node];
      channel.node = property.node;
      PropertyCurves curves;
      curves.property = index;
      curves.layer = property.layer;
      curves.curves = std::move(property.curves);
      curves.value = property.value;
      channel.curves.push_back(std::move(curves));
    }
    for (auto& [node, channel] : channels) {
      animation.channels.push_back(std::move(channel));
    }
    animations.push_back(std::move(animation));
  }
  return animations;
}

}  // namespace kin::host::fbx
