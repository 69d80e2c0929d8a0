/*
 * Sends the one output of an export run to standard output. `WritesToStandardOutput` decides
 * whether this path applies, and `ExportToStandardOutput` then works in a fixed order. It checks
 * that the plan can produce only one file, then runs the normal export into a scratch directory
 * while holding back the result lines. It opens the single written file, removes the directory,
 * and copies the file to standard output. The held-back lines go to stderr last, with the scratch
 * path swapped for the standard-output name.
 */
#include "tools/export_to_stdout.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/errno_text.h"
#include "tools/command.h"
#include "tools/scratch_directory.h"
#include "tools/standard_streams.h"

namespace kin::tools {
namespace {

// Fails (usage) when the run may write more than one output.
Status CheckOneOutput(const host::ExportPlan& plan) {
  const std::string writes = "-o - writes one output to standard output, but ";
  const std::string files = ": give -o DIR/ to write them as files";
  // The checks run from the widest cause to the narrowest (jobs, inputs, a folder, an animation
  // pattern, clips), so the message names the first reason the run could give several files.
  if (plan.jobs.size() != 1) {
    return UsageError(writes + "the manifest has " +
                      std::to_string(plan.jobs.size()) + " jobs" + files);
  }
  const host::ExportOptions& job = plan.jobs.front();
  if (job.inputs.size() != 1) {
    return UsageError(writes + "there are " +
                      std::to_string(job.inputs.size()) + " inputs" + files);
  }
  // The error code is discarded: a path that cannot be checked counts as not a folder, and any
  // read failure surfaces later, during the export.
  std::error_code ignored;
  if (std::filesystem::is_directory(job.inputs.front(), ignored)) {
    return UsageError(writes + "'" + job.inputs.front() +
                      "' is a folder, which may hold several animation "
                      "files: name one of them, or give -o DIR/");
  }
  if (host::IsAnimationPattern(job.animation)) {
    return UsageError(writes + "--animation '" + job.animation +
                      "' may choose several animations: name one, or give "
                      "-o DIR/");
  }
  if (job.clips.size() > 1) {
    return UsageError(writes + "there are " + std::to_string(job.clips.size()) +
                      " clips" + files);
  }
  return {};
}

// `text` with every `from` replaced by `to`.
std::string ReplaceAll(std::string text, const std::string& from,
                       const std::string& to) {
  // An empty `from` would match at every position and never advance, so the text is returned
  // unchanged.
  if (from.empty()) return text;
  // The search resumes after the inserted text, so a `to` that contains `from` is not matched
  // again. For example, replacing "a" with "aa" in "ab" gives "aab" and stops.
  for (size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

bool WritesToStandardOutput(const host::ExportPlan& plan) {
  for (const host::ExportOptions& job : plan.jobs) {
    if (NamesStandardStream(job.output)) return true;
  }
  return false;
}

RunOutcome ExportToStandardOutput(host::ExportPlan plan,
                                  const host::Importer& importer,
                                  host::RunnerSettings settings) {
  // A listing writes no output file at all.
  if (plan.run.list) {
    return host::RunExports(plan, importer, std::cout, std::cerr, settings);
  }
  if (Status one = CheckOneOutput(plan); !one)
    return PrintedFailure(one.error());
  // A dry run must pass the one-output check first, and it then skips the terminal check and the
  // scratch directory.
  if (plan.run.dryRun) {
    return host::RunExports(plan, importer, std::cout, std::cerr, settings);
  }
  if (Status terminal = CheckStandardOutputFor(true); !terminal) {
    return PrintedFailure(terminal.error());
  }
  Result<std::unique_ptr<ScratchDirectory>> scratch =
      ScratchDirectory::Create("kin-export-");
  if (!scratch) return PrintedFailure(scratch.error());
  // The trailing slash makes the scratch path read as a directory, matching the `-o DIR/` form. It
  // is set on both the run and the single job, since the checks leave exactly one job.
  const std::string directory = scratch.value()->path().string() + "/";
  plan.run.output = directory;
  plan.jobs.front().output = directory;

  std::vector<host::JobOutput> written;
  const auto chained = settings.onResult;
  // The callback keeps only the outputs of the latest result and still calls any callback already
  // set. It captures locals by reference, so it is used only inside the `RunExports` call below.
  settings.onResult = [&written, &chained](const host::JobResult& result) {
    written = result.outputs;
    if (chained) chained(result);
  };
  // The result and summary lines, shown once the output is on its way.
  std::ostringstream results;
  RunOutcome outcome =
      host::RunExports(plan, importer, results, std::cerr, settings);
  // On failure the held-back lines go to stderr unchanged, still naming the scratch paths, and
  // nothing reaches standard output.
  if (!outcome.ok()) {
    std::cerr << results.str();
    return outcome;
  }
  if (written.size() != 1) {
    // The checks above leave one output; say so if the runner wrote more.
    return PrintedFailure(InvalidInput("the export wrote " +
                                       std::to_string(written.size()) +
                                       " outputs, and -o - takes one"));
  }
  const std::string& path = written.front().output;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return PrintedFailure(IoError("cannot read the exported file back: " +
                                  std::string(ErrnoText(errno))));
  }
  // Nothing is left behind from here on, however the copy ends.
  scratch.value().reset();
  const Status copied = CopyToStandardOutput(fd);
  close(fd);
  if (!copied) return PrintedFailure(copied.error());
  // The summary is printed only after a successful copy, naming standard output instead of the
  // removed scratch file.
  std::cerr << ReplaceAll(results.str(), path, kStandardOutputName);
  std::cerr.flush();
  return outcome;
}

}  // namespace kin::tools
