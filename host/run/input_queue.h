// The inputs of a run that wait to start, in the order they start: first
// those to start again (the inputs after one that failed in a child shared
// with them), then the rest of the run's inputs in their order.
#ifndef KIN_HOST_RUN_INPUT_QUEUE_H_
#define KIN_HOST_RUN_INPUT_QUEUE_H_

#include <cstddef>
#include <deque>
#include <vector>

namespace kin::host {

class InputQueue {
 public:
  // Inputs 0 to `inputs - 1` wait, in that order.
  explicit InputQueue(size_t inputs) : inputs_(inputs) {}

  // Whether any input waits to start.
  bool Waiting() const { return !again_.empty() || next_ < inputs_; }
  // How many inputs wait.
  size_t WaitingCount() const { return again_.size() + (inputs_ - next_); }
  // The input to start next; only while one waits.
  size_t Peek() const { return again_.empty() ? next_ : again_.front(); }
  // Takes the input `Peek` gives out of the queue.
  void Take();

  // Puts `indices` back at the front, to start again before any other.
  void StartAgain(std::vector<size_t>::const_iterator begin,
                  std::vector<size_t>::const_iterator end);

  // Every input that waits, those to start again and `also` in ascending
  // order, then those never taken in theirs.
  std::vector<size_t> NotStarted(std::vector<size_t> also) const;

 private:
  const size_t inputs_;
  std::deque<size_t> again_;
  size_t next_ = 0;
};

}  // namespace kin::host

#endif  // KIN_HOST_RUN_INPUT_QUEUE_H_
