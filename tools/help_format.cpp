/*
 * Lays out CLI11 help text by hand. HelpFormatter::make_help writes the usage lines, the
 * description, the Commands, Arguments and Options tables and the footer. The tables go through
 * Rows, which aligns a help column and wraps each help with WrapText; the footer goes through
 * WrapFooter. All of one page shares a single HelpWidth call. Options and subcommands with an
 * empty group are left off the page, which is how hidden ones stay hidden.
 */
#include "tools/help_format.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <utility>
#include <vector>

namespace kin::tools {
namespace {

// The words of `text`, split at spaces and line breaks.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Only ASCII letters change, so the bytes of UTF-8 names pass through untouched.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// "INPUT..." or "[COMMAND]": a positional argument as the usage line shows
// it.
std::string PositionalName(const CLI::Option& option) {
  std::string name = Upper(option.get_name());
  // More than one expected item, as for a vector option, shows as NAME...
  if (option.get_items_expected_max() > 1) name += "...";
  return option.get_required() ? name : "[" + name + "]";
}

// "-o,--output PATH", "--json", "INPUT...".
std::string OptionName(const CLI::Option& option) {
  if (option.get_positional()) {
    std::string name = Upper(option.get_name());
    return option.get_items_expected_max() > 1 ? name + "..." : name;
  }
  // get_name(false, true) gives all of the option's names joined by commas, as "-o,--output". The
  // type name is added only when the option takes a value.
  std::string name = option.get_name(false, true);
  if (option.get_expected_max() > 0 && !option.get_type_name().empty()) {
    name += " " + option.get_type_name();
  }
  return name;
}

// A list of names and their help, the help in a column of its own.
struct Row {
  std::string name;
  std::string help;
};

std::string Rows(const std::string& heading, const std::vector<Row>& rows,
                 size_t width) {
  if (rows.empty()) return "";
  size_t longest = 0;
  for (const Row& row : rows) longest = std::max(longest, row.name.size());
  // The help column: after the longest name, but no further than a third
  // of the width; longer names put their help on the next line.
  const size_t column =
      std::min(2 + longest + 2, std::max<size_t>(width / 3, 16));
  std::string out = "\n" + heading + ":\n";
  for (const Row& row : rows) {
    std::string line = "  " + row.name;
    // A row without help prints as its name alone.
    if (row.help.empty()) {
      out += line + "\n";
    } else if (line.size() + 2 <= column) {
      line.resize(column, ' ');
      const std::string wrapped = WrapText(row.help, width, column, column);
      // WrapText indents every line, including the first, by column; substr cuts those first
      // spaces because the padded name already fills them.
      out += line + wrapped.substr(column);
    } else {
      // A long name takes its own line, and its help starts on the next line at column.
      out += line + "\n" + WrapText(row.help, width, column, column);
    }
  }
  return out;
}

}  // namespace

size_t HelpWidth() {
  size_t width = 80;
  const char* columns = std::getenv("COLUMNS");
  char* end = nullptr;
  const long given = columns != nullptr ? std::strtol(columns, &end, 10) : 0;
  // COLUMNS wins only when it is a whole positive number with nothing after it. Values like "abc",
  // "0" or "80x" fall back to the terminal, then to 80. COLUMNS=200 gives 200, which is then
  // clamped to 100.
  if (columns != nullptr && end != columns && *end == '\0' && given > 0) {
    width = static_cast<size_t>(given);
  } else if (isatty(STDOUT_FILENO) == 1) {
    winsize size{};
    // A terminal that reports 0 columns keeps 80.
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
      width = size.ws_col;
    }
  }
  return std::clamp(width, kMinHelpWidth, kMaxHelpWidth);
}

std::string WrapText(const std::string& text, size_t width, size_t indent,
                     size_t firstIndent) {
  std::string out;
  std::string line(firstIndent, ' ');
  bool empty = true;
  for (const std::string& word : Words(text)) {
    // A word moves to a new line only when the line already holds one, so a word longer than width
    // overruns a line of its own. Example: with width 10, "aaa bbb" is 7 bytes, and adding " ccc"
    // makes 11 > 10, so ccc starts the second line.
    if (!empty && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line.assign(indent, ' ');
      empty = true;
    }
    if (!empty) line += ' ';
    line += word;
    empty = false;
  }
  // Empty or all-space text yields an empty string, not a blank line.
  if (!empty) out += line + "\n";
  return out;
}

std::string WrapFooter(const std::string& footer, size_t width) {
  std::string out;
  std::string paragraph;
  const auto flush = [&] {
    if (!paragraph.empty()) out += WrapText(paragraph, width, 0, 0);
    paragraph.clear();
  };
  std::istringstream lines(footer);
  for (std::string line; std::getline(lines, line);) {
    // A blank or all-space line ends the paragraph and adds one empty line, unless out already
    // ends with one, so runs of blank lines collapse to one.
    if (line.find_first_not_of(' ') == std::string::npos) {
      flush();
      if (!out.empty() && out.compare(out.size() - 2, 2, "\n\n") != 0) {
        out += "\n";
      }
    } else if (line.front() == ' ') {
      flush();
      const size_t indent = line.find_first_not_of(' ');
      out += line.size() <= width ? line + "\n"
                                  : WrapText(line, width, indent + 4, indent);
    } else {
      // Unindented lines are joined with single spaces and rewrapped together at the next flush.
      paragraph += (paragraph.empty() ? "" : " ") + line;
    }
  }
  flush();
  return out;
}

std::string CommandName(const CLI::App& command) {
  std::string name = command.get_name();
  // Walks up the parents, prefixing each name, so a command under the root gives "kin export".
  for (const CLI::App* parent = command.get_parent(); parent != nullptr;
       parent = parent->get_parent()) {
    name = parent->get_name() + " " + name;
  }
  return name;
}

std::string UsageOf(const CLI::App& command) {
  // The root gets a fixed usage instead of a list of its options.
  if (command.get_parent() == nullptr)
    return command.get_name() + " COMMAND ...";
  std::string usage = CommandName(command);
  const auto options = command.get_options(
      [](const CLI::Option* option) { return !option->get_positional(); });
  // All non-positional options are summed up as one [options]; the positionals follow in the order
  // get_options returns them.
  if (!options.empty()) usage += " [options]";
  for (const CLI::Option* option :
       command.get_options([](const CLI::Option* option) {
         return option->get_positional();
       })) {
    usage += " " + PositionalName(*option);
  }
  return usage;
}

std::string HelpFormatter::make_help(const CLI::App* app, std::string,
                                     CLI::AppFormatMode) const {
  const size_t width = HelpWidth();
  std::string out;
  if (app->get_parent() == nullptr) {
    const std::string name = app->get_name();
    out += "Usage: " + name + " COMMAND [options] ...\n";
    out += "       " + name + " help [COMMAND]\n";
    out += "       " + name + " --version\n";
  } else {
    // Continuation lines of a long usage are indented four spaces.
    out += WrapText("Usage: " + UsageOf(*app), width, 4, 0);
  }
  if (!app->get_description().empty()) {
    out += "\n" + WrapText(app->get_description(), width, 0, 0);
  }

  std::vector<Row> commands;
  // Only subcommands with a non-empty group are listed.
  for (const CLI::App* command : app->get_subcommands(
           [](const CLI::App* sub) { return !sub->get_group().empty(); })) {
    commands.push_back({command->get_name(), command->get_description()});
  }
  out += Rows("Commands", commands, width);

  std::vector<Row> arguments, options;
  for (const CLI::Option* option : app->get_options()) {
    if (option->get_group().empty()) continue;  // hidden
    Row row{OptionName(*option), option->get_description()};
    (option->get_positional() ? arguments : options).push_back(std::move(row));
  }
  out += Rows("Arguments", arguments, width);
  out += Rows("Options", options, width);

  const std::string footer = app->get_footer();
  // A footer of only newlines and spaces is skipped. Leading newlines are dropped so the footer
  // starts after exactly one blank line.
  if (footer.find_first_not_of("\n ") != std::string::npos) {
    out +=
        "\n" + WrapFooter(footer.substr(footer.find_first_not_of('\n')), width);
  }
  return out;
}

}  // namespace kin::tools
