/*
 * Runs one export from input file to plug-in call. `RunExportJob` checks that the input is a
 * regular file. `Export` then imports the scene, picks the animation, builds and optionally trims
 * the bone layout, and settles the frame rate, range, name and events. It sizes the output to
 * refuse a file past the 32-bit limit before sampling, then configures a `PoseSampler` with the
 * axis change and optional in-place root. The sampler and layout are wrapped as `HostSkeleton` and
 * `HostAnimInfo` and handed to `ExportAnim` with the path to write. Warnings gather in the
 * `JobResult` as they arise, and errors and exceptions become its status, prefixed with the input.
 */
#include "host/export_job.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "chunkfile/format.h"
#include "host/animation_choice.h"
#include "host/host_scene.h"
#include "host/output_axes.h"
#include "host/pose_sampler.h"
#include "host/skeleton_layout.h"
#include "reader/regular_file.h"

namespace kin::host {
namespace {

// The size of the file the module will write, to refuse exports past the
// 2 GiB that its 32-bit sizes can describe before any work is done.
uint64_t OutputBytes(const SkeletonLayout& layout, const std::string& name,
                     const std::vector<EventSpec>& events, int64_t frames) {
  // Sizes are summed in 64 bits so the total can be compared against the 32-bit file limit.
  uint64_t eventBytes = 0;
  for (const EventSpec& event : events) {
    eventBytes += EventEntrySize(event.name.size());
  }
  uint64_t boneBytes = 0;
  for (const BoneSpec& bone : layout.bones) {
    boneBytes += BoneChunkSize(bone.name.size());
  }
  return FileSize(name.size(), eventBytes, boneBytes, layout.bones.size(),
                  static_cast<uint64_t>(frames));
}

// What the sampler had to leave out or assume, as warnings.
void AddSamplerWarnings(const PoseSampler& sampler,
                        std::vector<std::string>* warnings) {
  // Each warning names only the one node the sampler recorded.
  if (!sampler.ScaledNode().empty()) {
    warnings->push_back("node '" + sampler.ScaledNode() +
                        "' is scaled (scale other than 1): every joint keeps "
                        "its position, but KIN files store no scale");
  }
  if (!sampler.MirroredNode().empty()) {
    warnings->push_back("node '" + sampler.MirroredNode() +
                        "' mirrors (a negative scale): rotations below it "
                        "are taken with all three axes negated");
  }
  if (sampler.DroppedKeys() > 0) {
    warnings->push_back(std::to_string(sampler.DroppedKeys()) +
                        " keys with a time or value that is not a number "
                        "were ignored");
  }
  if (sampler.DuplicateChannels() > 0) {
    warnings->push_back(std::to_string(sampler.DuplicateChannels()) +
                        " channels for an already animated node were "
                        "ignored");
  }
}

// Holds the root's horizontal position at the clip's start, and says what
// that removes over `range`: the horizontal distance from its first frame
// to its last, and the mean speed over it.
std::string InPlace(PoseSampler& sampler, const OutputAxes& axes,
                    const FrameRange& range, double fps) {
  // The up axis is left out of the distance, so vertical movement does not count as removed.
  const int up = axes.target.up.axis;
  // Frames become seconds by dividing by fps: frames 0 to 59 at 30 fps sample at 0 s and about
  // 1.967 s.
  const Vec3 from = sampler.RootPosition(range.first / fps);
  const Vec3 to = sampler.RootPosition(range.last / fps);
  // A root going from (0, 0, 0) to (3, 1, 4) with up y reports a distance of 5.
  const double d[3] = {to.x - from.x, to.y - from.y, to.z - from.z};
  double squared = 0;
  for (int k = 0; k < 3; ++k) {
    if (k != up) squared += d[k] * d[k];
  }
  const double distance = std::sqrt(squared);
  // The cast comes before the subtraction. A one-frame range gives 0 seconds, and the speed is
  // then reported as 0.
  const double seconds = (static_cast<double>(range.last) - range.first) / fps;
  // Both root positions are read before this call, so they measure the motion the sampler will now
  // hold still.
  sampler.SetInPlace(up);
  const std::string unit =
      axes.targetUnit ? DescribeUnit(*axes.targetUnit) : std::string("units");
  // `snprintf` cuts a longer message to the buffer.
  char text[160];
  std::snprintf(text, sizeof text,
                "in place: %.6g %s removed, mean speed %.6g %s/s", distance,
                unit.c_str(), seconds > 0 ? distance / seconds : 0.0,
                unit.c_str());
  return text;
}

// The job itself; failures are errors whose message the caller prefixes
// with the input, exceptions escape to the caller.
Status Export(const ExportOptions& options, const JobContext& context,
              const std::string& writeTo, JobResult* result) {
  const std::string& input = result->input;
  const std::string& output = result->output;

  // Only import errors get this prefix here; the input's name is prefixed later by `RunExportJob`.
  Result<SourceScene> imported = context.importer->Import(input);
  if (!imported) {
    Error error = std::move(imported).error();
    error.message = "cannot import: " + error.message;
    return error;
  }
  // The stage moves to exporting only after the import succeeded.
  if (context.stage != nullptr) context.stage->store(kExporting);
  const SourceScene& scene = imported.value();
  // The scene's warnings come first; the later steps append theirs.
  result->warnings = scene.warnings;

  const Result<int> index = SelectAnimation(scene, options.animation);
  if (!index) return index.error();
  const SourceAnimation& animation = scene.animations[index.value()];
  result->animation = animation.name;

  Result<SkeletonLayout> layout = BuildSkeletonLayout(scene, &result->warnings);
  if (!layout) return layout.error();
  // Bones are chosen only when a root or exclusions were given, and the choice replaces the
  // layout.
  if (!options.root.empty() || !options.exclude.empty()) {
    layout = ChooseBones(scene, layout.value(),
                         BoneChoice{options.root, options.exclude},
                         &result->warnings);
    if (!layout) return layout.error();
  }
  result->bones = static_cast<int>(layout.value().bones.size());

  // An explicit rate is refused when the scene says it cannot be resampled. Without one, the
  // scene's own rate or the default is used.
  if (options.fps && !scene.resampleRefusal.empty()) {
    return UsageError("--fps: cannot resample: " + scene.resampleRefusal);
  }
  const double fps =
      options.fps ? *options.fps : scene.frameRate.value_or(kDefaultFrameRate);
  result->fps = fps;
  FrameRange range;
  if (options.range) {
    range = *options.range;
  } else {
    const Result<FrameRange> whole = WholeAnimation(animation, fps);
    if (!whole) return whole.error();
    range = whole.value();
  }
  // The range is inclusive: 10 to 12 gives 3 frames.
  result->frames = static_cast<int64_t>(range.last) - range.first + 1;

  // The name comes from the option, else the animation's name, else the input's file stem.
  const std::string name =
      options.name ? *options.name
                   : (!animation.name.empty()
                          ? animation.name
                          : std::filesystem::path(input).stem().string());
  // The events and words given, else the animation's own.
  std::vector<EventSpec> events = options.events;
  // Events given as options replace the animation's entirely; the two are never merged.
  if (events.empty() && animation.events) {
    for (const SourceEvent& event : *animation.events) {
      events.push_back({event.frame, event.value, event.name});
    }
  }
  // The option wins, then the animation's value, then 0.
  const uint32_t valueA = options.valueA.value_or(animation.valueA.value_or(0));
  const uint32_t valueB = options.valueB.value_or(animation.valueB.value_or(0));
  // The limit is checked before any sampling. The error blames `--range` when the user chose the
  // range, and otherwise the input.
  if (OutputBytes(layout.value(), name, events, result->frames) >
      static_cast<uint64_t>(kMaxFilePosition)) {
    const std::string why = std::to_string(result->frames) + " frames of " +
                            std::to_string(result->bones) +
                            " bones would pass the 2 GiB a KIN file can hold";
    return options.range ? UsageError("--range: " + why) : InvalidInput(why);
  }

  // A frame within a thousandth of a frame of a key takes the key exactly.
  PoseSampler sampler(scene, animation, layout.value(), options.space,
                      0.001 / fps);
  // Read right after construction, so the warnings reflect what the sampler found while being
  // built.
  AddSamplerWarnings(sampler, &result->warnings);
  const Result<OutputAxes> axes = ChooseOutputAxes(scene, options);
  if (!axes) return axes.error();
  // A file that states its axes or unit overrides these options, and only a warning says so.
  if (scene.axes && options.sourceUp) {
    result->warnings.push_back("--source-up is not used: the file states " +
                               Describe(*scene.axes));
  }
  if (scene.unitMetres && options.sourceUnitMetres) {
    result->warnings.push_back("--source-units is not used: the file states " +
                               DescribeUnit(*scene.unitMetres));
  }
  // The basis change is set before the in-place step, which reads root positions and indexes them
  // by the target's up axis.
  sampler.SetBasisChange(axes.value().change);
  result->details = "; " + axes.value().description;
  if (options.inPlace) {
    result->details += "; " + InPlace(sampler, axes.value(), range, fps);
  }
  // The sampler is moved into the skeleton and is not used here again.
  HostSkeleton skeleton(layout.value(), std::move(sampler), fps,
                        context.framesPosed);
  HostAnimInfo info(name, range.first, range.last, valueA, valueB, events);

  // The total grows only once the job is about to write; `framesPosed` is advanced through the
  // skeleton.
  if (context.framesTotal != nullptr) {
    context.framesTotal->fetch_add(result->frames);
  }
  const int code =
      context.plugin->ExportAnim(&skeleton, info.Get(), writeTo.c_str());
  if (code != kExportSucceeded) {
    // The module removes what it wrote when a write fails, having released
    // the events; a file still there was never opened, and the events are
    // still ours to free.
    std::error_code error;
    // `symlink_status` checks the path itself without following a link. Any failure other than the
    // path being absent leaves the events with `info`.
    if (std::filesystem::symlink_status(writeTo, error).type() ==
        std::filesystem::file_type::not_found) {
      info.EventsTaken();
    }
    return PluginError("the export plug-in failed to write '" + output +
                       "' (ExportAnim returned " + std::to_string(code) + ")");
  }
  // After a successful write, as after a removed file, `info` must not free the events.
  info.EventsTaken();
  return {};
}

}  // namespace

JobResult RunExportJob(const ExportOptions& options, const std::string& input,
                       const std::string& output, const std::string& writeTo,
                       const JobContext& context) {
  JobResult result;
  result.input = input;
  result.output = output;
  // A path that is not a regular file returns at once, without importing.
  result.status = CheckRegularFile(input);
  if (!result.status) return result;
  try {
    result.status = Export(options, context, writeTo, &result);
  } catch (...) {
    result.status = ErrorFromCurrentException("");
  }
  // The input prefix is added once here, for errors from `Export` and from exceptions alike.
  if (!result.status) {
    Error error = std::move(result.status).error();
    error.message = input + ": " + error.message;
    result.status = std::move(error);
  }
  return result;
}

}  // namespace kin::host
