// The progress line of a `kin export` run: when it is due (after a delay,
// then at intervals), and what it shows: the share done (each input
// weighed by its size), the files done, each running input's frames, the
// time gone and the time left.
#ifndef KIN_HOST_RUN_RUN_PROGRESS_H_
#define KIN_HOST_RUN_RUN_PROGRESS_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "progress/batch_share.h"
#include "progress/progress_text.h"
#include "progress/time_estimate.h"

namespace kin::host {

// How the line is drawn.
struct ProgressTiming {
  bool shown = false;  // whether the line is drawn at all
  std::chrono::milliseconds delay{0};
  std::chrono::milliseconds interval{0};
  // The width of the line in columns; 0: the width of the terminal on
  // stderr, asked at each drawing.
  size_t columns = 0;
};

// A running input: `index` in the run, and its frames as the line shows
// them.
struct RunningFrames {
  size_t index = 0;
  progress::RunningInput frames;
};

class RunProgress {
 public:
  // For a run starting now over inputs of `sizes` in bytes (0: unknown;
  // progress/batch_share.h).
  RunProgress(const std::vector<uint64_t>& sizes, const ProgressTiming& timing);

  // Input `index` has ended, whatever became of it.
  void Finish(size_t index) { share_.Finish(index); }

  // How long the run may wait for its children before the line is due, at
  // most `longest`.
  std::chrono::milliseconds Wait(std::chrono::milliseconds longest) const;

  // Whether the line is to be drawn now.
  bool Due() const;

  // The line now, of `running` inputs, to fit the terminal after the
  // message prefix.
  std::string Line(const std::vector<RunningFrames>& running);

  // The line was drawn: the next is due an interval from now.
  void Drawn();

 private:
  const ProgressTiming timing_;
  const size_t inputs_;
  progress::BatchShare share_;
  progress::TimeEstimate estimate_;
  std::chrono::steady_clock::time_point nextDraw_;
};

}  // namespace kin::host

#endif  // KIN_HOST_RUN_RUN_PROGRESS_H_
