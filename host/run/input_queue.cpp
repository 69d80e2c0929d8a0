/*
 * Waiting inputs are a counter over never-taken indices plus a deque of indices put back; Peek and
 * Take both prefer the deque, so restarted inputs go first.
 */
#include "host/run/input_queue.h"

#include <algorithm>

namespace kin::host {

void InputQueue::Take() {
  if (again_.empty()) {
    ++next_;
  } else {
    again_.pop_front();
  }
}

void InputQueue::StartAgain(std::vector<size_t>::const_iterator begin,
                            std::vector<size_t>::const_iterator end) {
  // The block is inserted whole at the front, so it keeps its given order ahead of earlier
  // put-backs.
  again_.insert(again_.begin(), begin, end);
}

std::vector<size_t> InputQueue::NotStarted(std::vector<size_t> also) const {
  std::vector<size_t> waiting(again_.begin(), again_.end());
  waiting.insert(waiting.end(), also.begin(), also.end());
  std::sort(waiting.begin(), waiting.end());
  for (size_t i = next_; i < inputs_; ++i) waiting.push_back(i);
  return waiting;
}

}  // namespace kin::host
