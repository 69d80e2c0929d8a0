// The text of the progress lines: durations, names, counts, and whole
// lines that keep within the width at every width, dropping the least
// useful detail first.
#include "progress/progress_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "progress/progress_settings.h"

namespace kin::progress {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(ProgressText, Durations) {
  const struct {
    Clock::duration duration;
    const char* text;
  } cases[] = {
      {seconds(0), "0:00"},          {milliseconds(-2500), "0:00"},
      {milliseconds(6600), "0:07"},  {seconds(59), "0:59"},
      {seconds(60), "1:00"},         {seconds(754), "12:34"},
      {seconds(3599), "59:59"},      {seconds(3600), "1:00:00"},
      {seconds(3723), "1:02:03"},    {std::chrono::hours(100), "100:00:00"},
      {milliseconds(59500), "1:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, DurationText(c.duration))
        << std::chrono::duration<double>(c.duration).count();
  }
}

TEST(ProgressText, EstimatesAreRounded) {
  const struct {
    Clock::duration duration;
    Clock::duration rounded;
  } cases[] = {
      {milliseconds(7400), seconds(7)}, {milliseconds(59400), seconds(59)},
      {seconds(62), seconds(60)},       {seconds(63), seconds(65)},
      {seconds(597), seconds(595)},     {seconds(620), seconds(600)},
      {seconds(3629), seconds(3600)},   {seconds(3631), seconds(3660)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.rounded, RoughDuration(c.duration))
        << std::chrono::duration<double>(c.duration).count();
  }
}

TEST(ProgressText, CutsAtCharactersNotBytes) {
  // "é" is two bytes and one column.
  EXPECT_EQ(5u, TextColumns("caf\xc3\xa9s"));
  EXPECT_EQ("caf\xc3\xa9s", CutToColumns("caf\xc3\xa9s", 5));
  EXPECT_EQ("ca\xc3\xa9...", CutToColumns("ca\xc3\xa9s-and-more", 6));
  EXPECT_EQ("ab", CutToColumns("abcdef", 2));
  EXPECT_EQ("", CutToColumns("abcdef", 0));
}

TEST(ProgressText, ShortNames) {
  EXPECT_EQ("walk.bvh", ShortName("clips/day one/walk.bvh", 20));
  EXPECT_EQ("dir/", ShortName("dir/", 20));
  // The middle goes, the end (the extension) stays longer.
  EXPECT_EQ("a_very...ame.bvh", ShortName("a_very_long_file_name.bvh", 16));
  EXPECT_EQ(16u, TextColumns(ShortName("a_very_long_file_name.bvh", 16)));
  // No name moves the cursor or rings the bell.
  EXPECT_EQ("a?b?c.bvh", ShortName("x/a\rb\x1b"
                                   "c.bvh",
                                   20));
  // Never under five columns, however little room.
  EXPECT_EQ("a...h", ShortName("abcdefgh", 1));
}

TEST(ProgressText, Counts) {
  EXPECT_EQ("1200/3400 frames", CountText(1200, 3400, StageUnit::kFrames));
  EXPECT_EQ("3400/3400 frames", CountText(5000, 3400, StageUnit::kFrames));
  EXPECT_EQ("108/240 MiB", CountText(int64_t{108} << 20 | 12345,
                                     int64_t{240} << 20, StageUnit::kBytes));
  EXPECT_EQ("1.5/4.0 MiB",
            CountText(int64_t{3} << 19, int64_t{4} << 20, StageUnit::kBytes));
  EXPECT_EQ("", CountText(5, 0, StageUnit::kFrames));
  EXPECT_EQ("", CountText(5, 10, StageUnit::kNone));
}

BatchState ExampleBatch() {
  BatchState state;
  state.percent = 37;
  state.finished = 3;
  state.inputs = 8;
  state.running = {{"clips/dab.bvh", 1200, 3400}, {"clips/walk.bvh", 0, 0}};
  state.elapsed = seconds(4);
  state.left = milliseconds(7200);
  return state;
}

TEST(ProgressText, BatchLineWithRoom) {
  EXPECT_EQ(
      "37%, 3/8 files, dab.bvh 1200/3400 frames, walk.bvh reading, 0:04 "
      "elapsed, about 0:07 left",
      BatchLine(ExampleBatch(), 200));
  BatchState early = ExampleBatch();
  early.left.reset();
  early.running.pop_back();
  EXPECT_EQ("37%, 3/8 files, dab.bvh 1200/3400 frames, 0:04 elapsed",
            BatchLine(early, 200));
  // An estimate under half a second says nothing.
  early.left = milliseconds(400);
  EXPECT_EQ("37%, 3/8 files, dab.bvh 1200/3400 frames, 0:04 elapsed",
            BatchLine(early, 200));
}

TEST(ProgressText, BatchLineDropsDetailToFit) {
  const BatchState state = ExampleBatch();
  // Each narrower width gives up something, in this order.
  EXPECT_EQ(
      "37%, 3/8 files, dab.bvh 1200/3400 frames, +1 more, 0:04 elapsed, "
      "about 0:07 left",
      BatchLine(state, 80));
  EXPECT_EQ(
      "37%, 3/8 files, dab.bvh 1200/3400 frames, +1 more, about 0:07 left",
      BatchLine(state, 68));
  EXPECT_EQ("37%, 3/8 files, 0:04 elapsed, about 0:07 left",
            BatchLine(state, 50));
  EXPECT_EQ("37%, 3/8 files, about 0:07 left", BatchLine(state, 40));
  EXPECT_EQ("37%, 3/8 files", BatchLine(state, 20));
  EXPECT_EQ("37%, 3/...", BatchLine(state, 10));
  // At every width, within it.
  for (size_t columns = 0; columns <= 120; ++columns) {
    EXPECT_LE(TextColumns(BatchLine(state, columns)), columns) << columns;
  }
}

TEST(ProgressText, StageLines) {
  StageState state;
  state.label = "reading walk.kin";
  state.done = (int64_t{108} << 20) + 1;
  state.total = int64_t{240} << 20;
  state.unit = StageUnit::kBytes;
  state.elapsed = seconds(3);
  EXPECT_EQ("reading walk.kin, 108/240 MiB, 45%, 0:03 elapsed",
            StageLine(state, 80));
  EXPECT_EQ("reading walk.kin, 45%, 0:03 elapsed", StageLine(state, 40));
  EXPECT_EQ("reading walk.kin, 45%", StageLine(state, 24));
  EXPECT_EQ("reading w...", StageLine(state, 12));
  state.done = state.total;
  EXPECT_EQ("reading walk.kin, 100%", StageLine(state, 24));
  // No measure: the stage and the time only.
  state.total = 0;
  EXPECT_EQ("reading walk.kin, 0:03 elapsed", StageLine(state, 80));
  for (size_t columns = 0; columns <= 80; ++columns) {
    EXPECT_LE(TextColumns(StageLine(state, columns)), columns) << columns;
  }
}

TEST(ProgressSettings, WhatTheVariableChooses) {
  const struct {
    const char* variable;
    bool terminal;
    bool quiet;
    bool show;
    bool fromTheStart;
  } cases[] = {
      {nullptr, true, false, true, false},
      {nullptr, false, false, false, false},
      {nullptr, true, true, false, false},
      {"", true, false, true, false},
      {"sometimes", false, false, false, false},
      {"never", true, false, false, false},
      {"0", true, false, false, false},
      {"always", false, false, true, true},
      {"1", false, false, true, true},
      {"always", true, true, false, false},  // quiet wins
  };
  for (const auto& c : cases) {
    const ProgressChoice choice =
        ChooseProgress(c.variable, c.terminal, c.quiet);
    const std::string name = c.variable ? c.variable : "(unset)";
    EXPECT_EQ(c.show, choice.show) << name << " " << c.terminal << c.quiet;
    if (c.show) {
      EXPECT_EQ(c.fromTheStart ? milliseconds(0) : kProgressDelay, choice.delay)
          << name;
      EXPECT_EQ(kProgressInterval, choice.interval) << name;
    }
  }
}

TEST(ProgressSettings, ColumnsWithoutATerminal) {
  // A descriptor that is no terminal: $COLUMNS when it is a number.
  const int pipeless = -1;
  setenv("COLUMNS", "132", 1);
  EXPECT_EQ(132u, TerminalColumns(pipeless));
  for (const char* bad : {"wide", "0", "-5", "12x", ""}) {
    setenv("COLUMNS", bad, 1);
    EXPECT_EQ(kDefaultColumns, TerminalColumns(pipeless)) << bad;
  }
  unsetenv("COLUMNS");
  EXPECT_EQ(kDefaultColumns, TerminalColumns(pipeless));
}

}  // namespace
}  // namespace kin::progress
