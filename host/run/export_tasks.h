// The inputs of a `kin export` run, one task each: the files every job of
// the plan stands for, each with the outputs it is to write named and, where
// known before its input is read, claimed for it; and what a task's outputs
// and a dry run of it say before and after its child runs.
#ifndef KIN_HOST_RUN_EXPORT_TASKS_H_
#define KIN_HOST_RUN_EXPORT_TASKS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "host/job/export_job.h"
#include "host/job/export_options.h"
#include "host/job/input_files.h"
#include "host/job/output_files.h"

namespace kin::host {

// One input of a job.
struct Task {
  const ExportOptions* options = nullptr;  // the job's
  std::string input;
  JobOutputs outputs;  // without the directory, made when it starts
  // Its outputs go into a folder of a mirrored tree, made when it starts.
  bool mirrored = false;
};

// The files of every job of `plan` (`FindInputFiles`), in the order of the
// jobs, with a line in `warnings` for each file skipped (on failure too).
// Fails as `FindInputFiles` does.
Result<std::vector<std::vector<InputFile>>> FindPlanFiles(
    const ExportPlan& plan, std::vector<std::string>* warnings);

// The tasks of every job of `plan` over its `files`, with their outputs
// named (none for --list), and the outputs known before any import claimed
// in `claims`. Adds a line to `notes` for each set of outputs that keep
// their inputs' extensions to stay apart. Fails (usage) when outputs
// collide.
Result<std::vector<Task>> PlanTasks(
    const ExportPlan& plan, const std::vector<std::vector<InputFile>>& files,
    const std::string& extension, OutputClaims& claims,
    std::vector<std::string>* notes);

// The input of each of `tasks`, in order.
std::vector<std::string> TaskInputs(const std::vector<Task>& tasks);

// The outputs of `task` known before its input is read: its one output,
// or those of its --clip cuts; none when they are named after the
// animations the input holds (--animation without --clip).
std::optional<std::vector<std::string>> KnownOutputs(const Task& task);

// Whether each of `outputs` is a file already (through links): a finished
// one, as outputs are renamed into place whole.
bool AllExist(const std::vector<std::string>& outputs);

// What a dry run says of an input: its settings, then each output it would
// write.
std::string DryRunText(const Task& task, const JobResult& result);

}  // namespace kin::host

#endif  // KIN_HOST_RUN_EXPORT_TASKS_H_
