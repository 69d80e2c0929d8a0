// The time a piece of work has taken and, once that means something, the
// time it has left, from the share of it done; the caller gives the clock's
// readings, so that tests can use a clock of their own.
//
// The estimate assumes the rest goes at the average pace so far: the work
// ends at `elapsed / share` after the start. That end moves towards each
// new reading over `kEstimateSmoothing`, so that a line redrawn five times
// a second does not flicker with every stall of one input.
#ifndef KIN_PROGRESS_TIME_ESTIMATE_H_
#define KIN_PROGRESS_TIME_ESTIMATE_H_

#include <chrono>
#include <optional>

#include "progress/progress_settings.h"

namespace kin::progress {

// No estimate before the work has gone on this long and this share of it
// is done: before that, the pace says little.
inline constexpr std::chrono::seconds kEstimateAfter{1};
inline constexpr double kEstimateFrom = 0.02;

// How long a new pace takes to move the estimated end all the way.
inline constexpr std::chrono::seconds kEstimateSmoothing{3};

class TimeEstimate {
 public:
  explicit TimeEstimate(Clock::time_point start) : start_(start) {}

  // The time since the start (none before it).
  Clock::duration Elapsed(Clock::time_point now) const;

  // Notes that `share` (0 to 1) of the work is done at `now`, and returns
  // the time left: none before `kEstimateAfter` and `kEstimateFrom`, zero
  // once all is done, never negative.
  std::optional<Clock::duration> Left(double share, Clock::time_point now);

 private:
  Clock::time_point start_;
  // The estimated end, in seconds after the start, and when it was last
  // moved.
  std::optional<double> end_;
  Clock::time_point moved_;
};

}  // namespace kin::progress

#endif  // KIN_PROGRESS_TIME_ESTIMATE_H_
