// An FBX file's clips: 7.x animation stacks and 6.x takes, read into the
// scene's animations with their layers and the curves of every animated
// transform property.
//
// 7.x: each AnimationStack is a clip; its AnimationLayers (connected to it,
// in connection order, the first being the base layer) blend bottom up.
// Each layer holds AnimationCurveNodes, each connected to one property of
// one model ("Lcl Translation" ...) and holding up to three curves
// ("d|X", "d|Y", "d|Z") and its own values for the components no curve
// drives. A layer's Weight is a percentage (animated through a curve node
// on its "Weight" property); BlendMode 0, 1, 2 is additive, override,
// override-passthrough; RotationAccumulationMode 0, 1 is by layer, by
// channel; ScaleAccumulationMode 0, 1 is multiply, additive. Mute leaves a
// layer out; when any layer is solo, the layers that are not are left out.
// The base layer always plays, in full (as the applications that write FBX
// have it: it can be neither muted, soloed nor weighted): it is read as an
// override at weight 1, with a warning where the file says otherwise.
//
// 6.x: each Take is a clip of one layer, its models' channels Transform /
// T, R, S / X, Y, Z each holding a Default value and keys.
//
// A clip's window is the stack's LocalStart to LocalStop, else the LocalTime
// of the take of the stack's name in the file's Takes section, else the
// stack's ReferenceStart to ReferenceStop, else that take's ReferenceTime
// (6.x: the take's LocalTime, else its ReferenceTime), else the file's time
// span, else its keys' first and last time.
#ifndef KIN_HOST_IMPORT_FBX_FBX_ANIMATION_H_
#define KIN_HOST_IMPORT_FBX_FBX_ANIMATION_H_

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "host/import/fbx/fbx_curve_store.h"
#include "host/import/fbx/fbx_curves.h"
#include "host/import/fbx/fbx_document.h"
#include "host/import/fbx/fbx_global_settings.h"
#include "host/import/fbx/fbx_nodes.h"
#include "host/import/fbx/fbx_objects.h"
#include "host/source/source_scene.h"

namespace kin::host::fbx {

// The curves of one layer for one transform property of one node.
struct PropertyDraft {
  int node = -1;
  TransformProperty property = TransformProperty::kTranslation;
  int layer = 0;
  std::array<SharedCurve, 3> curves;
  Vec3 value;  // where no curve drives a component
};

// A clip before its curves are tied to its nodes' transform parts.
struct AnimationDraft {
  SourceAnimation animation;  // name, window, rate and layers
  std::vector<PropertyDraft> properties;
};

// What reading the clips needs besides the objects.
struct ClipContext {
  const Document* document = nullptr;
  const ObjectGraph* graph = nullptr;
  const SceneNodes* nodes = nullptr;
  const GlobalSettings* settings = nullptr;
  size_t maxElements = 0;        // no array longer is decoded
  CurveStore* curves = nullptr;  // 7.x: each curve read once
  CurveNotes* notes = nullptr;
  std::vector<std::string>* warnings = nullptr;
};

// The animation stacks of a 7.x file, in file order. Fails with invalid
// input naming the curve, curve node or layer (name and id) that cannot be
// read.
Result<std::vector<AnimationDraft>> ReadStacks(const ClipContext& context);

// The takes of a 6.x file, in file order. Fails with invalid input naming
// the take, model and channel whose keys cannot be read.
Result<std::vector<AnimationDraft>> ReadTakes(const ClipContext& context);

// A window a file states for a clip, in ticks, and where it states it
// ("its LocalStart and LocalStop").
struct StatedWindow {
  int64_t start = 0;
  int64_t stop = 0;
  std::string where;
};

// The pair of ticks `take` (a Take record) states as its `name` (LocalTime:
// start, stop), or nothing.
std::optional<StatedWindow> TakeTimes(const Node& take, const char* name,
                                      std::string where);

// The record of the take named `name` in the file's Takes section, or null.
const Node* TakeNamed(const Document& document, std::string_view name);

// Sets `animation`'s window: the first of `stated` whose stop is after its
// start (a stop before the start is skipped with a warning), else the
// file's time span, else the first to the last key of `properties`. Warns
// when the window holds none of the keys.
void SetWindow(const std::vector<std::optional<StatedWindow>>& stated,
               const GlobalSettings& settings,
               const std::vector<PropertyDraft>& properties,
               SourceAnimation* animation, std::vector<std::string>* warnings);

// Gives the nodes of `nodes` their transform parts (for the properties the
// drafts animate) and returns the drafts as the scene's animations, one
// channel per animated node.
std::vector<SourceAnimation> FinishAnimations(
    std::vector<AnimationDraft> drafts, SceneNodes* nodes);

}  // namespace kin::host::fbx

#endif  // KIN_HOST_IMPORT_FBX_FBX_ANIMATION_H_
