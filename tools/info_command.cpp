// `kin info FILE...`: one summary per file, read in bounded memory; "-"
// reads standard input.
#include <iostream>
#include <string>
#include <vector>

#include "reader/reader.h"
#include "tools/command.h"
#include "tools/json_format.h"
#include "tools/kin_input.h"
#include "tools/standard_streams.h"
#include "tools/text_format.h"

namespace kin::tools {
namespace {

// Filled by CLI11 during parsing and read by RunInfo from the callback; the shared_ptr keeps it
// alive inside the callback's copy.
struct InfoOptions {
  std::vector<std::string> files;
  bool json = false;
};

// Pluralises by count, giving for example "1 error, 0 warnings" or "2 errors, 1 warning".
std::string CountsText(const reader::Report& report) {
  const auto plural = [](int64_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
  };
  return plural(report.errorCount(), "error") + ", " +
         plural(report.warningCount(), "warning");
}

void PrintText(const std::string& heading, const reader::Summary& summary,
               bool first) {
  // first suppresses the blank line before the first summary, so summaries are separated by
  // exactly one empty line.
  if (!first) std::cout << "\n";
  std::cout << heading << "\n";
  const auto line = [](const char* label, const std::string& value) {
    std::cout << "  " << label << value << "\n";
  };
  // Name and frame count come from INFO. When INFO is unreadable they print as unknown and the two
  // opaque words are left out, while the other counts still print.
  if (summary.hasInfo) {
    line("name:       ", QuoteText(summary.name));
    line("frames:     ", std::to_string(summary.frameCount));
  } else {
    line("name:       ", "(unknown: INFO unreadable)");
    line("frames:     ", "(unknown: INFO unreadable)");
  }
  line("bones:      ", std::to_string(summary.boneCount));
  line("events:     ", std::to_string(summary.eventCount));
  if (summary.hasInfo) {
    line("value A:    ", Hex32(summary.valueA));
    line("value B:    ", Hex32(summary.valueB));
  }
  line("file size:  ", std::to_string(summary.fileSize) + " bytes");
  line("status:     ", summary.report.valid()
                           ? std::string("valid")
                           : "invalid (" + CountsText(summary.report) +
                                 "; run 'kin validate' for the list)");
}

Json SummaryJson(const std::string& file, const reader::Summary& summary) {
  Json out = Json::object();
  PutText(out, "file", file);
  out["fileSize"] = summary.fileSize;
  // Copies the INFO fields into an InfoFields so that PutInfo can take either them or a null
  // pointer when hasInfo is false.
  const reader::InfoFields info{summary.name, summary.frameCount,
                                summary.valueA, summary.valueB};
  PutInfo(out, summary.hasInfo ? &info : nullptr);
  out["boneCount"] = summary.boneCount;
  out["eventCount"] = summary.eventCount;
  out["frameChunkCount"] = summary.frameChunkCount;
  out["valid"] = summary.report.valid();
  out["numErrors"] = summary.report.errorCount();
  out["numWarnings"] = summary.report.warningCount();
  return out;
}

RunOutcome RunInfo(const InfoOptions& options) {
  RunOutcome outcome;
  // Checks, before anything is opened, that "-" is not given twice, since standard input can be
  // read only once. This failure stops the whole run.
  if (Status once = CheckStandardInputOnce(options.files); !once) {
    PrintError(once.error().message);
    outcome.Add(once.error());
    return outcome;
  }
  Json all = Json::array();
  bool first = true;
  for (const std::string& file : options.files) {
    Result<KinInput> input = OpenKinInput(file);
    // An open failure is carried into summary, so a single branch handles both kinds of failure.
    Result<reader::Summary> summary =
        input ? reader::SummarizeSource(*input.value().source,
                                        input.value().label)
              : Result<reader::Summary>(input.error());
    const std::string heading =
        input ? input.value().heading : std::string(FileLabel(file));
    // A file that cannot be opened or summarised is reported and skipped. In JSON mode it still
    // gets an entry with its file and error, so the array has one element per argument.
    if (!summary) {
      PrintError(summary.error().message);
      outcome.Add(summary.error());
      if (options.json) {
        Json failed = Json::object();
        PutText(failed, "file", file);
        PutText(failed, "error", summary.error().message);
        all.push_back(std::move(failed));
      }
      continue;
    }
    const reader::Report& report = summary.value().report;
    // A readable but invalid file prints its first error and marks the run invalid, yet its
    // summary is still shown.
    if (const reader::Issue* error = report.firstError()) {
      PrintError(heading + ": invalid: " + FormatIssue(*error));
      outcome.Add(ErrorKind::kInvalidInput);
    }
    if (options.json) {
      all.push_back(SummaryJson(file, summary.value()));
    } else {
      PrintText(heading, summary.value(), first);
      first = false;
    }
  }
  // The JSON array is printed once, after all files, indented by two.
  if (options.json) std::cout << DumpJson(all, 2) << "\n";
  return outcome;
}

}  // namespace

void AddInfoCommand(CLI::App& app) {
  auto options = std::make_shared<InfoOptions>();
  CLI::App* command = app.add_subcommand(
      "info",
      "Show each file's name, frames, bones, events, opaque words and size");
  command
      ->add_option("FILE", options->files,
                   "KIN files to summarise; - reads one from standard input")
      ->required();
  command->add_flag("--json", options->json,
                    "Print a JSON array with one object per file");
  command->footer(
      "Examples:\n"
      "  kin info walk.kin run.kin\n"
      "  kin info --json walk.kin\n"
      "  kin export walk.bvh -o - | kin info -\n");
  // The callback runs after parsing, so the options are filled by then. FinishCommand records the
  // outcome that decides the exit code.
  command->callback([options] { FinishCommand(RunInfo(*options)); });
}

}  // namespace kin::tools
