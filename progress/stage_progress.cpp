/*
 * Draws one stage's progress line to a stream, from calls on the working thread plus a ticker
 * thread for `Opaque` steps. Each public call first stops any ticker, then takes `mutex_`, updates
 * `state_` and asks `DrawIfDue`, which decides by the clock whether a line goes out. The ticker
 * draws under the same mutex, so two lines never interleave.
 */
#include "progress/stage_progress.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "base/message_prefix.h"

namespace kin::progress {

StageProgress::StageProgress(std::ostream& out, const ProgressChoice& choice,
                             size_t columns, Now now)
    : out_(out),
      choice_(choice),
      columns_(columns),
      now_(std::move(now)),
      start_(now_()) {}

StageProgress::~StageProgress() { Clear(); }

void StageProgress::Stage(std::string label, StageUnit unit) {
  // `StopTicking` takes `mutex_` itself, so it must run before the lock is held here.
  StopTicking();
  std::lock_guard<std::mutex> lock(mutex_);
  state_.label = std::move(label);
  state_.unit = unit;
  state_.done = 0;
  state_.total = 0;
  DrawIfDue(/*newStage=*/true);
}

void StageProgress::Opaque(std::string label) {
  Stage(std::move(label));
  // Without `show`, no thread starts, since it could never draw.
  if (!choice_.show) return;
  ticker_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(mutex_);
    // An interval of 0 would make the loop wake without pause; 1 ms is the floor.
    const auto interval =
        std::max(choice_.interval, std::chrono::milliseconds(1));
    // `wait_for` releases `mutex_` while it waits and returns true once `stop_` is set, ending the
    // loop; a timeout means a redraw under the lock.
    while (!wake_.wait_for(lock, interval, [this] { return stop_; })) {
      DrawIfDue(/*newStage=*/false);
    }
  });
}

void StageProgress::Update(int64_t done, int64_t total) {
  StopTicking();
  std::lock_guard<std::mutex> lock(mutex_);
  state_.done = done;
  state_.total = total;
  DrawIfDue(/*newStage=*/false);
}

WorkProgress StageProgress::Callback() {
  return [this](int64_t done, int64_t total) { Update(done, total); };
}

void StageProgress::Clear() {
  StopTicking();
  std::lock_guard<std::mutex> lock(mutex_);
  ClearHeld();
}

void StageProgress::StopTicking() {
  if (!ticker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  ticker_.join();
  // Reset after the join, so the next Opaque's ticker does not end at once; no other thread runs
  // at this point.
  stop_ = false;
}

void StageProgress::ClearHeld() {
  if (!drawn_) return;
  out_ << "\r\x1b[K";
  out_.flush();
  drawn_ = false;
}

void StageProgress::DrawIfDue(bool newStage) {
  if (!choice_.show) return;
  const Clock::time_point now = now_();
  if (now - start_ < choice_.delay) return;
  // A new stage draws even inside the interval, so its label replaces the old one at once.
  if (draws_ > 0 && !newStage && now - lastDraw_ < choice_.interval) return;
  state_.elapsed = now - start_;
  const size_t columns =
      columns_ != 0 ? columns_ : TerminalColumns(STDERR_FILENO);
  // One column spare: a line that fills the row moves some terminals'
  // cursor to the next.
  const size_t room = columns > kMessagePrefixColumns + 1
                          ? columns - kMessagePrefixColumns - 1
                          : 0;
  // "\x1b[K" erases the rest of the row, so a shorter line leaves no trace of a longer one before
  // it.
  out_ << '\r' << kMessagePrefix << StageLine(state_, room) << "\x1b[K";
  out_.flush();
  drawn_ = true;
  lastDraw_ = now;
  ++draws_;
}

}  // namespace kin::progress
