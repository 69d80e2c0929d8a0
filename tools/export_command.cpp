// `kin export INPUT...`: one command-line option per declared export
// setting (host/export_settings.h); the values go to the host as given.
#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "host/export_runner.h"
#include "host/export_settings.h"
#include "host/file_importer.h"
#include "tools/command.h"
#include "tools/export_arguments.h"

namespace kin::tools {
namespace {

RunOutcome RunExport(const std::vector<std::string>& inputs,
                     const ExportArguments& args) {
  const Result<host::ExportOptions> options =
      host::ParseExportOptions(inputs, GivenValues(args));
  if (!options) {
    PrintError(options.error().message);
    RunOutcome outcome;
    outcome.Add(options.error());
    return outcome;
  }
  host::FileImporter importer;
  host::RunnerSettings settings;
  settings.progress = isatty(STDERR_FILENO) == 1;
  return host::RunExports(options.value(), importer, std::cout, std::cerr,
                          settings);
}

}  // namespace

void AddExportCommand(CLI::App& app) {
  auto args = std::make_shared<ExportArguments>();
  CLI::App* command = app.add_subcommand(
      "export",
      "Convert animation files (BVH, glTF, FBX, Collada, ...) to "
      "KIN files through the export plug-in");
  command->footer(
      "\nExamples:\n"
      "  kin export walk.bvh                 (writes walk.kin here)\n"
      "  kin export --list hero.fbx\n"
      "  kin export hero.fbx --animation run --fps 60 -o run.kin\n"
      "  kin export clips/*.bvh -o out/ -j 4 --event 12:footstep:1\n"
      "Each input is imported and exported in a process of its own: one\n"
      "that crashes the importer or passes --max-memory or --timeout fails\n"
      "alone (3), and the others go on.\n"
      "Exit codes: 0 all exported, 1 usage, 2 a file could not be read or\n"
      "written, 3 invalid input, 4 the export plug-in failed; when inputs\n"
      "fail differently, 1 wins over 4, 4 over 2, and 2 over 3. Stopped by\n"
      "SIGINT, SIGTERM or SIGHUP: 130, 143 or 129, with every temporary file\n"
      "removed.\n");
  auto inputs = std::make_shared<std::vector<std::string>>();
  command->add_option("inputs", *inputs, "Animation files")->required();
  AddExportSettingOptions(command, args.get());
  command->callback(
      [inputs, args] { FinishCommand(RunExport(*inputs, *args)); });
}

}  // namespace kin::tools
