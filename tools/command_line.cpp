#include "tools/command_line.h"

#include <algorithm>
#include <iostream>
#include <regex>
#include <vector>

#include "base/nearest_word.h"
#include "tools/command.h"
#include "tools/help_format.h"

#if !defined(KIN_VERSION)
#error "KIN_VERSION must be defined (tools/CMakeLists.txt)"
#endif

namespace kin::tools {
namespace {

// The commands of `app` that a user may name.
std::vector<std::string> CommandNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* command : app.get_subcommands(
           [](const CLI::App* sub) { return !sub->get_disabled(); })) {
    names.push_back(command->get_name());
  }
  return names;
}

// "no command 'exprot'; did you mean 'export'?", or with the list of
// commands when none is near.
std::string UnknownCommand(const CLI::App& app, const std::string& word) {
  const std::vector<std::string> names = CommandNames(app);
  const std::string nearest = NearestWord(word, names);
  if (!nearest.empty()) {
    return "no command '" + word + "'; did you mean '" + nearest + "'?";
  }
  return "no command '" + word + "'; the commands are " +
         QuotedChoices(names, "and") + " (" + app.get_name() +
         " help COMMAND tells more)";
}

// The name of an option as given, without its dashes and value:
// "--fps=30" -> "fps", "-q" -> "q".
std::string OptionWord(const std::string& arg) {
  const size_t start = arg.find_first_not_of('-');
  if (start == std::string::npos) return "";
  return arg.substr(start, arg.find('=') == std::string::npos
                               ? std::string::npos
                               : arg.find('=') - start);
}

// The option of `command` that the mistyped `arg` comes nearest to, as
// it is typed ("--fps", "-o"); empty when none is near.
std::string NearestOption(const CLI::App& command, const std::string& arg) {
  const std::string word = OptionWord(arg);
  std::vector<std::string> longNames, shortNames;
  for (const CLI::Option* option : command.get_options()) {
    if (option->get_positional()) continue;
    for (const std::string& name : option->get_lnames()) {
      longNames.push_back(name);
    }
    for (const std::string& name : option->get_snames()) {
      shortNames.push_back(name);
    }
  }
  // "-fps" is most likely "--fps"; "-O" may be "-o".
  if (word.size() > 1) {
    if (std::find(longNames.begin(), longNames.end(), word) !=
        longNames.end()) {
      return "--" + word;
    }
    const std::string nearest = NearestWord(word, longNames);
    return nearest.empty() ? "" : "--" + nearest;
  }
  const std::string nearest = NearestWord(word, shortNames);
  return nearest.empty() ? "" : "-" + nearest;
}

// Whether `command` has the option `arg` names.
bool HasOption(const CLI::App& command, const std::string& arg) {
  const std::string word = OptionWord(arg);
  for (const CLI::Option* option : command.get_options()) {
    if (option->get_positional()) continue;
    if (arg.rfind("--", 0) == 0 ? option->check_lname(word)
                                : option->check_sname(word)) {
      return true;
    }
  }
  return false;
}

// CLI11's message in kin's words: "--fps: 1 required N missing" is "--fps
// needs a value (N)", "FILE is required" is "no FILE given".
std::string Reworded(const std::string& message) {
  static const std::regex kMissingValue(
      R"(^(\S+): \d+ required (.*) missing$)");
  static const std::regex kRequired(R"(^(\S+) is required$)");
  std::smatch match;
  if (std::regex_match(message, match, kMissingValue)) {
    return match.str(1) + " needs a value (" + match.str(2) + ")";
  }
  if (std::regex_match(message, match, kRequired)) {
    std::string name = match.str(1);
    if (name.front() != '-') {
      for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
    }
    return "no " + name + " given";
  }
  return message;
}

bool IsOption(const std::string& arg) {
  return arg.size() > 1 && arg.front() == '-';
}

// "export: " before a message about a command; nothing for `kin` itself.
std::string Where(const CLI::App& command) {
  return command.get_parent() == nullptr ? "" : command.get_name() + ": ";
}

std::string UsageNote(const CLI::App& command) {
  return " (usage: " + UsageOf(command) + "; " + CommandName(command) +
         " --help tells more)";
}

// The message for what `command` was given and does not take, the first
// of `extras`.
std::string Unexpected(const CLI::App& command,
                       const std::vector<std::string>& extras) {
  const std::string& arg = extras.front();
  if (!IsOption(arg)) {
    return Where(command) + "unexpected argument '" + arg + "'" +
           UsageNote(command);
  }
  if (command.get_parent() != nullptr && (arg == "--version" || arg == "-V")) {
    return Where(command) + "no option '" + arg +
           "': the version is kin's own (kin --version)";
  }
  const std::string nearest = NearestOption(command, arg);
  if (!nearest.empty()) {
    return Where(command) + "no option '" + arg + "'; did you mean '" +
           nearest + "'?";
  }
  return Where(command) + "no option '" + arg + "' (" + CommandName(command) +
         " --help lists them)";
}

}  // namespace

std::string VersionText() { return std::string("kin ") + KIN_VERSION; }

void SetUpCommandLine(CLI::App& app) {
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_help_flag("-h,--help", "Show this help and exit");
  app.set_version_flag("-V,--version", VersionText(),
                       "Print kin's version and exit");
  // At most one command; none is answered after the parse.
  app.require_subcommand(0, 1);
}

void AddHelpCommand(CLI::App& app) {
  CLI::App* command =
      app.add_subcommand("help", "Show the help of kin, or of one command");
  auto name = std::make_shared<std::string>();
  command->add_option("command", *name, "The command to tell about")
      ->type_name("COMMAND");
  command->footer(
      "Example:\n  kin help export    (the same as kin export --help)\n");
  CLI::App* top = &app;
  command->callback([top, name] {
    RunOutcome outcome;
    const CLI::App* about = top;
    if (!name->empty()) {
      try {
        about = top->get_subcommand(*name);
      } catch (const CLI::OptionNotFound&) {
        about = nullptr;
      }
    }
    if (about == nullptr) {
      PrintError("help: " + UnknownCommand(*top, *name));
      outcome.Add(ErrorKind::kUsage);
    } else {
      // Its own help: `help()` would show the chosen command's, this one.
      std::cout << about->get_formatter()->make_help(
          about, about->get_name(), CLI::AppFormatMode::Normal);
    }
    FinishCommand(outcome);
  });
}

std::string CommandLineError(const CLI::App& app, const CLI::Error& error) {
  const std::vector<CLI::App*> chosen = app.get_subcommands();
  const CLI::App* command = chosen.empty() ? nullptr : chosen.front();
  const std::vector<std::string> topExtras = app.remaining(false);
  if (!topExtras.empty()) {
    // Without a command, the first word that is no option was meant as
    // one.
    if (command == nullptr) {
      for (const std::string& arg : topExtras) {
        if (!IsOption(arg)) return UnknownCommand(app, arg);
      }
    }
    const std::string& arg = topExtras.front();
    if (IsOption(arg) && command != nullptr && HasOption(*command, arg)) {
      return "'" + arg + "' is an option of " + CommandName(*command) +
             ": give it after '" + command->get_name() + "'";
    }
    if (IsOption(arg) || command == nullptr) return Unexpected(app, topExtras);
    return Unexpected(*command, topExtras);
  }
  if (command != nullptr) {
    const std::vector<std::string> extras = command->remaining(false);
    if (!extras.empty()) return Unexpected(*command, extras);
    return Where(*command) + Reworded(error.what()) + UsageNote(*command);
  }
  return Reworded(error.what()) + UsageNote(app);
}

std::string NoCommandError(const CLI::App& app) {
  return "no command given; the commands are " +
         QuotedChoices(CommandNames(app), "and") +
         " (usage: " + app.get_name() + " COMMAND [options] ...; " +
         app.get_name() + " --help tells more)";
}

}  // namespace kin::tools
