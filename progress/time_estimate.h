// The time a piece of work has taken and, once that means something, the
// time it has left, from the share of it done; the caller gives the clock's
// readings, so that tests can use a clock of their own.
//
// The rest is assumed to go at the pace of the last `kPaceWindow` (or a
// quarter of the time so far, when that is longer): a run whose first
// input is read for a long time before any frame is posed does not keep
// that slow start in its estimate, while a long run's estimate stays
// steady. When nothing was done over that window, the pace since the start
// is taken instead.
#ifndef KIN_PROGRESS_TIME_ESTIMATE_H_
#define KIN_PROGRESS_TIME_ESTIMATE_H_

#include <chrono>
#include <deque>
#include <optional>
#include <utility>

#include "progress/progress_settings.h"

namespace kin::progress {

// No estimate before the work has gone on this long and this share of it
// is done: before that, the pace says little.
inline constexpr std::chrono::seconds kEstimateAfter{1};
inline constexpr double kEstimateFrom = 0.02;

// The shortest stretch of time over which the pace is measured.
inline constexpr std::chrono::seconds kPaceWindow{5};

class TimeEstimate {
 public:
  explicit TimeEstimate(Clock::time_point start);

  // The time since the start (none before it).
  Clock::duration Elapsed(Clock::time_point now) const;

  // Notes that `share` (0 to 1) of the work is done at `now` (readings
  // come in time order), and returns the time left: none before
  // `kEstimateAfter` and `kEstimateFrom`, zero once all is done, never
  // negative nor more than a year.
  std::optional<Clock::duration> Left(double share, Clock::time_point now);

 private:
  Clock::time_point start_;
  // Readings (time, share), oldest first, from the newest that is at
  // least a window old; the first is the start's, (start, 0).
  std::deque<std::pair<Clock::time_point, double>> readings_;
};

}  // namespace kin::progress

#endif  // KIN_PROGRESS_TIME_ESTIMATE_H_
