// What every subcommand of `kin` shares: the exit codes, the one rule by
// which a run's failures become its exit code, and how errors are printed.
//
// Each subcommand lives in its own <name>_command.cpp and is registered by
// `main.cpp` through its `Add<Name>Command(CLI::App&)`. A command's
// callback does its work, writes reports to stdout and every error to
// stderr with `PrintError` (one line, starting with "kin: "), notes each
// failure in a `RunOutcome`, then calls `FinishCommand` with it.
#ifndef KIN_TOOLS_COMMAND_H_
#define KIN_TOOLS_COMMAND_H_

#include <CLI/CLI.hpp>
#include <string>

#include "base/message_prefix.h"
#include "base/result.h"
#include "host/run/run_outcome.h"

namespace kin::tools {

// The exit codes, one list for every subcommand.
enum ExitCode : int {
  kExitOk = 0,        // all well (warnings allowed)
  kExitUsage = 1,     // a malformed command line or setting
  kExitIo = 2,        // a file could not be read or written
  kExitInvalid = 3,   // a file was read but its content is unusable
  kExitPlugin = 4,    // the export plug-in could not be loaded or failed
  kExitInternal = 5,  // a bug in kin: an internal error
  // Stopped by a signal: this plus the signal's number (130 for SIGINT,
  // 143 for SIGTERM, 129 for SIGHUP), as a shell reports it.
  kExitSignalBase = 128,
};

// The exit code of a failure of `kind`.
ExitCode ExitCodeFor(ErrorKind kind);

// The exit code of a run: 128 + the signal's number when a signal stopped
// it, 0 when nothing failed, else the code of the kind that decides
// (internal, then usage, then plug-in, then I/O, then invalid input).
ExitCode ExitCodeOf(const RunOutcome& outcome);

// Prints `message` to stderr as one error line.
void PrintError(const std::string& message);

// Prints `error`'s message with `PrintError` and returns an outcome that
// records it alone.
RunOutcome PrintedFailure(const Error& error);

// Records what the running command met; `main` ends with the exit code of
// everything recorded.
void FinishCommand(const RunOutcome& outcome);

// The subcommands.
void AddInfoCommand(CLI::App& app);
void AddDumpCommand(CLI::App& app);
void AddValidateCommand(CLI::App& app);
void AddExportCommand(CLI::App& app);
void AddConvertCommand(CLI::App& app);
void AddViewCommand(CLI::App& app);

}  // namespace kin::tools

#endif  // KIN_TOOLS_COMMAND_H_
