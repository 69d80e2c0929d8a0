/*
 * Each next input joins the open group only while it fits; the cap spreads the waiting inputs
 * evenly over the children. For example, 100 waiting over 8 children gives a share of 13, within 1
 * to 64.
 */
#include "host/run/job_groups.h"

#include <algorithm>

namespace kin::host {

JobGroup::JobGroup(size_t waiting, size_t children) {
  children = std::max<size_t>(children, 1);
  const size_t share = waiting / children + (waiting % children != 0);
  cap_ = std::clamp<size_t>(share, 1, kSharedChildInputs);
}

bool JobGroup::Shares(const GroupedInput& input) {
  return input.checksEveryRead && input.bytes > 0 &&
         input.bytes <= kSharedInputBytes;
}

bool JobGroup::Add(const GroupedInput& input) {
  if (closed_) return false;
  if (inputs_ == 0) {
    ++inputs_;
    bytes_ = input.bytes;
    job_ = input.job;
    closed_ = !Shares(input) || inputs_ >= cap_;
    return true;
  }
  // The byte check subtracts rather than adds, so it cannot overflow; bytes_ stays at most
  // kSharedChildBytes.
  if (!Shares(input) || input.job != job_ ||
      input.bytes > kSharedChildBytes - bytes_) {
    closed_ = true;
    return false;
  }
  ++inputs_;
  bytes_ += input.bytes;
  closed_ = inputs_ >= cap_;
  return true;
}

}  // namespace kin::host
