#include "progress/time_estimate.h"

#include <algorithm>

namespace kin::progress {
namespace {

double Seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

}  // namespace

Clock::duration TimeEstimate::Elapsed(Clock::time_point now) const {
  return std::max(now - start_, Clock::duration::zero());
}

std::optional<Clock::duration> TimeEstimate::Left(double share,
                                                  Clock::time_point now) {
  const double elapsed = Seconds(Elapsed(now));
  if (share >= 1) return Clock::duration::zero();
  if (!(share >= kEstimateFrom) || elapsed < Seconds(kEstimateAfter)) {
    return std::nullopt;
  }
  const double end = elapsed / share;
  if (!end_) {
    end_ = end;
  } else {
    const double weight = std::clamp(
        Seconds(now - moved_) / Seconds(kEstimateSmoothing), 0.0, 1.0);
    end_ = *end_ + weight * (end - *end_);
  }
  moved_ = now;
  const double left = std::max(*end_ - elapsed, 0.0);
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(left));
}

}  // namespace kin::progress
