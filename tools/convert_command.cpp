// `kin convert IN.kin|- [-o OUT.gltf|OUT.glb|-] [--format gltf|glb]
// [--fps N]`: a KIN file (or standard input) as a glTF 2.0 file
// (convert/gltf_writer.h), or on standard output with `-o -`, with
// a progress line on a terminal while it reads, converts and writes a long
// one.
#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>

#include "base/frame_rate.h"
#include "base/replace_file.h"
#include "convert/gltf_writer.h"
#include "progress/progress_settings.h"
#include "progress/stage_progress.h"
#include "reader/reader.h"
#include "tools/command.h"
#include "tools/frame_rate.h"
#include "tools/kin_input.h"
#include "tools/output_file.h"
#include "tools/standard_streams.h"

namespace kin::tools {
namespace {

struct ConvertOptions {
  std::string input;
  std::string output;  // a file or directory; empty: here
  std::string fps;     // empty: kDefaultPlayRate
  std::string format;  // "gltf", "glb", or empty: by the output's extension
};

// Where the file goes and in which container: standard output for "-" (in
// the container --format names, else .gltf), or a file whose extension
// says which (--format choosing it for a name made from the input's).
// Fails (usage) when --format names neither container or disagrees with
// the extension; as
// `ContainerForPath`, `PrepareOutputFolder` and `CheckNotInput` do; and
// when binary glTF would go to a terminal.
struct Destination {
  std::string output;  // a path, or empty for standard output
  GltfContainer container = GltfContainer::kText;
};

Result<Destination> ChooseDestination(const ConvertOptions& options) {
  Destination destination;
  if (!options.format.empty() && options.format != "gltf" &&
      options.format != "glb") {
    return UsageError("--format: '" + options.format +
                      "' is no glTF container: give gltf or glb");
  }
  if (NamesStandardStream(options.output)) {
    if (options.format == "glb") destination.container = GltfContainer::kBinary;
    const Status terminal =
        CheckStandardOutputFor(destination.container == GltfContainer::kBinary);
    if (!terminal) return terminal.error();
    return destination;
  }
  Result<std::string> path = ChooseOutputPath(
      options.input, options.output,
      "." + (options.format.empty() ? std::string("gltf") : options.format));
  if (!path) return path.error();
  destination.output = std::move(path).value();
  const Result<GltfContainer> container = ContainerForPath(destination.output);
  if (!container) return container.error();
  destination.container = container.value();
  const std::string chosen =
      container.value() == GltfContainer::kBinary ? "glb" : "gltf";
  if (!options.format.empty() && options.format != chosen) {
    return UsageError("--format " + options.format + ", but '" +
                      destination.output + "' says " + chosen +
                      " by its extension: give one of them");
  }
  return destination;
}

Status Convert(const ConvertOptions& options) {
  double fps = kDefaultPlayRate;
  if (!options.fps.empty()) {
    Result<double> parsed = ParseFrameRate(options.fps);
    if (!parsed) return WithContext("--fps", std::move(parsed).error());
    fps = parsed.value();
  }
  const Result<Destination> destination = ChooseDestination(options);
  if (!destination) return destination.error();
  const std::string& output = destination.value().output;

  // How messages name the input.
  const std::string input =
      NamesStandardStream(options.input) ? kStandardInputName : options.input;
  // Cleared when this returns, before any error is printed.
  progress::StageProgress line(
      std::cerr, progress::ChooseProgressFor(STDERR_FILENO, false));
  line.Stage("reading " + progress::ShortName(input, 40),
             progress::StageUnit::kBytes);
  const Result<reader::Animation> animation = ReadKinInputWithin(
      options.input, kMaxGltfRecordBytes, "kin convert", line.Callback());
  if (!animation) return animation.error();
  line.Stage("making glTF keys");
  // Once every key is made, the document is serialised.
  const auto keys = [&line](int64_t done, int64_t total) {
    line.Update(done, total);
    if (done == total) line.Opaque("encoding the glTF file");
  };
  Result<GltfFile> file =
      WriteGltf(animation.value(), fps, destination.value().container, keys);
  if (!file) return WithContext(input, std::move(file).error());
  line.Clear();
  if (options.fps.empty()) {
    PrintError(input + ": note: " + AssumedPlayRateNote());
  }
  for (const std::string& warning : file.value().warnings) {
    PrintError(input + ": warning: " + warning);
  }
  line.Opaque("writing " + (output.empty() ? std::string("standard output")
                                           : progress::ShortName(output, 40)));
  const Status written = output.empty()
                             ? WriteStandardOutput(file.value().bytes)
                             : ReplaceFile(output, file.value().bytes);
  line.Clear();
  if (!written) return written;
  const size_t bones = animation.value().bones.size();
  const size_t frames = animation.value().frames.size();
  // With -o -, standard output carries the file alone.
  std::ostream& report = output.empty() ? std::cerr : std::cout;
  report << input << " -> " << (output.empty() ? kStandardOutputName : output)
         << " (" << bones << (bones == 1 ? " bone, " : " bones, ") << frames
         << (frames == 1 ? " frame)\n" : " frames)\n");
  return {};
}

}  // namespace

void AddConvertCommand(CLI::App& app) {
  auto options = std::make_shared<ConvertOptions>();
  CLI::App* command = app.add_subcommand(
      "convert", "Write a KIN file as a glTF 2.0 file (.gltf or .glb)");
  command
      ->add_option("input", options->input,
                   "The KIN file, or - for standard input (then name the "
                   "output with -o)")
      ->required();
  command
      ->add_option("-o,--output", options->output,
                   "The glTF file, .gltf (JSON, the data inside) or .glb "
                   "(binary), or a directory for <input name>.gltf, or - "
                   "for standard output (.gltf, or --format glb); "
                   "default: the input's name with .gltf, here")
      ->type_name("PATH");
  command
      ->add_option("--format", options->format,
                   "The container: gltf (JSON) or glb (binary); for -o - "
                   "and for a name made from the input's (default: gltf); "
                   "a file named by -o must end in it")
      ->type_name("gltf|glb");
  command
      ->add_option("--fps", options->fps,
                   "Frames per second: frame n is keyed at n / fps seconds "
                   "(default: 30)")
      ->type_name("N");
  command->footer(
      "\nExamples:\n"
      "  kin convert walk.kin                  (writes walk.gltf here)\n"
      "  kin convert walk.kin -o walk.glb --fps 60\n"
      "  kin convert walk.kin -o - --format glb | gzip > walk.glb.gz\n"
      "  kin export walk.bvh -o - | kin convert - -o walk.glb\n"
      "\n"
      "Events and the two opaque words go into the animation's extras:\n"
      "  {\"kin\": {\"events\": [{\"frame\": F, \"name\": \"...\", "
      "\"value\": V}], \"valueA\": A, \"valueB\": B}}\n"
      "\n"
      "Exit codes: 0 written, 1 usage, 2 a file could not be read or\n"
      "written, 3 the KIN file is invalid or cannot be written as glTF, 5 a\n"
      "bug in kin (please report it).\n");
  command->callback([options] {
    RunOutcome outcome;
    const Status converted = Convert(*options);
    if (!converted) {
      PrintError(converted.error().message);
      outcome.Add(converted.error());
    }
    FinishCommand(outcome);
  });
}

}  // namespace kin::tools
