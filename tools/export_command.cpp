// `kin export INPUT...`: one command-line option per declared export
// setting (host/job/export_settings.h), the inputs being the one without a
// name; the values go to the host as given, alone or under a manifest
// (host/job/export_manifest.h).
#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "host/import/file_importer.h"
#include "host/job/export_manifest.h"
#include "host/job/export_settings.h"
#include "host/run/export_runner.h"
#include "progress/progress_settings.h"
#include "tools/command.h"
#include "tools/export_arguments.h"
#include "tools/export_to_stdout.h"

namespace kin::tools {
namespace {

RunOutcome RunExport(const ExportArguments& args) {
  const std::vector<host::SettingValue> given = GivenValues(args);
  // Only the command-line values are parsed here. When a manifest is named, it is read next with
  // the same values laid over it.
  Result<host::ExportOptions> options = host::ParseExportOptions({}, given);
  if (!options) return PrintedFailure(options.error());
  // Printing the manifest reference needs no inputs and no export. The flush pushes it out before
  // the command finishes.
  if (options.value().configReference) {
    std::cout << host::ManifestReference();
    std::cout.flush();
    return {};
  }
  host::ExportPlan plan;
  if (!options.value().config.empty()) {
    Result<host::ExportPlan> read =
        host::ReadManifest(options.value().config, given);
    if (!read) return PrintedFailure(read.error());
    // The manifest's plan replaces the empty one. Its notes and warnings are printed before any
    // export starts.
    plan = std::move(read).value();
    // A dry run shows what the command line changed in the manifest.
    if (plan.run.dryRun) {
      for (const std::string& note : plan.notes) {
        std::cout << "kin export: " << note << "\n";
      }
    }
    if (!plan.run.quiet) {
      for (const std::string& warning : plan.warnings) PrintError(warning);
    }
  } else {
    // Without a manifest, the inputs must come from the command line, so none at all is a usage
    // error.
    if (options.value().inputs.empty()) {
      return PrintedFailure(UsageError(
          "no inputs: give the files to convert, or --config FILE.json"));
    }
    // The run settings copy the options before they are moved into the single job, so this order
    // must stay.
    plan.run = options.value();
    plan.jobs.push_back(std::move(options).value());
  }
  host::FileImporter importer;
  host::RunnerSettings settings;
  // Progress is chosen for stderr, since standard output may carry the KIN file or the results.
  // Quiet mode turns it off.
  const progress::ProgressChoice progress =
      progress::ChooseProgressFor(STDERR_FILENO, plan.run.quiet);
  settings.progress = progress.show;
  settings.progressDelay = progress.delay;
  settings.progressInterval = progress.interval;
  // If any job names "-" as its output, the whole plan goes through the standard-output path and
  // its one-output checks.
  if (WritesToStandardOutput(plan)) {
    return ExportToStandardOutput(std::move(plan), importer, settings);
  }
  return host::RunExports(plan, importer, std::cout, std::cerr, settings);
}

}  // namespace

void AddExportCommand(CLI::App& app) {
  // The arguments live in a shared object that the callback holds, because the parsed values are
  // stored into it after this function returns.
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
      "  kin export walk.bvh -o - | kin info -   (-o -: to standard output)\n"
      "  kin export clips/*.bvh -o out/ -j 4 --event 12:footstep:1\n"
      "  kin export mocap/ -o out/    (mocap/a/run.bvh -> out/a/run.kin, ...)\n"
      "  kin export hero.fbx --animation '*' -o out/   (out/hero_<clip>.kin)\n"
      "  kin export hero.fbx --animation Take1 --clip walk=0:30 "
      "--clip run=31:50 -o out/\n"
      "  kin export --config-reference > manifest.json\n"
      "  kin export --config manifest.json --dry-run\n"
      "\n"
      "Each input is imported and exported in a child process (small files\n"
      "of kin's own formats several to one, in turn): one that crashes the\n"
      "importer or passes --max-memory or --timeout fails alone (3), and\n"
      "the others go on.\n"
      "\n"
      "Exit codes: 0 all exported, 1 usage, 2 a file could not be read or\n"
      "written, 3 invalid input, 4 the export plug-in failed, 5 a bug in kin\n"
      "(please report it); when inputs fail differently, 5 wins over 1, 1\n"
      "over 4, 4 over 2, and 2 over 3. Stopped by SIGINT, SIGTERM or SIGHUP:\n"
      "130, 143 or 129, with every temporary file removed.\n");
  // No filter and no custom help are passed, so every declared export setting becomes an option of
  // this command.
  AddExportSettingOptions(command, args.get());
  command->callback([args] { FinishCommand(RunExport(*args)); });
}

}  // namespace kin::tools
