#include "host/run/batch_lines.h"

#include <string.h>

namespace kin::host {
namespace {

// The most inputs cut short named, and of those not started: a run cuts
// short as many as it runs at once, and a long queue is summed up.
constexpr size_t kCutShortShown = 16;
constexpr size_t kNotStartedShown = 5;

std::string Inputs(size_t count) {
  return std::to_string(count) + (count == 1 ? " input" : " inputs");
}

}  // namespace

std::string SomeNames(const std::vector<std::string>& names, size_t shown) {
  const size_t listed = names.size() > shown + 1 ? shown : names.size();
  std::string text;
  for (size_t i = 0; i < listed; ++i) {
    if (i > 0) text += ", ";
    text += names[i];
  }
  if (listed < names.size()) {
    text += " and " + std::to_string(names.size() - listed) + " more";
  }
  return text;
}

std::vector<std::string> StopLines(int signalNumber,
                                   const std::vector<std::string>& cutShort,
                                   const std::vector<std::string>& notStarted,
                                   bool resumable) {
  const char* name = sigabbrev_np(signalNumber);
  std::vector<std::string> lines;
  lines.push_back("stopped by SIG" + std::string(name ? name : "?") + ": " +
                  Inputs(cutShort.size()) + " cut short and " +
                  std::to_string(notStarted.size()) +
                  " not started; their outputs are as they were");
  if (!cutShort.empty()) {
    lines.push_back("cut short: " + SomeNames(cutShort, kCutShortShown));
  }
  if (!notStarted.empty()) {
    lines.push_back("not started: " + SomeNames(notStarted, kNotStartedShown));
  }
  if (resumable && !(cutShort.empty() && notStarted.empty())) {
    lines.push_back(
        "to finish them, run the same command with --skip-existing: the "
        "inputs whose outputs exist are skipped");
  }
  return lines;
}

std::vector<std::string> FailedLines(const std::vector<std::string>& messages) {
  std::vector<std::string> lines;
  for (const std::string& message : messages) {
    lines.push_back("failed: " + message.substr(0, message.find('\n')));
  }
  return lines;
}

}  // namespace kin::host
