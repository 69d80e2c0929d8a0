// What a command wrote to stderr, split into the progress lines it drew
// and the rest, for the tests of the progress lines of `kin export`,
// `kin convert` and `kin view` (progress/progress_settings.h says how a
// line is drawn: "\r" + text + "\x1b[K", cleared with "\r\x1b[K").
#ifndef KIN_TESTS_SUPPORT_PROGRESS_LINES_H_
#define KIN_TESTS_SUPPORT_PROGRESS_LINES_H_

#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

namespace progress_lines {

// Sets an environment variable (KIN_PROGRESS, COLUMNS) for the programs
// a test starts, and puts back what it was.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = std::string(old);
    setenv(name, value, 1);
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The index of the first of `drawn` that starts with `start`; -1 if none.
inline int FirstStartingWith(const std::vector<std::string>& drawn,
                             const std::string& start) {
  for (size_t i = 0; i < drawn.size(); ++i) {
    if (drawn[i].rfind(start, 0) == 0) return static_cast<int>(i);
  }
  return -1;
}

// The first of `starts` whose first line in `drawn` is missing or comes
// no later than the line of the one before; empty when each is drawn, in
// the order given.
inline std::string FirstOutOfOrder(const std::vector<std::string>& drawn,
                                   const std::vector<std::string>& starts) {
  int last = -1;
  for (const std::string& start : starts) {
    const int at = FirstStartingWith(drawn, start);
    if (at <= last) return start;
    last = at;
  }
  return "";
}

struct Stderr {
  std::vector<std::string> drawn;  // each line drawn, without "\r", "\x1b[K"
  int clears = 0;
  // The rest, as a person reads it once the lines are cleared.
  std::string text;
  // Whether every line drawn was cleared before anything else was
  // written, and the last one before the end.
  bool clearedBeforeText = true;
  // A "\r" without its "\x1b[K" (a line that was cut short).
  bool malformed = false;
};

inline Stderr Split(const std::string& err) {
  static const std::string kEnd = "\x1b[K";
  Stderr split;
  bool onScreen = false;
  size_t at = 0;
  while (at < err.size()) {
    if (err[at] != '\r') {
      if (onScreen) split.clearedBeforeText = false;
      onScreen = false;
      split.text += err[at++];
      continue;
    }
    const size_t end = err.find(kEnd, at);
    if (end == std::string::npos || err.find('\n', at) < end) {
      split.malformed = true;
      split.text += err[at++];
      continue;
    }
    if (end == at + 1) {
      ++split.clears;
      onScreen = false;
    } else {
      split.drawn.push_back(err.substr(at + 1, end - at - 1));
      onScreen = true;
    }
    at = end + kEnd.size();
  }
  if (onScreen) split.clearedBeforeText = false;
  return split;
}

}  // namespace progress_lines

#endif  // KIN_TESTS_SUPPORT_PROGRESS_LINES_H_
