// When a command draws a progress line, for every command that draws one
// (`kin export`, `kin convert`, `kin view`): on a terminal only, once the
// work has gone on for `kProgressDelay`, redrawn every
// `kProgressInterval`, and never with --quiet. The line is written to
// stderr, starts with a carriage return and ends by clearing the rest of
// the row, and is cleared before any other line is written.
//
// The environment variable KIN_PROGRESS changes that: "never" (or "0")
// draws no line, "always" (or "1") draws one even when stderr is not a
// terminal, from the start, for logs and tests; any other value, like
// none, keeps the rule above.
#ifndef KIN_PROGRESS_PROGRESS_SETTINGS_H_
#define KIN_PROGRESS_PROGRESS_SETTINGS_H_

#include <chrono>
#include <cstddef>

namespace kin::progress {

using Clock = std::chrono::steady_clock;

// How long work goes on before its progress line appears, and how often
// the line is redrawn after that.
inline constexpr std::chrono::milliseconds kProgressDelay{500};
inline constexpr std::chrono::milliseconds kProgressInterval{200};

// The environment variable that overrides the rule above.
inline constexpr const char* kProgressVariable = "KIN_PROGRESS";

// The width of a line when the terminal's cannot be known.
inline constexpr size_t kDefaultColumns = 80;

// Whether to draw, when first, and how often.
struct ProgressChoice {
  bool show = false;
  std::chrono::milliseconds delay = kProgressDelay;
  std::chrono::milliseconds interval = kProgressInterval;
};

// What `variable` (KIN_PROGRESS's value; null when it is not set) chooses
// for a stream that is, or is not, a `terminal`; never anything for
// `quiet`.
ProgressChoice ChooseProgress(const char* variable, bool terminal, bool quiet);

// The same for the descriptor `fd` and this process's environment.
ProgressChoice ChooseProgressFor(int fd, bool quiet);

// The width in columns of the terminal on `fd`; when it is no terminal or
// gives none, $COLUMNS when that is a positive number, else
// `kDefaultColumns`.
size_t TerminalColumns(int fd);

}  // namespace kin::progress

#endif  // KIN_PROGRESS_PROGRESS_SETTINGS_H_
