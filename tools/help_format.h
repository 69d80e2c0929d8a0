// The help of `kin` and of each command, laid out for the reader's
// terminal: a usage line, the description, the arguments, the options and
// the footer, every paragraph wrapped to the width of the terminal
// (`HelpWidth`).
#ifndef KIN_TOOLS_HELP_FORMAT_H_
#define KIN_TOOLS_HELP_FORMAT_H_

#include <CLI/CLI.hpp>
#include <cstddef>
#include <string>

namespace kin::tools {

// The narrowest and widest help: narrower terminals get the narrowest,
// wider ones keep lines short enough to read.
inline constexpr size_t kMinHelpWidth = 40;
inline constexpr size_t kMaxHelpWidth = 100;

// The width help is wrapped to: $COLUMNS when it holds a number, else the
// terminal's width when stdout is a terminal, else 80; held between
// `kMinHelpWidth` and `kMaxHelpWidth`.
size_t HelpWidth();

// `text` as lines of at most `width` bytes where its words allow (a longer
// word keeps a line of its own), the first line after `firstIndent` spaces,
// the others after `indent`; each line ends with '\n'.
std::string WrapText(const std::string& text, size_t width, size_t indent,
                     size_t firstIndent);

// A footer, wrapped: lines starting with a space are kept as lines (and
// wrapped under their own indent when too long), the others are joined
// into paragraphs, which end at a blank line or a kept line.
std::string WrapFooter(const std::string& footer, size_t width);

// "kin export": the command's full name.
std::string CommandName(const CLI::App& command);

// "kin export [options] INPUT...": how the command is called.
std::string UsageOf(const CLI::App& command);

// The help of `kin` and of each command (install with `app.formatter`
// before the commands are added, which copy it).
class HelpFormatter : public CLI::FormatterBase {
 public:
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override;
};

}  // namespace kin::tools

#endif  // KIN_TOOLS_HELP_FORMAT_H_
