// `kin validate FILE...`: checks every rule of the format and lists the
// problems of each file; "-" reads standard input.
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

struct ValidateOptions {
  std::vector<std::string> files;
  bool json = false;
};

std::string Plural(int64_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

void PrintText(const std::string& file, const reader::Report& report) {
  std::cout << file << ": ";
  if (report.valid()) {
    std::cout << "valid";
    if (report.warningCount() > 0) {
      std::cout << ", " << Plural(report.warningCount(), "warning");
    }
  } else {
    std::cout << "invalid, " << Plural(report.errorCount(), "error") << ", "
              << Plural(report.warningCount(), "warning");
  }
  std::cout << "\n";
  for (const reader::Issue& issue : report.issues()) {
    std::cout << FormatIssue(issue) << "\n";
  }
  if (report.omittedCount() > 0) {
    std::cout << "(" << Plural(report.omittedCount(), "more problem")
              << " not listed)\n";
  }
}

RunOutcome RunValidate(const ValidateOptions& options) {
  RunOutcome outcome;
  if (Status once = CheckStandardInputOnce(options.files); !once) {
    PrintError(once.error().message);
    outcome.Add(once.error());
    return outcome;
  }
  Json all = Json::array();
  for (const std::string& file : options.files) {
    Result<KinInput> input = OpenKinInput(file);
    Result<reader::Report> report =
        input
            ? reader::ValidateSource(*input.value().source, input.value().label)
            : Result<reader::Report>(input.error());
    if (!report) {
      PrintError(report.error().message);
      outcome.Add(report.error());
      if (options.json) {
        Json failed = Json::object();
        PutText(failed, "file", file);
        failed["valid"] = false;
        PutText(failed, "error", report.error().message);
        all.push_back(std::move(failed));
      }
      continue;
    }
    if (!report.value().valid()) outcome.Add(ErrorKind::kInvalidInput);
    if (options.json) {
      Json entry = Json::object();
      PutText(entry, "file", file);
      entry["valid"] = report.value().valid();
      entry["issues"] = ReportJson(report.value());
      all.push_back(std::move(entry));
    } else {
      PrintText(input.value().heading, report.value());
    }
  }
  if (options.json) std::cout << DumpJson(all, 2) << "\n";
  return outcome;
}

}  // namespace

void AddValidateCommand(CLI::App& app) {
  auto options = std::make_shared<ValidateOptions>();
  CLI::App* command = app.add_subcommand(
      "validate", "Check every rule of the KIN format and list the problems");
  command
      ->add_option("FILE", options->files,
                   "KIN files to check; - reads one from standard input")
      ->required();
  command->add_flag("--json", options->json,
                    "Print a JSON array with one report per file");
  command->footer(
      "Prints 'FILE: valid', or each problem on a line of its own:\n"
      "  CODE severity offset path: message\n"
      "\n"
      "Exit code 3 when any file is invalid (warnings alone keep 0).\n"
      "\n"
      "Examples:\n"
      "  kin validate walk.kin\n"
      "  kin validate --json *.kin > report.json\n"
      "  kin export walk.bvh -o - | kin validate -\n");
  command->callback([options] { FinishCommand(RunValidate(*options)); });
}

}  // namespace kin::tools
