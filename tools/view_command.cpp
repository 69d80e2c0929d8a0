// `kin view INPUT [-o OUT.html|-]`: one self-contained page that shows and
// plays an animation, or each animation of a source file of several
// (viewer/page_writer.h). A KIN file is shown as it is, played at --fps
// (default 30, with a note: the file stores no rate), and starts with --up
// as up, else the up its skeleton shows on the first frame
// (host/base/up_inference.h), else +Y. Any
// other file is exported on the way, as `kin export` exports it and with
// the same settings, into a temporary directory that is removed
// afterwards; the page plays it at the rate it was sampled at and starts
// with the export's up axis (the file's own, or --source-up, or the one
// its skeleton shows, or --up).
// Unless --animation, --clip or --name chooses, every animation of the
// file is exported and the page offers each.
// On a terminal, a progress line shows each stage of a long one.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/frame_rate.h"
#include "base/replace_file.h"
#include "progress/progress_settings.h"
#include "progress/stage_progress.h"
#include "reader/reader.h"
#include "tools/command.h"
#include "tools/file_kind.h"
#include "tools/frame_rate.h"
#include "tools/kin_input.h"
#include "tools/output_file.h"
#include "tools/standard_streams.h"
#include "viewer/page_writer.h"

#if defined(KIN_HAVE_EXPORT)
#include "host/base/up_inference.h"
#include "host/import/file_importer.h"
#include "host/job/export_options.h"
#include "host/job/export_settings.h"
#include "host/run/export_runner.h"
#include "tools/export_arguments.h"
#include "tools/scratch_directory.h"
#endif

namespace kin::tools {
namespace {

namespace fs = std::filesystem;

struct ViewOptions {
  std::string input;
  std::string output;  // a file or directory; empty: here
  std::string fps;     // empty: the KIN default, or the export's rate
  bool quiet = false;
#if defined(KIN_HAVE_EXPORT)
  ExportArguments exportArgs;  // the export settings that apply here
#endif
};

// The animation to show, the rate to play it at, and its up axis when
// known.
struct Shown {
  reader::Animation animation;
  double fps = kDefaultPlayRate;
  std::string fpsNote;  // set when the rate is assumed
  viewer::UpAxis up;
};

// How messages and the page name `input`.
std::string InputLabel(const std::string& input) {
  return NamesStandardStream(input) ? kStandardInputName : input;
}

// The KIN file at `path` (or standard input, "-"), read for a page within
// `maxRecordBytes` of records (what the page has room for still), its
// stage on `line` named after `label` (default: the path).
Result<reader::Animation> ReadForPage(
    const std::string& path, progress::StageProgress* line,
    uint64_t maxRecordBytes = viewer::kMaxPageRecordBytes,
    const std::string& label = "") {
  line->Stage("reading " + progress::ShortName(
                               label.empty() ? InputLabel(path) : label, 40),
              progress::StageUnit::kBytes);
  return ReadKinInputWithin(path, maxRecordBytes, "a page", line->Callback());
}

#if defined(KIN_HAVE_EXPORT)

// The up of the skeleton in `animation`'s first frame, when it shows one.
std::optional<viewer::UpAxis> SkeletonUp(const reader::Animation& animation) {
  if (animation.frames.empty()) return std::nullopt;
  const std::vector<reader::Record>& records = animation.frames[0].records;
  std::vector<int> parents;
  std::vector<host::Vec3> positions;
  std::vector<host::Quat> rotations;
  for (size_t i = 0; i < records.size() && i < animation.bones.size(); ++i) {
    const reader::Record& r = records[i];
    parents.push_back(animation.bones[i].parent);
    positions.push_back({r[0], r[1], r[2]});
    rotations.push_back({r[6], r[3], r[4], r[5]});
  }
  const host::UpGuess guess =
      host::InferUpFromParentRecords(parents, positions, rotations);
  if (!guess.sure) return std::nullopt;
  return viewer::UpAxis{guess.up.axis, guess.up.sign};
}

// The settings of kin export given for a KIN file: --up alone applies (the
// page's starting up, `*up`); any other is refused.
Status TakeKinSettings(const ViewOptions& options,
                       std::optional<viewer::UpAxis>* up) {
  for (const host::SettingValue& given : GivenValues(options.exportArgs)) {
    if (given.name != "up") {
      return UsageError("--" + given.name +
                        " applies to files that kin export reads, and '" +
                        InputLabel(options.input) + "' is a KIN file");
    }
    Result<int> axis = host::ParseUpAxis(given.text);
    if (!axis) return WithContext("--up", std::move(axis).error());
    *up = viewer::UpAxis{axis.value(), 1};
  }
  return {};
}

#endif  // KIN_HAVE_EXPORT

Result<Shown> ShowKin(const ViewOptions& options,
                      progress::StageProgress* line) {
  Shown shown;
  if (!options.fps.empty()) {
    Result<double> fps = ParseFrameRate(options.fps);
    if (!fps) return WithContext("--fps", std::move(fps).error());
    shown.fps = fps.value();
  } else {
    shown.fpsNote = AssumedPlayRateNote();
  }
#if defined(KIN_HAVE_EXPORT)
  std::optional<viewer::UpAxis> up;
  const Status taken = TakeKinSettings(options, &up);
  if (!taken) return taken.error();
#endif
  Result<reader::Animation> animation = ReadForPage(options.input, line);
  if (!animation) return std::move(animation).error();
  shown.animation = std::move(animation).value();
#if defined(KIN_HAVE_EXPORT)
  if (!up) up = SkeletonUp(shown.animation);
  if (up) shown.up = *up;
#endif
  return shown;
}

#if defined(KIN_HAVE_EXPORT)

// The bytes of records `animation` holds.
uint64_t RecordBytes(const reader::Animation& animation) {
  uint64_t bytes = 0;
  for (const reader::Frame& frame : animation.frames) {
    bytes += frame.records.size() * sizeof(reader::Record);
  }
  return bytes;
}

// Whether `given` holds the setting `name`.
bool Gives(const std::vector<host::SettingValue>& given,
           const std::string& name) {
  for (const host::SettingValue& value : given) {
    if (value.name == name) return true;
  }
  return false;
}

// Exports the input as `kin export` does, with the same runner (a child
// process for the import and export, the memory and time limits, the stop
// signals), into a scratch directory, and reads the results in the order
// of the file's animations: every animation, unless --animation, --clip or
// --name chooses. Warnings and errors of the export go to stderr as kin
// export writes them, and its progress line as kin export draws it.
// Returns nothing when it failed: an error of its own is passed to `fail`,
// and a failed export, which the runner has reported, is added to
// `outcome`.
std::optional<std::vector<Shown>> ShowExported(
    const ViewOptions& options, progress::StageProgress* line,
    const std::function<void(const Error&)>& fail, RunOutcome* outcome) {
  std::vector<host::SettingValue> given = GivenValues(options.exportArgs);
  if (!Gives(given, "animation") && !Gives(given, "clip") &&
      !Gives(given, "name")) {
    given.push_back({"animation", "*", ""});
  }
  if (!options.fps.empty()) given.push_back({"fps", options.fps, ""});
  if (options.quiet) given.push_back({"quiet", "true", ""});
  Result<host::ExportOptions> parsed =
      host::ParseExportOptions({options.input}, given);
  if (!parsed) {
    fail(parsed.error());
    return std::nullopt;
  }
  host::ExportOptions& exportOptions = parsed.value();

  Result<std::unique_ptr<ScratchDirectory>> scratch =
      ScratchDirectory::Create("kin-view-");
  if (!scratch) {
    fail(scratch.error());
    return std::nullopt;
  }
  exportOptions.output = scratch.value()->path().string() + "/";
  exportOptions.jobs = 1;

  host::FileImporter importer;
  host::RunnerSettings settings;
  const progress::ProgressChoice progress =
      progress::ChooseProgressFor(STDERR_FILENO, options.quiet);
  settings.progress = progress.show;
  settings.progressDelay = progress.delay;
  settings.progressInterval = progress.interval;
  std::vector<host::JobOutput> written;
  settings.onResult = [&written](const host::JobResult& result) {
    written = result.outputs;
  };
  // The result and summary lines of kin export are not this command's.
  std::ostringstream results;
  line->Clear();  // the runner draws its own
  const RunOutcome exported =
      host::RunExports(exportOptions, importer, results, std::cerr, settings);
  if (!exported.ok()) {
    outcome->Add(exported);
    return std::nullopt;
  }
  std::vector<Shown> shown;
  uint64_t room = viewer::kMaxPageRecordBytes;  // for the records still
  for (const host::JobOutput& output : written) {
    // The files' names in the scratch directory mean nothing to the user.
    const std::string label =
        written.size() == 1 ? fs::path(options.input).stem().string() + ".kin"
                            : "animation '" + output.animation + "'";
    Result<reader::Animation> animation =
        ReadForPage(output.output, line, room, label);
    if (!animation) {
      fail(WithContext(options.input + ": animation '" + output.animation + "'",
                       std::move(animation).error()));
      return std::nullopt;
    }
    room -= std::min(room, RecordBytes(animation.value()));
    Shown clip;
    clip.animation = std::move(animation).value();
    clip.fps = output.fps;
    clip.up = {output.up.axis, output.up.sign};
    shown.push_back(std::move(clip));
  }
  if (shown.empty()) {
    fail(InvalidInput(options.input + ": the export wrote no animation"));
    return std::nullopt;
  }
  return shown;
}

#endif  // KIN_HAVE_EXPORT

// "24 bones, 104 frames" for one animation; "3 animations, 163 frames"
// for several.
std::string PageSummary(const std::vector<Shown>& shown) {
  size_t frames = 0;
  for (const Shown& clip : shown) frames += clip.animation.frames.size();
  const std::string framesText =
      std::to_string(frames) + (frames == 1 ? " frame" : " frames");
  if (shown.size() > 1) {
    return std::to_string(shown.size()) + " animations, " + framesText;
  }
  const size_t bones = shown.front().animation.bones.size();
  return std::to_string(bones) + (bones == 1 ? " bone, " : " bones, ") +
         framesText;
}

// Writes the page; every failure is recorded in `outcome`, and printed
// unless the export runner has already printed it.
void View(const ViewOptions& options, RunOutcome* outcome) {
  progress::StageProgress line(
      std::cerr, progress::ChooseProgressFor(STDERR_FILENO, options.quiet));
  const auto fail = [outcome, &line](const Error& error) {
    line.Clear();
    PrintError(error.message);
    outcome->Add(error);
  };
  // Empty for standard output (-o -), which then carries the page alone.
  std::string output;
  if (!NamesStandardStream(options.output)) {
    Result<std::string> path =
        ChooseOutputPath(options.input, options.output, ".html");
    if (!path) return fail(path.error());
    output = std::move(path).value();
  }
  const std::string input = InputLabel(options.input);

  std::optional<std::vector<Shown>> shown;
  // Standard input is read as a KIN file (a source file there is refused
  // with what to run instead).
  if (NamesStandardStream(options.input) || LooksLikeKin(options.input)) {
    Result<Shown> read = ShowKin(options, &line);
    if (!read) return fail(read.error());
    shown.emplace();
    shown->push_back(std::move(read).value());
  } else {
#if defined(KIN_HAVE_EXPORT)
    shown = ShowExported(options, &line, fail, outcome);
    if (!shown) return;
#else
    return fail(InvalidInput(options.input +
                             ": not a KIN file, and this kin was built "
                             "without kin export to convert it on the way"));
#endif
  }
  const Shown& first = shown->front();
  if (!first.fpsNote.empty() && !options.quiet) {
    line.Clear();
    PrintError(input + ": note: " + first.fpsNote);
  }

  std::vector<viewer::PageClip> clips;
  for (const Shown& clip : *shown) {
    clips.push_back({&clip.animation,
                     {fs::path(input).filename().string(), clip.fps,
                      clip.fpsNote, clip.up}});
  }
  line.Stage("writing the page's frames", progress::StageUnit::kFrames);
  // Once every frame is written, the page's data is put together.
  const auto frames = [&line](int64_t done, int64_t total) {
    line.Update(done, total);
    if (done == total) line.Opaque("putting the page together");
  };
  Result<std::string> page = viewer::WritePage(clips, frames);
  if (!page) return fail(WithContext(input, std::move(page).error()));
  line.Opaque("writing " + (output.empty() ? std::string("standard output")
                                           : progress::ShortName(output, 40)));
  const Status written = output.empty() ? WriteStandardOutput(page.value())
                                        : ReplaceFile(output, page.value());
  line.Clear();
  if (!written) return fail(written.error());
  if (!options.quiet) {
    std::ostream& report = output.empty() ? std::cerr : std::cout;
    report << input << " -> " << (output.empty() ? kStandardOutputName : output)
           << " (" << PageSummary(*shown) << ")\n";
  }
}

}  // namespace

void AddViewCommand(CLI::App& app) {
  auto options = std::make_shared<ViewOptions>();
  CLI::App* command = app.add_subcommand(
      "view",
      "Write one HTML page that shows and plays an animation: a KIN file, or "
      "any file kin export reads (exported on the way)");
  command
      ->add_option("input", options->input,
                   "The animation file, or - for a KIN file on standard "
                   "input (then name the page with -o)")
      ->required();
  command
      ->add_option("-o,--output", options->output,
                   "The page to write, or a directory for <input name>.html, "
                   "or - for standard output; default: the input's name "
                   "with .html, here")
      ->type_name("PATH");
  command
      ->add_option("--fps", options->fps,
                   "Frames per second: a KIN file's play rate (default: 30), "
                   "or the export's, as for kin export")
      ->type_name("N");
  command->add_flag("-q,--quiet", options->quiet,
                    "Errors only: no warnings, no result line");
#if defined(KIN_HAVE_EXPORT)
  // The export settings that make sense for one exported input shown in a
  // page; --fps and --quiet are this command's own, and the page chains
  // parent-relative records (no --space model).
  AddExportSettingOptions(
      command, &options->exportArgs,
      [](const host::ExportSetting& setting) {
        for (const char* own :
             {"input", "output", "list", "dry-run", "jobs", "fps", "quiet",
              "space", "config", "config-reference"}) {
          if (setting.name == own) return false;
        }
        return true;
      },
      {{"animation",
        "The animation to show, by name or index, or a glob ('Walk*') for "
        "each it matches, offered in one page; default: every one"},
       {"clip",
        "Show only frames A to B of the animation (both included, from its "
        "frame 0), named NAME; give it again for more clips in the page"},
       {"name",
        "The name the page shows; default: the animation's, else the file's "
        "stem"}});
#endif
  command->footer(
      "\nExamples:\n"
      "  kin view walk.kin                     (writes walk.html here)\n"
      "  kin view walk.kin --fps 60 -o /tmp/walk.html\n"
      "  kin view hero.fbx -o - | gzip > hero.html.gz\n"
      "  kin view hero.fbx                     (every animation, one page)\n"
      "  kin view hero.fbx --animation run     (exported on the way)\n"
      "\n"
      "Open the page in a browser; it needs no network. With #frame=N after\n"
      "its address it shows frame N, paused; with #clip=NAME, that animation\n"
      "of several (#clip=NAME&frame=N for both).\n"
      "\n"
      "Exit codes: 0 written, 1 usage, 2 a file could not be read or\n"
      "written, 3 invalid input, 4 the export plug-in failed, 5 a bug in\n"
      "kin (please report it).\n");
  command->callback([options] {
    RunOutcome outcome;
    View(*options, &outcome);
    FinishCommand(outcome);
  });
}

}  // namespace kin::tools
