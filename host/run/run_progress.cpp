/*
 * Decides when a run's progress line is due and builds its text. The constructor sets the first
 * drawing a delay after the start. `Wait` and `Due` read that time. `Line` feeds each running
 * input's frames into the size-weighted share and the time estimate before it formats them.
 * `Drawn` moves the next drawing an interval on; until it is called, `Due` stays true.
 */
#include "host/run/run_progress.h"

#include <unistd.h>

#include <algorithm>

#include "base/message_prefix.h"
#include "progress/progress_settings.h"

namespace kin::host {

RunProgress::RunProgress(const std::vector<uint64_t>& sizes,
                         const ProgressTiming& timing)
    : timing_(timing),
      inputs_(sizes.size()),
      share_(sizes),
      estimate_(std::chrono::steady_clock::now()),
      nextDraw_(std::chrono::steady_clock::now() + timing.delay) {}

std::chrono::milliseconds RunProgress::Wait(
    std::chrono::milliseconds longest) const {
  // With no line shown nothing is ever due, so the run may wait the whole `longest`.
  if (!timing_.shown) return longest;
  const auto untilDraw = std::chrono::duration_cast<std::chrono::milliseconds>(
      nextDraw_ - std::chrono::steady_clock::now());
  // A due time already past gives a negative difference, clamped to 0 so the loop does not block;
  // e.g. 300 ms still to go with `longest` 100 ms waits 100 ms.
  return std::clamp(untilDraw, std::chrono::milliseconds(0), longest);
}

bool RunProgress::Due() const {
  return timing_.shown && std::chrono::steady_clock::now() >= nextDraw_;
}

std::string RunProgress::Line(const std::vector<RunningFrames>& running) {
  progress::BatchState state;
  for (const RunningFrames& input : running) {
    // The running inputs' partial frames go into the share before `Percent` and `Fraction` are
    // read below.
    share_.Running(input.index, input.frames.done, input.frames.total);
    state.running.push_back(input.frames);
  }
  const auto now = std::chrono::steady_clock::now();
  state.percent = share_.Percent();
  state.finished = share_.finished();
  state.inputs = inputs_;
  state.elapsed = estimate_.Elapsed(now);
  state.left = estimate_.Left(share_.Fraction(), now);
  // A width of 0 asks the terminal on stderr at every call, so a resized window is followed.
  const size_t columns = timing_.columns != 0
                             ? timing_.columns
                             : progress::TerminalColumns(STDERR_FILENO);
  // The prefix, and one column spare: a line that fills the row moves
  // some terminals' cursor to the next.
  const size_t prefix = std::char_traits<char>::length(kMessagePrefix) + 1;
  // A width no larger than the prefix gives 0 columns instead of wrapping the unsigned
  // subtraction.
  return progress::BatchLine(state, columns > prefix ? columns - prefix : 0);
}

void RunProgress::Drawn() {
  nextDraw_ = std::chrono::steady_clock::now() + timing_.interval;
}

}  // namespace kin::host
