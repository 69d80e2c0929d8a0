// When a command's stage line is drawn, on a clock of the test's own: not
// before the delay, at most once an interval, at once for a new stage,
// within the width, cleared only when drawn, never when not chosen; and a
// step without measure whose time goes on by itself.
#include "progress/stage_progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "progress/progress_text.h"

namespace kin::progress {
namespace {

using std::chrono::milliseconds;

// The lines drawn in `written` ("\r...\x1b[K" each), and how many times
// the line was cleared ("\r\x1b[K").
struct Drawn {
  std::vector<std::string> lines;
  int clears = 0;
  std::string other;  // anything else
};

Drawn Parse(const std::string& written) {
  Drawn drawn;
  const std::string end = "\x1b[K";
  size_t at = 0;
  while (at < written.size()) {
    if (written[at] != '\r') {
      drawn.other += written[at++];
      continue;
    }
    const size_t stop = written.find(end, at);
    if (stop == std::string::npos) {
      drawn.other += written.substr(at);
      break;
    }
    if (stop == at + 1) {
      ++drawn.clears;
    } else {
      drawn.lines.push_back(written.substr(at + 1, stop - at - 1));
    }
    at = stop + end.size();
  }
  return drawn;
}

class StageProgressTest : public ::testing::Test {
 protected:
  StageProgress::Now Clock() {
    return [this] { return start_ + milliseconds(now_.load()); };
  }
  ProgressChoice Shown() const {
    ProgressChoice choice;
    choice.show = true;
    return choice;  // the usual delay and interval
  }

  Clock::time_point start_ = Clock::time_point() + std::chrono::hours(1);
  std::atomic<int64_t> now_{0};  // milliseconds since the start
  std::ostringstream out_;
};

TEST_F(StageProgressTest, DrawsAfterTheDelayThenEachInterval) {
  {
    StageProgress line(out_, Shown(), 80, Clock());
    line.Stage("reading walk.kin", StageUnit::kBytes);
    now_ = kProgressDelay.count() - 1;
    line.Update(1 << 20, 4 << 20);
    EXPECT_EQ("", out_.str());  // not yet
    now_ = kProgressDelay.count();
    line.Update(2 << 20, 4 << 20);
    now_ += kProgressInterval.count() - 1;
    line.Update(3 << 20, 4 << 20);  // too soon after the last
    now_ += 1;
    line.Update(4 << 20, 4 << 20);
    // A new stage shows at once.
    now_ += 1;
    line.Stage("writing frames", StageUnit::kFrames);
    now_ += 1;
    line.Update(10, 20);  // too soon
    line.Clear();
    line.Clear();  // nothing to clear the second time
    EXPECT_EQ(3, line.draws());
  }
  const Drawn drawn = Parse(out_.str());
  EXPECT_EQ((std::vector<std::string>{
                "kin: reading walk.kin, 2.0/4.0 MiB, 50%, 0:01 elapsed",
                "kin: reading walk.kin, 4.0/4.0 MiB, 100%, 0:01 elapsed",
                "kin: writing frames, 0:01 elapsed"}),
            drawn.lines);
  EXPECT_EQ(1, drawn.clears);
  EXPECT_EQ("", drawn.other);
}

TEST_F(StageProgressTest, ClearedWhenDoneAndWithinTheWidth) {
  {
    ProgressChoice choice = Shown();
    choice.delay = milliseconds(0);
    StageProgress line(out_, choice, 30, Clock());
    line.Stage("reading a_file_with_a_long_name.kin", StageUnit::kBytes);
    line.Callback()(5, 10);
  }
  const Drawn drawn = Parse(out_.str());
  ASSERT_EQ(1u, drawn.lines.size());
  EXPECT_EQ("kin: reading a_file_with_a...", drawn.lines[0]);
  // One column spare.
  EXPECT_EQ(29u, TextColumns(drawn.lines[0]));
  EXPECT_EQ(1, drawn.clears);  // by the destructor
}

TEST_F(StageProgressTest, NothingWhenNotChosen) {
  {
    StageProgress line(out_, ProgressChoice{}, 80, Clock());
    now_ = 60000;
    line.Stage("reading walk.kin");
    line.Update(1, 2);
    line.Opaque("encoding");
    line.Clear();
  }
  EXPECT_EQ("", out_.str());
}

TEST_F(StageProgressTest, AStepWithoutMeasureKeepsItsTimeGoing) {
  // The real clock here: a thread redraws the line each interval.
  ProgressChoice choice = Shown();
  choice.delay = milliseconds(0);
  choice.interval = milliseconds(1);
  StageProgress line(out_, choice, 80);
  line.Opaque("encoding the glTF file");
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (line.draws() < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  line.Clear();  // ends the thread before the stream is read
  const int64_t draws = line.draws();
  EXPECT_GE(draws, 3);
  const Drawn drawn = Parse(out_.str());
  EXPECT_EQ(static_cast<size_t>(draws), drawn.lines.size());
  for (const std::string& text : drawn.lines) {
    EXPECT_EQ(0u, text.rfind("kin: encoding the glTF file, ", 0)) << text;
  }
  EXPECT_EQ(1, drawn.clears);
  // Cleared means stopped: no line after it.
  std::this_thread::sleep_for(milliseconds(20));
  EXPECT_EQ(draws, line.draws());
}

}  // namespace
}  // namespace kin::progress
