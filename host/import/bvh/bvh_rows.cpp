/*
 * Checks a MOTION section's rows at import. `RowParser` lays out one column per channel, joint
 * after joint, and records each column's joint and channel for messages and for telling which
 * columns hold angles. `Parse` reads a row's numbers in place, taking `ParsePlainNumber`'s fast
 * path and falling back to `ParseNumber` with its finiteness and angle checks. `IndexRows` pulls
 * lines from a `LineReader`, skips blank ones, parses each row into a scratch buffer and keeps a
 * `RowMark` for every `kRowsPerMark`th row.
 */
#include "host/import/bvh/bvh_rows.h"

#include <cmath>
#include <optional>

#include "host/import/bvh/bvh_number.h"
#include "host/import/bvh/bvh_row_keys.h"
#include "host/import/bvh/bvh_words.h"

namespace kin::host::bvh {
namespace {

bool IsRotation(Channel channel) {
  return channel == Channel::kXRotation || channel == Channel::kYRotation ||
         channel == Channel::kZRotation;
}

int64_t CountWords(std::string_view text) {
  int64_t count = 0;
  for (size_t at = 0; at < text.size();) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    if (at == text.size()) break;
    ++count;
    while (at < text.size() && !IsBlank(text[at])) ++at;
  }
  return count;
}

std::string RowText(int64_t row, int64_t line) {
  return "line " + std::to_string(line) + " (frame " + std::to_string(row) +
         ")";
}

}  // namespace

bool IsBlankLine(std::string_view text) {
  for (const char c : text) {
    if (!IsBlank(c)) return false;
  }
  return true;
}

RowParser::RowParser(const Header& header) {
  for (const int joint : header.joints) {
    const HeaderNode& node = header.nodes[joint];
    // Each joint gets its own entry in `names_`, so two joints with the same name stay apart.
    const int name = static_cast<int>(names_.size());
    names_.push_back(node.name);
    for (const Channel channel : node.channels) {
      columns_.push_back({name, channel});
    }
  }
}

std::string RowParser::Describe(int64_t column) const {
  const Column& c = columns_[column];
  // Columns are counted from 1 in messages.
  return "number " + std::to_string(column + 1) + " (joint " +
         Quoted(names_[c.joint]) + ", " + ChannelName(c.channel) + ")";
}

Status RowParser::Parse(std::string_view text, int64_t row, int64_t line,
                        float* values) const {
  const int64_t columns = Columns();
  int64_t column = 0;
  const char* at = text.data();
  const char* const end = at + text.size();
  while (true) {
    while (at != end && IsBlank(*at)) ++at;
    // Reading stops at the end of the text or once every column has a value; in the second case
    // `at` is left on any extra word.
    if (at == end || column == columns) break;
    // Most numbers are plain decimals, finite and small enough for any
    // angle: read in place, with nothing more to check.
    if (const char* next = ParsePlainNumber(at, end, &values[column])) {
      at = next;
      ++column;
      continue;
    }
    const char* const begin = at;
    while (at != end && !IsBlank(*at)) ++at;
    const std::string_view word(begin, static_cast<size_t>(at - begin));
    const std::optional<float> value = ParseNumber(word);
    if (!value) {
      return InvalidInput(RowText(row, line) + ": " + Describe(column) +
                          " is " + Quoted(word) + ", which is not a number");
    }
    // `ParseNumber` accepts nan and inf and turns "1e39" into infinity; all of these are refused
    // here.
    if (!std::isfinite(*value)) {
      return InvalidInput(RowText(row, line) + ": " + Describe(column) +
                          " is " + Quoted(word) +
                          ", which is not a finite number");
    }
    // Only rotation columns are checked: a finite angle such as 3e38 overflows when multiplied by
    // pi on its way to radians.
    if (IsRotation(columns_[column].channel) && !IsUsableAngle(*value)) {
      return InvalidInput(RowText(row, line) + ": " + Describe(column) +
                          " is " + Quoted(word) +
                          " degrees, too large an angle to turn into "
                          "radians");
    }
    values[column++] = *value;
  }
  // Words left after the last column (`at` is on the first of them) are
  // counted only to say how many there are.
  const int64_t count = at == end ? column : CountWords(text);
  if (count != columns) {
    return InvalidInput(RowText(row, line) + ": the row holds " +
                        std::to_string(count) + " numbers, where every row " +
                        "holds " + std::to_string(columns) +
                        " (one for each channel of the HIERARCHY)");
  }
  return {};
}

Result<std::vector<RowMark>> IndexRows(LineReader* lines, const Header& header,
                                       const RowParser& parser) {
  std::vector<RowMark> marks;
  // One buffer serves every row; its values are only checked, not kept.
  std::vector<float> values(static_cast<size_t>(parser.Columns()));
  // With zero columns no line is read, and the single mark is where the rows would start.
  if (parser.Columns() == 0) {
    // Rows of no numbers are empty lines: there is nothing to read.
    marks.push_back({lines->Offset(), lines->Number()});
    return marks;
  }
  Line line;
  for (int64_t row = 0; row < header.frames;) {
    const Result<bool> more = lines->Next(&line);
    if (!more) return more.error();
    if (!more.value()) {
      // `Number()` gives the number of the line after the last one read, hence the minus one.
      return InvalidInput("end of file after line " +
                          std::to_string(lines->Number() - 1) + ", with " +
                          std::to_string(row) + " rows where Frames: (line " +
                          std::to_string(header.framesLine) + ") says " +
                          std::to_string(header.frames));
    }
    // Blank lines do not advance `row`, so they neither count as frames nor get marks.
    if (IsBlankLine(line.text)) continue;
    // The mark is taken before parsing, at the line's first byte and its number, so that a
    // `LineReader` started there reads this row first.
    if (row % kRowsPerMark == 0) marks.push_back({line.offset, line.number});
    const Status parsed =
        parser.Parse(line.text, row, line.number, values.data());
    if (!parsed) return parsed.error();
    ++row;
  }
  return marks;
}

}  // namespace kin::host::bvh
