/*
 * Builds the text of the progress lines. Small helpers format durations, MiB sizes and counts, and
 * measure and cut UTF-8 text by character. `BatchLine` and `StageLine` each list candidate lines
 * from fullest to barest and return the first that fits through `FirstThatFits`. Width skips UTF-8
 * continuation bytes, so every character counts as one column. `Joined` drops empty parts, which
 * is how an absent estimate or count vanishes from a line without a stray comma.
 */
#include "progress/progress_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kin::progress {
namespace {

bool IsContinuation(char c) {
  // Continuation bytes have the pattern 10xxxxxx; every other byte starts a character.
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The bytes of the first `columns` characters of `text`.
size_t BytesOfColumns(const std::string& text, size_t columns) {
  size_t bytes = 0;
  size_t seen = 0;
  while (bytes < text.size()) {
    if (!IsContinuation(text[bytes])) {
      // This stops on the first byte of character columns+1, so the continuation bytes of the last
      // character kept are included: "héllo" with 2 columns gives 3 bytes.
      if (seen == columns) break;
      ++seen;
    }
    ++bytes;
  }
  return bytes;
}

// The first of `candidates` that fits in `columns`, else the last one cut.
std::string FirstThatFits(const std::vector<std::string>& candidates,
                          size_t columns) {
  for (const std::string& candidate : candidates) {
    if (TextColumns(candidate) <= columns) return candidate;
  }
  // Both callers pass at least one candidate, and the last is the barest, so it is the one cut.
  return CutToColumns(candidates.back(), columns);
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) {
    // Skipping empties keeps "a, , b" from appearing when an optional part is empty.
    if (part.empty()) continue;
    if (!text.empty()) text += ", ";
    text += part;
  }
  return text;
}

std::string Mebibytes(int64_t bytes, bool tenths) {
  char text[32];
  const double mebibytes = static_cast<double>(bytes) / (1 << 20);
  if (tenths) {
    // Flooring before printing keeps %.1f from rounding up: 9.96 MiB shows 9.9, not 10.0, so done
    // never reads as a total it has not reached.
    std::snprintf(text, sizeof text, "%.1f", std::floor(mebibytes * 10) / 10);
  } else {
    std::snprintf(text, sizeof text, "%.0f", std::floor(mebibytes));
  }
  return text;
}

// "dab.bvh 1200/3400 frames", or "dab.bvh reading" before the frames are
// known, the name in at most `nameColumns`.
std::string RunningText(const RunningInput& input, size_t nameColumns) {
  const std::string name = ShortName(input.path, nameColumns);
  if (input.total <= 0) return name + " reading";
  return name + " " + CountText(input.done, input.total, StageUnit::kFrames);
}

}  // namespace

std::string DurationText(Clock::duration duration) {
  const double seconds = std::chrono::duration<double>(duration).count();
  // Rounds to the nearest second, and a negative duration becomes 0; 59.6 s gives 60, printed
  // "1:00".
  const int64_t whole =
      seconds > 0 ? static_cast<int64_t>(std::llround(seconds)) : 0;
  char text[48];
  if (whole < 3600) {
    std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(whole / 60),
                  static_cast<int>(whole % 60));
  } else {
    // 3725 s prints "1:02:05"; hours have no cap, hence long long.
    std::snprintf(text, sizeof text, "%lld:%02d:%02d",
                  static_cast<long long>(whole / 3600),
                  static_cast<int>(whole / 60 % 60),
                  static_cast<int>(whole % 60));
  }
  return text;
}

Clock::duration RoughDuration(Clock::duration duration) {
  const double seconds = std::chrono::duration<double>(duration).count();
  double step = 60;
  // 123.4 s with step 5 rounds to 125 s; 700 s with step 60 rounds to 720 s.
  if (seconds < 60) {
    step = 1;
  } else if (seconds < 600) {
    step = 5;
  }
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(std::round(seconds / step) * step));
}

size_t TextColumns(const std::string& text) {
  return static_cast<size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return !IsContinuation(c); }));
}

std::string CutToColumns(const std::string& text, size_t columns) {
  if (TextColumns(text) <= columns) return text;
  // With 3 columns or fewer there is no room for the dots, so the text is cut bare.
  if (columns <= 3) return text.substr(0, BytesOfColumns(text, columns));
  return text.substr(0, BytesOfColumns(text, columns - 3)) + "...";
}

std::string ShortName(const std::string& path, size_t columns) {
  // At least 5, so that head and tail below are each at least 1.
  columns = std::max<size_t>(columns, 5);
  const size_t slash = path.find_last_of('/');
  // A path ending in '/' is kept whole rather than giving an empty name.
  std::string name = slash == std::string::npos || slash + 1 == path.size()
                         ? path
                         : path.substr(slash + 1);
  for (char& c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // Only control bytes and DEL change; bytes of 0x80 and up stay, so UTF-8 names survive.
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  const size_t length = TextColumns(name);
  if (length <= columns) return name;
  // Keep more of the end, where the extension is.
  const size_t head = (columns - 3) / 2;
  const size_t tail = columns - 3 - head;
  const size_t tailStart = BytesOfColumns(name, length - tail);
  return name.substr(0, BytesOfColumns(name, head)) + "..." +
         name.substr(tailStart);
}

std::string CountText(int64_t done, int64_t total, StageUnit unit) {
  // Done is clamped into 0..total, so an overshoot never prints as 3500/3400.
  if (total <= 0) return "";
  done = std::clamp<int64_t>(done, 0, total);
  switch (unit) {
    case StageUnit::kNone:
      return "";
    case StageUnit::kFrames:
      return std::to_string(done) + "/" + std::to_string(total) + " frames";
    case StageUnit::kBytes: {
      // Both numbers share one precision: under 10 MiB of total, "2.5/8.0 MiB".
      const bool tenths = total < (int64_t{10} << 20);
      return Mebibytes(done, tenths) + "/" + Mebibytes(total, tenths) + " MiB";
    }
  }
  return "";
}

std::string BatchLine(const BatchState& state, size_t columns) {
  const std::string head = std::to_string(state.percent) + "%, " +
                           std::to_string(state.finished) + "/" +
                           std::to_string(state.inputs) + " files";
  const std::string elapsed = DurationText(state.elapsed) + " elapsed";
  // An estimate under half a second says nothing a person can use.
  const bool hasLeft =
      state.left && *state.left >= std::chrono::milliseconds(500);
  const std::string left =
      hasLeft ? "about " + DurationText(RoughDuration(*state.left)) + " left"
              : "";
  const std::string time = Joined({elapsed, left});
  // The estimate when there is one, else the elapsed time.
  const std::string shortTime = left.empty() ? elapsed : left;

  std::vector<std::string> candidates;
  if (!state.running.empty()) {
    std::vector<std::string> all;
    for (const RunningInput& input : state.running) {
      // In the fullest candidate, each running input's name gets up to 32 columns.
      all.push_back(RunningText(input, 32));
    }
    candidates.push_back(Joined({head, Joined(all), time}));
    const size_t more = state.running.size() - 1;
    std::string first;
    // The first running input is tried at 24, then 12 columns; after the loop, `first` holds the
    // 12-column form, which the next candidate reuses.
    for (const size_t nameColumns : {24, 12}) {
      first = RunningText(state.running.front(), nameColumns);
      if (more > 0) first += ", +" + std::to_string(more) + " more";
      candidates.push_back(Joined({head, first, time}));
    }
    candidates.push_back(Joined({head, first, shortTime}));
  }
  // These three always close the list, so any line falls back from both times, to one time, to the
  // head alone.
  candidates.push_back(Joined({head, time}));
  candidates.push_back(Joined({head, shortTime}));
  candidates.push_back(head);
  return FirstThatFits(candidates, columns);
}

std::string StageLine(const StageState& state, size_t columns) {
  const std::string elapsed = DurationText(state.elapsed) + " elapsed";
  std::string percent;
  if (state.total > 0) {
    // The integer percent rounds down after clamping: 108 of 240 gives 45.
    const int64_t done = std::clamp<int64_t>(state.done, 0, state.total);
    percent = std::to_string(static_cast<int>(static_cast<double>(done) * 100 /
                                              state.total)) +
              "%";
  }
  const std::string count = CountText(state.done, state.total, state.unit);
  // With an unknown total, count and percent are both empty, so the first two candidates are the
  // same label and elapsed time.
  return FirstThatFits(
      {Joined({state.label, count, percent, elapsed}),
       Joined({state.label, percent, elapsed}), Joined({state.label, percent})},
      columns);
}

}  // namespace kin::progress
