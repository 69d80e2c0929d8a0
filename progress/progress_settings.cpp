/*
 * Turns the KIN_PROGRESS value, whether the stream is a terminal and the quiet flag into a
 * `ProgressChoice`. It also finds a line width from the terminal, then $COLUMNS, then the default.
 */
#include "progress/progress_settings.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace kin::progress {

ProgressChoice ChooseProgress(const char* variable, bool terminal, bool quiet) {
  ProgressChoice choice;
  const auto is = [variable](const char* word) {
    return variable != nullptr && std::strcmp(variable, word) == 0;
  };
  // Quiet wins even over "always"; a null variable matches no word and falls through to the
  // terminal test.
  if (quiet || is("never") || is("0")) {
    choice.show = false;
  } else if (is("always") || is("1")) {
    choice.show = true;
    // "always" drops the initial delay, so the first update draws at once.
    choice.delay = std::chrono::milliseconds(0);
  } else {
    choice.show = terminal;
  }
  return choice;
}

ProgressChoice ChooseProgressFor(int fd, bool quiet) {
  return ChooseProgress(std::getenv(kProgressVariable), isatty(fd) == 1, quiet);
}

size_t TerminalColumns(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col;
  }
  if (const char* columns = std::getenv("COLUMNS")) {
    char* end = nullptr;
    const long value = std::strtol(columns, &end, 10);
    // The whole value must be digits, so "80x" or "0" fall back, and values over 10000 are refused
    // too.
    if (end != columns && *end == '\0' && value > 0 && value <= 10000) {
      return static_cast<size_t>(value);
    }
  }
  return kDefaultColumns;
}

}  // namespace kin::progress
