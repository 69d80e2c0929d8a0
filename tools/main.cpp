// The `kin` command: registers the subcommands and maps every outcome to
// an exit code (see command.h).
#include <exception>
#include <iostream>

#include "tools/command.h"
#include "tools/command_line.h"

namespace kin::tools {

ExitCode ExitCodeFor(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kInternal:
      return kExitInternal;
    case ErrorKind::kUsage:
      return kExitUsage;
    case ErrorKind::kPlugin:
      return kExitPlugin;
    case ErrorKind::kIo:
      return kExitIo;
    case ErrorKind::kInvalidInput:
      return kExitInvalid;
  }
  return kExitInternal;
}

ExitCode ExitCodeOf(const RunOutcome& outcome) {
  if (outcome.stoppedBy() != 0) {
    return static_cast<ExitCode>(kExitSignalBase + outcome.stoppedBy());
  }
  return outcome.ok() ? kExitOk : ExitCodeFor(outcome.worst());
}

void PrintError(const std::string& message) {
  std::cout.flush();
  std::cerr << kMessagePrefix << message << '\n';
  std::cerr.flush();
}

RunOutcome PrintedFailure(const Error& error) {
  PrintError(error.message);
  RunOutcome outcome;
  outcome.Add(error);
  return outcome;
}

namespace {

// What the command met; decides the exit code.
RunOutcome& CommandOutcome() {
  static RunOutcome outcome;
  return outcome;
}

}  // namespace

void FinishCommand(const RunOutcome& outcome) { CommandOutcome().Add(outcome); }

// Parses the command line and runs the chosen command; returns the exit
// code.
int Run(int argc, char** argv) {
  CLI::App app{
      "Exports, reads, checks, converts and shows KIN animation files.", "kin"};
  // Before the commands, which copy the help flag and layout.
  SetUpCommandLine(app);
  app.footer(
      "Example:\n"
      "  kin export walk.bvh && kin validate walk.kin && kin info walk.kin\n"
      "\n"
      "Exit codes: 0 all well, 1 usage, 2 a file could not be read or\n"
      "written, 3 a file is invalid, 4 the export plug-in failed, 5 a bug\n"
      "in kin (please report it). When a run meets several, 5 wins over\n"
      "1, 1 over 4, 4 over 2, and 2 over 3.\n"
      "\n"
      "Run 'kin help COMMAND' (or 'kin COMMAND --help') for the options of\n"
      "one command.\n");
  AddInfoCommand(app);
  AddDumpCommand(app);
  AddValidateCommand(app);
#if defined(KIN_HAVE_EXPORT)
  AddExportCommand(app);
#endif
#if defined(KIN_HAVE_CONVERT)
  AddConvertCommand(app);
#endif
  AddViewCommand(app);
  AddHelpCommand(app);

  RunOutcome& outcome = CommandOutcome();
  try {
    app.parse(argc, argv);
    if (app.get_subcommands().empty()) {
      PrintError(NoCommandError(app));
      outcome.Add(ErrorKind::kUsage);
    }
  } catch (const CLI::ParseError& error) {
    // --help and --version end the parse as "errors" that succeed.
    if (error.get_exit_code() == 0) {
      app.exit(error);
    } else {
      PrintError(CommandLineError(app, error));
      outcome.Add(ErrorKind::kUsage);
    }
  } catch (...) {
    const Error error = ErrorFromCurrentException();
    PrintError(error.message);
    outcome.Add(error);
  }
  std::cout.flush();
  if (!std::cout) {
    PrintError("cannot write to standard output");
    outcome.Add(ErrorKind::kIo);
  }
  if (outcome.metInternalError()) PrintError(kBugReportRequest);
  return ExitCodeOf(outcome);
}

}  // namespace kin::tools

int main(int argc, char** argv) { return kin::tools::Run(argc, argv); }
