// `kin convert IN.kin [-o OUT.gltf|OUT.glb] [--fps N]`: a KIN file as a
// glTF 2.0 file (host/import/gltf/gltf_writer.h), with a progress line on
// a terminal while it reads, converts and writes a long one.
#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>

#include "host/import/gltf/gltf_writer.h"
#include "progress/progress_settings.h"
#include "progress/stage_progress.h"
#include "reader/reader.h"
#include "tools/bounded_read.h"
#include "tools/command.h"
#include "tools/file_kind.h"
#include "tools/frame_rate.h"
#include "tools/output_file.h"

namespace kin::tools {
namespace {

struct ConvertOptions {
  std::string input;
  std::string output;  // a file or directory; empty: here
  std::string fps;     // empty: kDefaultPlayRate
};

Status Convert(const ConvertOptions& options) {
  double fps = kDefaultPlayRate;
  if (!options.fps.empty()) {
    Result<double> parsed = ParsePlayRate(options.fps);
    if (!parsed) {
      Error error = std::move(parsed).error();
      error.message = "--fps: " + error.message;
      return error;
    }
    fps = parsed.value();
  }
  if (Status folder = PrepareOutputFolder(options.output); !folder) {
    return folder;
  }
  const std::string output = OutputPath(options.input, options.output, ".gltf");
  const Result<GltfContainer> container = ContainerForPath(output);
  if (!container) return container.error();
  const Status distinct = CheckNotInput(options.input, output);
  if (!distinct) return distinct;

  if (Status notKin = CheckNotSourceFile(options.input); !notKin) {
    return notKin;
  }
  // Cleared when this returns, before any error is printed.
  progress::StageProgress line(
      std::cerr, progress::ChooseProgressFor(STDERR_FILENO, false));
  line.Stage("reading " + progress::ShortName(options.input, 40),
             progress::StageUnit::kBytes);
  const Result<reader::Animation> animation = ReadFileWithin(
      options.input, kMaxGltfRecordBytes, "kin convert", line.Callback());
  if (!animation) return animation.error();
  line.Stage("making glTF keys");
  // Once every key is made, the document is serialised.
  const auto keys = [&line](int64_t done, int64_t total) {
    line.Update(done, total);
    if (done == total) line.Opaque("encoding the glTF file");
  };
  Result<GltfFile> file =
      WriteGltf(animation.value(), fps, container.value(), keys);
  if (!file) {
    Error error = std::move(file).error();
    error.message = options.input + ": " + error.message;
    return error;
  }
  line.Clear();
  if (options.fps.empty()) {
    PrintError(options.input + ": note: " + AssumedPlayRateNote());
  }
  for (const std::string& warning : file.value().warnings) {
    PrintError(options.input + ": warning: " + warning);
  }
  line.Opaque("writing " + progress::ShortName(output, 40));
  const Status written = WriteWholeFile(output, file.value().bytes);
  line.Clear();
  if (!written) return written;
  const size_t bones = animation.value().bones.size();
  const size_t frames = animation.value().frames.size();
  std::cout << options.input << " -> " << output << " (" << bones
            << (bones == 1 ? " bone, " : " bones, ") << frames
            << (frames == 1 ? " frame)\n" : " frames)\n");
  return {};
}

}  // namespace

void AddConvertCommand(CLI::App& app) {
  auto options = std::make_shared<ConvertOptions>();
  CLI::App* command = app.add_subcommand(
      "convert", "Write a KIN file as a glTF 2.0 file (.gltf or .glb)");
  command->add_option("input", options->input, "The KIN file")->required();
  command
      ->add_option("-o,--output", options->output,
                   "The glTF file, .gltf (JSON, the data inside) or .glb "
                   "(binary), or a directory for <input name>.gltf; "
                   "default: the input's name with .gltf, here")
      ->type_name("PATH");
  command
      ->add_option("--fps", options->fps,
                   "Frames per second: frame n is keyed at n / fps seconds "
                   "(default: 30)")
      ->type_name("N");
  command->footer(
      "\nExamples:\n"
      "  kin convert walk.kin                  (writes walk.gltf here)\n"
      "  kin convert walk.kin -o walk.glb --fps 60\n"
      "\n"
      "Events and the two opaque words go into the animation's extras:\n"
      "  {\"kin\": {\"events\": [{\"frame\": F, \"name\": \"...\", "
      "\"value\": V}], \"valueA\": A, \"valueB\": B}}\n"
      "\n"
      "Exit codes: 0 written, 1 usage, 2 a file could not be read or\n"
      "written, 3 the KIN file is invalid or cannot be written as glTF.\n");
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
