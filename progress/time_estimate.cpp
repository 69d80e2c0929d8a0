#include "progress/time_estimate.h"

#include <algorithm>

namespace kin::progress {
namespace {

double Seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// Readings closer together than this are kept as one, so that a long
// window holds a bounded number of them.
constexpr std::chrono::milliseconds kReadingSpacing{250};

// The longest time left told, in seconds (a year).
constexpr double kLongestLeft = 365.0 * 24 * 3600;

}  // namespace

TimeEstimate::TimeEstimate(Clock::time_point start) : start_(start) {
  readings_.emplace_back(start, 0.0);
}

Clock::duration TimeEstimate::Elapsed(Clock::time_point now) const {
  return std::max(now - start_, Clock::duration::zero());
}

std::optional<Clock::duration> TimeEstimate::Left(double share,
                                                  Clock::time_point now) {
  const Clock::duration elapsed = Elapsed(now);
  if (share >= 1) return Clock::duration::zero();
  if (now - readings_.back().first >= kReadingSpacing) {
    readings_.emplace_back(now, share);
  }
  const Clock::duration window =
      std::max<Clock::duration>(kPaceWindow, elapsed / 4);
  // Keep the newest reading at least `window` old, and none older.
  while (readings_.size() > 1 && now - readings_[1].first >= window) {
    readings_.pop_front();
  }
  if (!(share >= kEstimateFrom) || elapsed < kEstimateAfter) {
    return std::nullopt;
  }
  const auto [then, shareThen] = readings_.front();
  double pace = 0;  // share per second
  if (share > shareThen && now > then) {
    pace = (share - shareThen) / Seconds(now - then);
  } else {
    pace = share / Seconds(elapsed);
  }
  // Within a bound that no clock's count can overflow.
  const double left = std::clamp((1 - share) / pace, 0.0, kLongestLeft);
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(left));
}

}  // namespace kin::progress
