// How much of a run over many inputs is done, as one share that a
// progress line can show as a percentage.
//
// Each input weighs its size in bytes, known before the run starts, so
// that the whole is fixed from the first line on: a finished input (done
// or failed) counts whole, a running one by its frames done over its
// frames (nothing until it knows how many), one not yet started nothing.
// An input of unknown size (0: missing, not a regular file) weighs the
// mean of the known ones, or 1 when none is known.
#ifndef KIN_PROGRESS_BATCH_SHARE_H_
#define KIN_PROGRESS_BATCH_SHARE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kin::progress {

class BatchShare {
 public:
  // One input per entry of `sizes`, in bytes (0: unknown).
  explicit BatchShare(const std::vector<uint64_t>& sizes);

  size_t inputs() const { return weights_.size(); }
  size_t finished() const { return finished_; }

  // Input `index` has ended, whatever became of it. An index past the
  // inputs, or one already finished, changes nothing.
  void Finish(size_t index);
  // Input `index` runs and has done `done` of `total` frames (total 0:
  // not known yet). Ignored for a finished input or an index past the
  // inputs.
  void Running(size_t index, int64_t done, int64_t total);

  // The share done, from 0 to 1; never less than it said before. 1 only
  // when every input has finished (a run of no input is done).
  double Fraction();
  // The share as a whole percentage, rounded down: 100 only when every
  // input has finished.
  int Percent();

 private:
  std::vector<double> weights_;
  std::vector<double> running_;  // each input's share of itself done
  std::vector<bool> done_;
  double whole_ = 0;
  size_t finished_ = 0;
  double shown_ = 0;  // the largest share returned
};

// The sizes in bytes of the regular files at `paths`; 0 for a path that
// is missing, cannot be looked at, or is not a regular file.
std::vector<uint64_t> InputSizes(const std::vector<std::string>& paths);

}  // namespace kin::progress

#endif  // KIN_PROGRESS_BATCH_SHARE_H_
