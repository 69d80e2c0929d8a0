// The text of the progress lines: durations, file names and counts, and
// whole lines made to fit the terminal's width, dropping detail from the
// least useful end rather than wrapping (a wrapped line cannot be
// redrawn in place).
//
// Widths count one column per UTF-8 character; a file name's control
// characters are shown as '?', so that no name can move the cursor.
#ifndef KIN_PROGRESS_PROGRESS_TEXT_H_
#define KIN_PROGRESS_PROGRESS_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "progress/progress_settings.h"

namespace kin::progress {

// "0:07", "12:34", "1:02:03": `duration` to the nearest second, minutes
// and seconds under an hour; a negative one as "0:00".
std::string DurationText(Clock::duration duration);

// `duration` rounded as an estimate is told: to the second under a
// minute, to 5 seconds under 10 minutes, else to the minute.
Clock::duration RoughDuration(Clock::duration duration);

// The columns `text` takes: one per UTF-8 character.
size_t TextColumns(const std::string& text);

// `text` in at most `columns` columns: whole when it fits, else cut at a
// character and ended with "...".
std::string CutToColumns(const std::string& text, size_t columns);

// The file name of `path` (what follows its last '/'; the path itself
// when it ends in one), its control characters as '?', in at most
// `columns` columns (at least 5): its middle replaced by "..." when it is
// longer.
std::string ShortName(const std::string& path, size_t columns);

// What a stage counts.
enum class StageUnit { kNone, kFrames, kBytes };

// "1200/3400 frames", "108/240 MiB" (tenths under 10 MiB); empty for
// `kNone` or an unknown total (0).
std::string CountText(int64_t done, int64_t total, StageUnit unit);

// An input that runs in a batch.
struct RunningInput {
  std::string path;
  int64_t done = 0;   // frames posed
  int64_t total = 0;  // frames to pose; 0 while the input is read
};

// What the line of a batch shows.
struct BatchState {
  int percent = 0;
  size_t finished = 0;
  size_t inputs = 0;
  std::vector<RunningInput> running;
  Clock::duration elapsed{};
  std::optional<Clock::duration> left;
};

// "37%, 3/8 files, dab.bvh 1200/3400 frames, 0:04 elapsed, about 0:07
// left" (the estimate rounded by `RoughDuration`, and left out under half
// a second) in at most `columns`
// columns: with less room, shorter names, then one running input and how
// many more, then the estimate without the elapsed time, then no running
// input, then only the share and the files.
std::string BatchLine(const BatchState& state, size_t columns);

// What the line of one command's stage shows.
struct StageState {
  std::string label;  // "reading walk.kin"
  int64_t done = 0;
  int64_t total = 0;  // 0: the stage tells no measure
  StageUnit unit = StageUnit::kNone;
  Clock::duration elapsed{};
};

// "reading walk.kin, 108/240 MiB, 45%, 0:03 elapsed" (without the count
// and the percentage when the total is unknown) in at most `columns`
// columns: with less room, no count, then no elapsed time, then cut.
std::string StageLine(const StageState& state, size_t columns);

}  // namespace kin::progress

#endif  // KIN_PROGRESS_PROGRESS_TEXT_H_
