/*
 * Keeps one weighted share of a batch. The constructor fixes each input's weight and the whole
 * once. `Running` and `Finish` set each input's own share, and `Fraction` sums weight times share
 * over that fixed whole, never going below what it last returned. `Percent` goes through
 * `Fraction`, so calling it also raises the held share. `InputSizes` stats the paths to give the
 * constructor its sizes.
 */
#include "progress/batch_share.h"

#include <sys/stat.h>

#include <algorithm>

namespace kin::progress {

BatchShare::BatchShare(const std::vector<uint64_t>& sizes)
    : weights_(sizes.size()),
      running_(sizes.size(), 0.0),
      done_(sizes.size(), false) {
  double known = 0;
  size_t knownCount = 0;
  for (const uint64_t size : sizes) {
    if (size == 0) continue;
    known += static_cast<double>(size);
    ++knownCount;
  }
  // Known sizes 100 and 300 plus one 0 give the unknown input a weight of 200 and a whole of 600;
  // with no known size, every input weighs 1.
  const double unknown = knownCount == 0 ? 1.0 : known / knownCount;
  for (size_t i = 0; i < sizes.size(); ++i) {
    weights_[i] = sizes[i] == 0 ? unknown : static_cast<double>(sizes[i]);
    whole_ += weights_[i];
  }
}

void BatchShare::Finish(size_t index) {
  // The `done_` check keeps a repeated Finish from counting twice; otherwise `finished_` could
  // pass the input count and the all-finished test would never match.
  if (index >= done_.size() || done_[index]) return;
  done_[index] = true;
  running_[index] = 1.0;
  ++finished_;
}

void BatchShare::Running(size_t index, int64_t done, int64_t total) {
  if (index >= done_.size() || done_[index]) return;
  double share = 0;
  // A zero or negative count leaves the share at 0, and done over total is capped at 1, so an
  // overcount cannot outweigh its input.
  if (total > 0 && done > 0) {
    share = std::min(1.0, static_cast<double>(done) / total);
  }
  running_[index] = share;
}

double BatchShare::Fraction() {
  // This also holds for a batch of no inputs (0 == 0), which skips the division by a whole of 0.
  if (finished_ == weights_.size()) {
    shown_ = 1.0;
    return shown_;
  }
  double sum = 0;
  for (size_t i = 0; i < weights_.size(); ++i) {
    sum += weights_[i] * running_[i];
  }
  // Below 1 while an input runs, whatever rounding gave.
  const double share = std::min(sum / whole_, 0.999999);
  // Keeping the largest value stops the share from falling when a running input later reports less
  // than before.
  shown_ = std::max(shown_, share);
  return shown_;
}

int BatchShare::Percent() {
  const double share = Fraction();
  if (finished_ == weights_.size()) return 100;
  // The cast rounds down, so 0.375 gives 37; 100 comes only from the all-finished test.
  return std::min(99, static_cast<int>(share * 100));
}

std::vector<uint64_t> InputSizes(const std::vector<std::string>& paths) {
  std::vector<uint64_t> sizes;
  sizes.reserve(paths.size());
  for (const std::string& path : paths) {
    struct stat status {};
    // A failed stat, a directory or device, or an empty file all become 0, which the constructor
    // weighs as unknown.
    if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        status.st_size > 0) {
      sizes.push_back(static_cast<uint64_t>(status.st_size));
    } else {
      sizes.push_back(0);
    }
  }
  return sizes;
}

}  // namespace kin::progress
