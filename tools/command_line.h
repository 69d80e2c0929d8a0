// How `kin` reads its command line beyond the commands themselves: the
// help layout, --help and --version, the `help` command, and the one error
// line that answers a malformed command line, naming the word that is
// wrong and the nearest right one ("no command 'exprot'; did you mean
// 'export'?").
#ifndef KIN_TOOLS_COMMAND_LINE_H_
#define KIN_TOOLS_COMMAND_LINE_H_

#include <CLI/CLI.hpp>
#include <string>

namespace kin::tools {

// The version `kin --version` prints ("kin 0.1.0").
std::string VersionText();

// Sets up `app` (the top command) before its commands are added: the help
// layout, -h/--help (which the commands copy) and -V/--version.
void SetUpCommandLine(CLI::App& app);

// Adds `kin help [COMMAND]`, which prints what `kin [COMMAND] --help`
// prints; an unknown COMMAND is a usage error naming the nearest. Add it
// after the other commands.
void AddHelpCommand(CLI::App& app);

// The message (without the "kin: " prefix) for `error`, thrown by
// `app.parse`: an unknown command or option named with the nearest known
// one, an argument too many, or CLI11's own message, each after the
// command it concerns and with its usage line.
std::string CommandLineError(const CLI::App& app, const CLI::Error& error);

// The message when no command is given.
std::string NoCommandError(const CLI::App& app);

}  // namespace kin::tools

#endif  // KIN_TOOLS_COMMAND_LINE_H_
