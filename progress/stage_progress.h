// The progress line of a command that works in stages, one after the
// other (`kin convert`, `kin view`): "kin: reading walk.kin, 108/240 MiB,
// 45%, 0:03 elapsed", the time counted from the line's making.
//
// It draws as progress_settings.h says: once the delay has passed since it
// was made, then at most once an interval, and at once when a new stage
// begins (so an old stage never shows while a long step without measure
// runs). It looks at the clock only when it is told something (the work
// loops call it every few hundred steps), except in a step that tells
// nothing until it ends (a library's call: `Opaque`), whose line a thread
// of its own redraws each interval, so that its time goes on. That thread
// ends at the next call: make none across a fork.
#ifndef KIN_PROGRESS_STAGE_PROGRESS_H_
#define KIN_PROGRESS_STAGE_PROGRESS_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "progress/progress_settings.h"
#include "progress/progress_text.h"
#include "progress/work_progress.h"

namespace kin::progress {

class StageProgress {
 public:
  using Now = std::function<Clock::time_point()>;

  // Draws on `out` when `choice.show` says so, in lines of at most
  // `columns` columns (0: the width of the terminal on stderr, asked at
  // each drawing); `now` reads the clock.
  StageProgress(std::ostream& out, const ProgressChoice& choice,
                size_t columns = 0, Now now = Clock::now);
  // Clears the line (and ends the thread of an `Opaque` step).
  ~StageProgress();
  StageProgress(const StageProgress&) = delete;
  StageProgress& operator=(const StageProgress&) = delete;

  // A new stage begins, with nothing done yet; `label` names it and the
  // file it works on ("reading walk.kin").
  void Stage(std::string label, StageUnit unit = StageUnit::kNone);
  // A new stage that tells nothing until it ends: the line shows `label`
  // and the time, redrawn each interval until the next call.
  void Opaque(std::string label);
  // The stage has done `done` of `total` (0: unknown).
  void Update(int64_t done, int64_t total);
  // A callback for a work loop that calls `Update`; valid while this is.
  WorkProgress Callback();

  // Removes the line, if one is drawn: call it before writing anything
  // else to the stream or to a terminal shared with it.
  void Clear();

  // How many times a line was drawn.
  int64_t draws() const { return draws_.load(); }

 private:
  // With `mutex_` held.
  void DrawIfDue(bool newStage);
  void ClearHeld();
  // Ends the thread of an `Opaque` step, if one runs.
  void StopTicking();

  std::ostream& out_;
  const ProgressChoice choice_;
  const size_t columns_;
  const Now now_;
  const Clock::time_point start_;
  // Held by whoever draws; what follows is read and changed under it.
  std::mutex mutex_;
  Clock::time_point lastDraw_;
  bool drawn_ = false;  // a line is on the screen
  std::atomic<int64_t> draws_{0};
  StageState state_;
  // The thread that redraws an `Opaque` step, and how it is told to end.
  std::thread ticker_;
  std::condition_variable wake_;
  bool stop_ = false;
};

}  // namespace kin::progress

#endif  // KIN_PROGRESS_STAGE_PROGRESS_H_
