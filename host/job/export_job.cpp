#include "host/job/export_job.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "base/errno_text.h"
#include "base/regular_file.h"
#include "chunkfile/format.h"
#include "host/job/animation_choice.h"
#include "host/job/loop_ends.h"
#include "host/job/output_axes.h"
#include "host/job/output_files.h"
#include "host/pose/host_scene.h"
#include "host/pose/pose_sampler.h"
#include "host/pose/skeleton_layout.h"

namespace kin::host {
namespace {

// The size of the file the module will write, to refuse exports past the
// 2 GiB that its 32-bit sizes can describe before any work is done.
uint64_t OutputBytes(const SkeletonLayout& layout, const std::string& name,
                     const std::vector<EventSpec>& events, int64_t frames) {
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

// A node's name quoted for a message.
std::string QuotedNodeName(const std::string& name) { return "'" + name + "'"; }

// What the sampler had to leave out or assume, as warnings.
void AddSamplerWarnings(const PoseSampler& sampler,
                        std::vector<std::string>* warnings) {
  if (!sampler.ScaledNode().empty()) {
    warnings->push_back("node " + QuotedNodeName(sampler.ScaledNode()) +
                        " is scaled (scale other than 1): every joint keeps "
                        "its position, but KIN files store no scale");
  }
  if (!sampler.MirroredNode().empty()) {
    warnings->push_back("node " + QuotedNodeName(sampler.MirroredNode()) +
                        " mirrors (a negative scale): rotations below it "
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
  if (sampler.IgnoredCurves() > 0) {
    warnings->push_back(std::to_string(sampler.IgnoredCurves()) +
                        " curve sets or key lists that drive no property "
                        "of their node's transform were ignored");
  }
  if (sampler.IgnoredParts() > 0) {
    warnings->push_back(std::to_string(sampler.IgnoredParts()) +
                        " transform parts that name no property of their "
                        "node were ignored");
  }
}

// Holds the root's horizontal position at the clip's start, and says what
// that removes over `range`: the horizontal distance from its first frame
// to its last, and the mean speed over it.
std::string InPlace(PoseSampler& sampler, const OutputAxes& axes,
                    const FrameRange& range, double fps) {
  const int up = axes.target.up.axis;
  const Vec3 from = sampler.RootPosition(range.first / fps);
  const Vec3 to = sampler.RootPosition(range.last / fps);
  const double d[3] = {to.x - from.x, to.y - from.y, to.z - from.z};
  double squared = 0;
  for (int k = 0; k < 3; ++k) {
    if (k != up) squared += d[k] * d[k];
  }
  const double distance = std::sqrt(squared);
  const double seconds = (static_cast<double>(range.last) - range.first) / fps;
  sampler.SetInPlace(up);
  const std::string unit =
      axes.targetUnit ? DescribeUnit(*axes.targetUnit) : std::string("units");
  char text[160];
  std::snprintf(text, sizeof text,
                "in place: %.6g %s removed, mean speed %.6g %s/s", distance,
                unit.c_str(), seconds > 0 ? distance / seconds : 0.0,
                unit.c_str());
  return text;
}

// A number as "%g" writes it: 30, 29.97.
std::string FormatNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The refusal of frames past the end of `animation`, whose last frame at
// `fps` is `last`, asked for by `what` ("--range 10:500: the animation
// 'Walk' has frames 0 to 124 at 30 fps").
Error PastTheEnd(const std::string& what, const SourceAnimation& animation,
                 int32_t last, double fps) {
  return UsageError(what + ": the animation " +
                    (animation.name.empty() ? std::string("(unnamed)")
                                            : "'" + animation.name + "'") +
                    " has frames 0 to " + std::to_string(last) + " at " +
                    FormatNumber(fps) + " fps");
}

// "; the last 0.025 s after frame 21 are not sampled": what of the clip
// lies past its last frame `last` at `fps`; empty when nothing does.
std::string UnsampledText(const SourceScene& scene,
                          const SourceAnimation& animation, double fps,
                          int32_t last) {
  const double seconds = UnsampledSeconds(scene, animation, fps, last);
  if (seconds <= 0) return "";
  char text[96];
  std::snprintf(text, sizeof text,
                "; the last %.3g s after frame %d are not sampled", seconds,
                last);
  return text;
}

// One output of the job: an animation over a range of frames.
struct Cut {
  int animation = 0;
  FrameRange range;
  std::string name;         // stored in the file
  std::string output;       // where it goes
  std::string what;         // names it in messages: "--clip 'jump=0:5'"
  bool rangeGiven = false;  // the frames come from the settings
};

// "'a', 'b', 'c'": the names of `indices`' animations.
std::string Names(const SourceScene& scene, const std::vector<int>& indices) {
  std::string names;
  for (size_t i = 0; i < indices.size(); ++i) {
    const std::string& name = scene.animations[indices[i]].name;
    names += (i > 0 ? ", " : "") +
             (name.empty() ? std::string("(unnamed)") : "'" + name + "'");
  }
  return names;
}

// The rate `animation` of `scene` is exported at: `--fps`, else the
// file's (`FileRateOf`).
FileRate ClipFileRate(const ExportOptions& options, const SourceScene& scene,
                      const SourceAnimation& animation) {
  if (!options.fps) return FileRateOf(scene, animation);
  FileRate given;
  given.fps = *options.fps;
  given.origin = FileRate::kGiven;
  given.why.clear();
  return given;
}

double ClipRate(const ExportOptions& options, const SourceScene& scene,
                const SourceAnimation& animation) {
  return ClipFileRate(options, scene, animation).fps;
}

// Says which of `events` fall outside `range`: the module writes only
// those within it.
void WarnEventsOutside(const std::vector<EventSpec>& events,
                       const FrameRange& range, const std::string& what,
                       std::vector<std::string>* warnings) {
  constexpr size_t kNamed = 4;  // the most events a warning names
  size_t outside = 0;
  std::string named;
  for (const EventSpec& event : events) {
    if (event.frame >= range.first && event.frame <= range.last) continue;
    if (++outside > kNamed) continue;
    named += (named.empty() ? "" : ", ") + ("'" + event.name + "' at frame ") +
             std::to_string(event.frame);
  }
  if (outside == 0) return;
  warnings->push_back(what + ": " + std::to_string(outside) +
                      (outside == 1 ? " event is" : " events are") +
                      " outside frames " + std::to_string(range.first) + ":" +
                      std::to_string(range.last) + " and not written (" +
                      named + (outside > kNamed ? ", ..." : "") + ")");
}

// An output this many times its input's size, and at least
// `kLargeOutputBytes`, is said before it is written: most often a rate
// far above the animation's keys.
constexpr uint64_t kLargeOutputFactor = 20;
constexpr uint64_t kLargeOutputBytes = uint64_t{64} << 20;

void WarnLargeOutput(uint64_t outputBytes, const std::string& input,
                     const std::string& what, int64_t frames, double fps,
                     std::vector<std::string>* warnings) {
  std::error_code error;
  const uintmax_t inputBytes = std::filesystem::file_size(input, error);
  if (error || outputBytes < kLargeOutputBytes ||
      outputBytes / kLargeOutputFactor < inputBytes) {
    return;
  }
  const auto mib = [](uint64_t bytes) {
    return FormatNumber(std::round(static_cast<double>(bytes) / 1048576 * 10) /
                        10);
  };
  warnings->push_back(
      what + ": the output has " + mib(outputBytes) + " MiB (" +
      std::to_string(frames) + " frames at " + FormatNumber(fps) + " fps), " +
      std::to_string(outputBytes / std::max<uintmax_t>(inputBytes, 1)) +
      " times the input's size; a lower --fps or a --range makes it smaller");
}

// The outputs `options` ask of `scene`, each with its name, frames and
// output path, no two writing one file.
Result<std::vector<Cut>> ChooseCuts(const ExportOptions& options,
                                    const SourceScene& scene,
                                    const std::string& input,
                                    const JobOutputs& outputs,
                                    std::vector<std::string>* warnings) {
  const Result<std::vector<int>> indices =
      SelectAnimations(scene, options.animation, warnings);
  if (!indices) return indices.error();
  const std::string stem = std::filesystem::path(input).stem().string();
  std::vector<Cut> cuts;
  if (!options.clips.empty()) {
    if (indices.value().size() > 1) {
      return UsageError("--clip cuts one animation, but --animation '" +
                        options.animation + "' matches " +
                        std::to_string(indices.value().size()) + ": " +
                        Names(scene, indices.value()));
    }
    const int index = indices.value().front();
    const SourceAnimation& animation = scene.animations[index];
    const double fps = ClipRate(options, scene, animation);
    const Result<FrameRange> whole = WholeAnimation(scene, animation, fps);
    if (!whole) return whole.error();
    for (const ClipCut& clip : options.clips) {
      Cut cut;
      cut.animation = index;
      cut.range = clip.frames;
      cut.name = clip.name;
      cut.what = "--clip '" + clip.name + "=" +
                 std::to_string(clip.frames.first) + ":" +
                 std::to_string(clip.frames.last) + "'";
      cut.rangeGiven = true;
      if (clip.frames.last > whole.value().last) {
        return PastTheEnd(cut.what, animation, whole.value().last, fps);
      }
      cut.output = outputs.byClip ? ClipOutputPath(outputs.plain, clip.name, 0)
                                  : outputs.plain;
      cuts.push_back(std::move(cut));
    }
  } else {
    for (int index : indices.value()) {
      const SourceAnimation& animation = scene.animations[index];
      Cut cut;
      cut.animation = index;
      cut.what = animation.name.empty() ? "animation " + std::to_string(index)
                                        : "animation '" + animation.name + "'";
      const double fps = ClipRate(options, scene, animation);
      const Result<FrameRange> whole = WholeAnimation(scene, animation, fps);
      if (options.range) {
        cut.range = *options.range;
        cut.rangeGiven = true;
        // The same bound as a --clip's; an animation too long to export
        // whole may still give a range of it.
        if (whole && cut.range.last > whole.value().last) {
          return PastTheEnd("--range " + std::to_string(cut.range.first) + ":" +
                                std::to_string(cut.range.last),
                            animation, whole.value().last, fps);
        }
      } else {
        if (!whole) return whole.error();
        cut.range = whole.value();
      }
      cut.name = options.name
                     ? *options.name
                     : (!animation.name.empty() ? animation.name : stem);
      cut.output = outputs.byClip
                       ? ClipOutputPath(outputs.plain, animation.name, index)
                       : outputs.plain;
      cuts.push_back(std::move(cut));
    }
  }
  std::map<std::string, const Cut*> named;
  for (const Cut& cut : cuts) {
    const auto [at, added] = named.emplace(cut.output, &cut);
    if (!added) {
      return UsageError(at->second->what + " and " + cut.what +
                        " would both write '" + cut.output + "'");
    }
  }
  return cuts;
}

// Whether the output of every cut is a file already (through links).
bool EveryOutputExists(const std::vector<Cut>& cuts) {
  for (const Cut& cut : cuts) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(cut.output, error)) return false;
  }
  return true;
}

// Adds `warning` to `warnings` unless it is there already.
void AddOnce(std::vector<std::string>* warnings, const std::string& warning) {
  if (std::find(warnings->begin(), warnings->end(), warning) ==
      warnings->end()) {
    warnings->push_back(warning);
  }
}

// Writes `cut` into `path`, a name free in a private directory, through the
// plug-in, which creates the file: a file made once is written back to the
// disk when the system chooses, where one made and then truncated by the
// plug-in's open would start its writeback on close. When the plug-in fails
// it removes what it wrote, having released the events, but keeps them when
// it could not open the file: with events, the file is made first, so that
// the two are told apart by whether it is still there.
Status WriteCut(const Plugin& plugin, HostSkeleton& skeleton,
                HostAnimInfo& info, bool hasEvents, const std::string& path,
                const std::string& output) {
  if (hasEvents) {
    const int fd =
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      return IoError("cannot write '" + output + "': " + ErrnoText(errno));
    }
    close(fd);
  }
  const int code = plugin.ExportAnim(&skeleton, info.Get(), path.c_str());
  if (code != kExportSucceeded) {
    std::error_code error;
    if (hasEvents && std::filesystem::symlink_status(path, error).type() ==
                         std::filesystem::file_type::not_found) {
      info.EventsTaken();
    }
    return PluginError("the export plug-in failed to write '" + output +
                       "' (ExportAnim returned " + std::to_string(code) + ")");
  }
  info.EventsTaken();
  return {};
}

// What every cut of one input shares.
struct InputExport {
  const ExportOptions& options;
  const JobContext& context;
  const JobOutputs& outputs;
  const SourceScene& scene;
  const SkeletonLayout& layout;  // one skeleton for every output of the file
  const OutputAxes& axes;
};

// Reports the outputs of `cuts` as skipped, each existing already: the
// import's warnings are of no use, as nothing of it is written.
void ReportSkipped(const std::vector<Cut>& cuts, JobResult* result) {
  result->warnings.clear();
  for (const Cut& cut : cuts) {
    JobOutput out;
    out.output = cut.output;
    out.name = cut.name;
    result->outputs.push_back(std::move(out));
  }
  result->skipped = true;
}

// The bones of `scene` every output of the file gets: all of them, or
// those --root and --exclude choose. Fails as `BuildSkeletonLayout` and
// `ChooseBones` do.
Result<SkeletonLayout> ChooseLayout(const ExportOptions& options,
                                    const SourceScene& scene,
                                    std::vector<std::string>* warnings) {
  Result<SkeletonLayout> layout = BuildSkeletonLayout(scene, warnings);
  if (!layout) return layout.error();
  if (!options.root.empty() || !options.exclude.empty()) {
    layout = ChooseBones(scene, layout.value(),
                         BoneChoice{options.root, options.exclude}, warnings);
    if (!layout) return layout.error();
  }
  return layout;
}

// Warns of --source-up and --source-units where the file states its own,
// and of a --source-up other than the up the skeleton shows.
void WarnUnusedSourceSettings(const ExportOptions& options,
                              const SourceScene& scene, const UpGuess& guess,
                              std::vector<std::string>* warnings) {
  if (scene.axes && options.sourceUp) {
    warnings->push_back("--source-up is not used: the file states " +
                        Describe(*scene.axes));
  }
  if (!scene.axes && options.sourceUp && guess.sure &&
      (guess.up.axis != *options.sourceUp || guess.up.sign < 0)) {
    warnings->push_back(
        "--source-up " + std::string(*options.sourceUp == 2 ? "z" : "y") +
        " is taken, though the skeleton stands along " + AxisText(guess.up));
  }
  if (scene.unitMetres && options.sourceUnitMetres) {
    warnings->push_back("--source-units is not used: the file states " +
                        DescribeUnit(*scene.unitMetres));
  }
}

// The events and words given, else the animation's own (a glTF that kin
// convert wrote carries them).
std::vector<EventSpec> CutEvents(const ExportOptions& options,
                                 const SourceAnimation& animation) {
  std::vector<EventSpec> events = options.events;
  if (events.empty() && animation.events) {
    for (const SourceEvent& event : *animation.events) {
      events.push_back({event.frame, event.value, event.name});
    }
  }
  return events;
}

// Fails when `out`, of `cut`, would pass the 2 GiB a KIN file can hold:
// invalid input for a whole animation, a usage error for a range given.
Status CheckOutputSize(const ExportOptions& options, const Cut& cut,
                       const JobOutput& out, uint64_t outputBytes) {
  if (outputBytes <= static_cast<uint64_t>(kMaxFilePosition)) return {};
  const std::string why = std::to_string(out.frames) + " frames of " +
                          std::to_string(out.bones) +
                          " bones would pass the 2 GiB a KIN file can "
                          "hold";
  if (!cut.rangeGiven) return InvalidInput(cut.what + ": " + why);
  return UsageError((options.range ? "--range: " : cut.what + ": ") + why);
}

// Which animation `cut` takes when the file has several: the first is
// taken unless --animation says otherwise. Empty for a file of one.
std::string AmongText(const SourceScene& scene, const Cut& cut) {
  if (scene.animations.size() <= 1) return "";
  const SourceAnimation& animation = scene.animations[cut.animation];
  return (animation.name.empty() ? "animation " + std::to_string(cut.animation)
                                 : "animation '" + animation.name + "'") +
         " of the file's " + std::to_string(scene.animations.size()) +
         " (--list names them)";
}

// Writes `out`, the output of `cut`, into the job's directory through the
// plug-in, posed by `sampler`; fails as `WriteCut` does, or when the file
// changed while it was read.
Status WriteCutFile(const InputExport& job, const Cut& cut, PoseSampler sampler,
                    double fps, const std::vector<EventSpec>& events,
                    uint32_t valueA, uint32_t valueB, JobOutput* out,
                    JobResult* result) {
  HostSkeleton skeleton(job.layout, std::move(sampler), fps,
                        job.context.framesPosed);
  HostAnimInfo info(cut.name, cut.range.first, cut.range.last, valueA, valueB,
                    events);
  if (job.context.framesTotal != nullptr) {
    job.context.framesTotal->fetch_add(out->frames);
  }
  out->file =
      job.outputs.filePrefix.empty()
          ? std::filesystem::path(cut.output).filename().string()
          : job.outputs.filePrefix + std::to_string(result->outputs.size());
  const Status written =
      WriteCut(*job.context.plugin, skeleton, info, !events.empty(),
               job.outputs.directory + "/" + out->file, cut.output);
  if (!written) return written;
  // A file that changed while it was read gives poses that are not the
  // file's: the output is not kept.
  const Status posed = skeleton.CheckKeys();
  if (!posed) return posed;
  if (skeleton.SignsRestartedAt() >= 0) {
    AddOnce(&result->warnings,
            cut.what + ": quaternion signs chosen afresh from frame " +
                std::to_string(skeleton.SignsRestartedAt()) +
                ", too far from frame 0 to carry them from there; every "
                "rotation is exact, but its sign may differ from an "
                "export that starts nearer frame 0");
  }
  return {};
}

// --loop over `cut`: compares its ends as the output poses them (axes and
// --in-place applied) and drops its last frame or refuses it as `LoopCut`
// says, putting what it did in `details` and any warning in `result`.
Status ApplyLoop(const InputExport& job, double fps, Cut* cut,
                 std::string* details, JobResult* result) {
  const SourceAnimation& animation = job.scene.animations[cut->animation];
  PoseSampler sampler(job.scene, animation, job.layout, job.options.space, fps);
  sampler.SetBasisChange(job.axes.change);
  if (job.options.inPlace) sampler.SetInPlace(job.axes.target.up.axis);
  const double unsampled =
      cut->rangeGiven
          ? 0
          : UnsampledSeconds(job.scene, animation, fps, cut->range.last);
  const Result<LoopedCut> looped =
      LoopCut(job.options.loop, sampler, job.layout, cut->range, fps,
              cut->range.last / fps + unsampled, unsampled == 0, cut->what);
  if (!looped) return looped.error();
  // Poses of keys read from a file that changed are not the file's.
  const Status keys = sampler.CheckKeys();
  if (!keys) return keys;
  cut->range = looped.value().range;
  *details = looped.value().details;
  if (!looped.value().warning.empty()) {
    AddOnce(&result->warnings, looped.value().warning);
  }
  return {};
}

// Exports `given` of the input (less a last frame --loop drops): checks its
// size, warns of what it leaves out, writes it when the job has a directory
// (none for a dry run), and adds its output to `result`. Fails as the
// checks, --loop and the writing do.
Status ExportCut(const InputExport& job, const Cut& given, JobResult* result) {
  const ExportOptions& options = job.options;
  const SourceScene& scene = job.scene;
  const SourceAnimation& animation = scene.animations[given.animation];
  const FileRate rate = ClipFileRate(options, scene, animation);
  const double fps = rate.fps;
  Cut cut = given;
  std::string loopDetails;
  if (options.loop != LoopMode::kOff) {
    const Status looped = ApplyLoop(job, fps, &cut, &loopDetails, result);
    if (!looped) return looped;
  }
  JobOutput out;
  out.output = cut.output;
  out.animation = scene.animations[cut.animation].name;
  out.name = cut.name;
  out.range = cut.range;
  out.fps = fps;
  out.rateOrigin = RateOrigin(rate);
  out.bones = static_cast<int>(job.layout.bones.size());
  out.frames = static_cast<int64_t>(cut.range.last) - cut.range.first + 1;
  out.up = job.axes.target.up;
  const std::vector<EventSpec> events = CutEvents(options, animation);
  const uint32_t valueA = options.valueA.value_or(animation.valueA.value_or(0));
  const uint32_t valueB = options.valueB.value_or(animation.valueB.value_or(0));
  const uint64_t outputBytes =
      OutputBytes(job.layout, cut.name, events, out.frames);
  const Status fits = CheckOutputSize(options, cut, out, outputBytes);
  if (!fits) return fits;
  WarnEventsOutside(events, cut.range, cut.what, &result->warnings);
  WarnLargeOutput(outputBytes, result->input, cut.what, out.frames, fps,
                  &result->warnings);

  // A frame within `FrameTolerance` of a key takes the key exactly.
  PoseSampler sampler(scene, animation, job.layout, options.space, fps);
  std::vector<std::string> warnings;
  AddSamplerWarnings(sampler, &warnings);
  for (const std::string& warning : warnings) {
    AddOnce(&result->warnings, warning);
  }
  sampler.SetBasisChange(job.axes.change);
  // The rate, and which animation when the file has several.
  out.among = AmongText(scene, cut);
  out.details = "; " + job.axes.description;
  if (!given.rangeGiven) {
    out.details += UnsampledText(scene, animation, fps, given.range.last);
  }
  if (options.inPlace) {
    out.details += "; " + InPlace(sampler, job.axes, given.range, fps);
  }
  out.details += loopDetails;
  // Keys read from the file as the poses need them: it must still be the
  // file that was imported.
  const Status keys = sampler.CheckKeys();
  if (!keys) return keys;
  if (!job.outputs.directory.empty()) {
    const Status written = WriteCutFile(job, cut, std::move(sampler), fps,
                                        events, valueA, valueB, &out, result);
    if (!written) return written;
  }
  result->outputs.push_back(std::move(out));
  return {};
}

// The job itself; failures are errors whose message the caller prefixes
// with the input, exceptions escape to the caller.
Status Export(const ExportOptions& options, const JobContext& context,
              const JobOutputs& outputs, JobResult* result) {
  const std::string& input = result->input;

  Result<SourceScene> imported = context.importer->Import(input);
  if (!imported)
    return WithContext("cannot import", std::move(imported).error());
  if (context.stage != nullptr) context.stage->store(kExporting);
  const SourceScene& scene = imported.value();
  result->warnings = scene.warnings;

  if (options.fps && !scene.resampleRefusal.empty()) {
    return UsageError("--fps: cannot resample: " + scene.resampleRefusal);
  }
  Result<std::vector<Cut>> cuts =
      ChooseCuts(options, scene, input, outputs, &result->warnings);
  if (!cuts) return std::move(cuts).error();
  if (outputs.skipExisting && EveryOutputExists(cuts.value())) {
    ReportSkipped(cuts.value(), result);
    return {};
  }
  const Result<SkeletonLayout> layout =
      ChooseLayout(options, scene, &result->warnings);
  if (!layout) return layout.error();
  const UpGuess guess = GuessSourceUp(scene);
  const Result<OutputAxes> axes = ChooseOutputAxes(scene, options, guess);
  if (!axes) return axes.error();
  WarnUnusedSourceSettings(options, scene, guess, &result->warnings);

  const InputExport job{options, context,        outputs,
                        scene,   layout.value(), axes.value()};
  for (const Cut& cut : cuts.value()) {
    const Status exported = ExportCut(job, cut, result);
    if (!exported) return exported;
  }
  return {};
}

}  // namespace

JobResult RunExportJob(const ExportOptions& options, const std::string& input,
                       const JobOutputs& outputs, const JobContext& context) {
  JobResult result;
  result.input = input;
  result.status = CheckRegularFile(input);
  if (!result.status) return result;
  try {
    result.status = Export(options, context, outputs, &result);
  } catch (...) {
    result.status = ErrorFromCurrentException();
  }
  if (!result.status) {
    result.status = WithContext(input, std::move(result.status).error());
  }
  return result;
}

}  // namespace kin::host
