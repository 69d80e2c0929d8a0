/*
 * Writes a run's results, warnings and messages to its two streams, around a progress line drawn
 * on `err`. Every writer but `DrawProgress` clears that line before it writes. `drawn_` records
 * whether a line stands, so that a clear writes nothing otherwise. Warnings pass through the fold,
 * which decides which are said now and which are counted for the lines `WriteEnd` gives.
 */
#include "host/run/run_reporter.h"

#include <cstdio>

#include "base/message_prefix.h"
#include "host/run/batch_lines.h"

namespace kin::host {

void RunReporter::WriteJobResult(const JobResult& result) {
  ClearProgress();
  // Warnings come before the error too, so a failed input still shows what it warned of.
  if (!quiet_) WriteWarningLines(result);
  if (!result.status) {
    // The error is written even when quiet.
    err_ << kMessagePrefix << result.status.error().message << '\n';
  } else if (!quiet_) {
    for (const JobOutput& output : result.outputs) {
      char rate[48];
      // %g drops trailing zeros: 30 gives " at 30 fps", 29.97 gives " at 29.97 fps".
      std::snprintf(rate, sizeof rate, " at %g fps", output.fps);
      out_ << result.input << " -> " << output.output << " (" << output.bones
           << (output.bones == 1 ? " bone, " : " bones, ") << output.frames
           << (output.frames == 1 ? " frame" : " frames") << rate
           << output.rateOrigin
           << (output.among.empty() ? "" : "; " + output.among)
           << output.details << ")\n";
    }
  }
  // Both streams are flushed, so each result is out before the run goes on.
  err_.flush();
  out_.flush();
}

void RunReporter::WriteJobWarnings(const JobResult& result) {
  if (quiet_ || result.warnings.empty()) return;
  ClearProgress();
  WriteWarningLines(result);
  err_.flush();
}

void RunReporter::WriteEnd(const std::vector<std::string>& failures,
                           size_t files) {
  if (quiet_) return;
  // Results waiting on `out` go out first, so the end lines on `err` follow them.
  out_.flush();
  std::vector<std::string> lines = fold_.Summary();
  // With one input, or when every input failed and nothing was warned, the errors already written
  // are the list; e.g. 3 files, 3 failures and no warning add nothing.
  if (files > 1 && (failures.size() < files || warned_)) {
    for (std::string& line : FailedLines(failures)) {
      lines.push_back(std::move(line));
    }
  }
  WriteLines(lines);
}

void RunReporter::WriteLines(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  ClearProgress();
  for (const std::string& line : lines) err_ << kMessagePrefix << line << '\n';
  err_.flush();
}

void RunReporter::WriteMessage(const std::string& text) {
  ClearProgress();
  err_ << kMessagePrefix << text << '\n';
  err_.flush();
}

void RunReporter::WriteListing(const std::string& text) {
  ClearProgress();
  out_ << text;
  out_.flush();
}

void RunReporter::DrawProgress(const std::string& line) {
  // The carriage return goes back to the row's start, and ESC[K erases whatever a longer earlier
  // line left past the new end.
  err_ << '\r' << kMessagePrefix << line << "\x1b[K";
  err_.flush();
  drawn_ = true;
}

void RunReporter::ClearProgress() {
  if (drawn_) err_ << "\r\x1b[K";
  drawn_ = false;
}

void RunReporter::WriteWarningLines(const JobResult& result) {
  const std::vector<bool> shown = fold_.Take(result.warnings);
  // Set even when every warning was only counted, so `WriteEnd` still lists the failures.
  if (!result.warnings.empty()) warned_ = true;
  for (size_t i = 0; i < result.warnings.size(); ++i) {
    if (!shown[i]) continue;
    err_ << kMessagePrefix << result.input
         << ": warning: " << result.warnings[i] << '\n';
  }
}

}  // namespace kin::host
