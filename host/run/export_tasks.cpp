/*
 * Turns an export plan into tasks. FindPlanFiles gathers each job's input files, and PlanTasks
 * builds one task per file and names its outputs. It then claims, in the shared OutputClaims, the
 * outputs known before import, using the task's index in the returned vector as the owner.
 * KnownOutputs, AllExist and DryRunText later read those named outputs.
 */
#include "host/run/export_tasks.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/job/export_settings.h"

namespace kin::host {

Result<std::vector<std::vector<InputFile>>> FindPlanFiles(
    const ExportPlan& plan, std::vector<std::string>* warnings) {
  std::vector<std::vector<InputFile>> files;
  for (const ExportOptions& job : plan.jobs) {
    Result<std::vector<InputFile>> found = FindInputFiles(job.inputs, warnings);
    // The first job whose files cannot be found fails the whole plan, and the later jobs are not
    // searched.
    if (!found) return std::move(found).error();
    files.push_back(std::move(found).value());
  }
  return files;
}

Result<std::vector<Task>> PlanTasks(
    const ExportPlan& plan, const std::vector<std::vector<InputFile>>& files,
    const std::string& extension, OutputClaims& claims,
    std::vector<std::string>* notes) {
  std::vector<Task> tasks;
  std::vector<PlannedOutput> planned;
  for (size_t j = 0; j < plan.jobs.size(); ++j) {
    const ExportOptions& job = plan.jobs[j];
    // Empty names stand in for --list, which names no output, so `plain[i]` below stays in range
    // either way.
    std::vector<std::string> plain(files[j].size());
    if (!plan.run.list) {
      Result<std::vector<std::string>> resolved =
          ResolveOutputPaths(job, files[j], extension);
      if (!resolved) return std::move(resolved).error();
      plain = std::move(resolved).value();
    }
    const bool byClip = !plan.run.list && OutputsNamedByClip(job);
    const bool intoDirectory = OutputIsDirectory(job);
    for (size_t i = 0; i < files[j].size(); ++i) {
      Task task;
      task.options = &job;
      task.input = files[j][i].path;
      task.outputs.byClip = byClip;
      task.mirrored = !files[j][i].folder.empty();
      // `planned` is kept parallel to `tasks`, one entry per task in the same order, because the
      // second loop reads `planned[owner]` by the task's index.
      planned.push_back({task.input, plain[i], intoDirectory});
      tasks.push_back(std::move(task));
    }
  }
  if (plan.run.list) return tasks;
  *notes = KeepExtensionsWhereOutputsMeet(&planned);
  for (size_t owner = 0; owner < tasks.size(); ++owner) {
    Task& task = tasks[owner];
    const ExportOptions& job = *task.options;
    task.outputs.plain = planned[owner].output;
    const std::string& plain = task.outputs.plain;
    Status claimed;
    // With --clip cuts, each cut's output name is known now, so each is claimed; the first refused
    // claim ends the loop and returns its error below.
    if (task.outputs.byClip && !job.clips.empty()) {
      for (const ClipCut& clip : job.clips) {
        claimed = claims.Claim(ClipOutputPath(plain, clip.name, 0), owner,
                               task.input, kOutputChoiceAdvice);
        if (!claimed) break;
      }
    } else if (task.outputs.byClip) {
      // Outputs named after the input's animations are not known before import, so the claim goes
      // through ClaimClipNames on the plain name instead.
      claimed =
          claims.ClaimClipNames(plain, owner, task.input, kOutputChoiceAdvice);
    } else {
      claimed = claims.Claim(plain, owner, task.input, kOutputChoiceAdvice);
    }
    if (!claimed) return std::move(claimed).error();
  }
  return tasks;
}

std::vector<std::string> TaskInputs(const std::vector<Task>& tasks) {
  std::vector<std::string> inputs;
  for (const Task& task : tasks) inputs.push_back(task.input);
  return inputs;
}

std::optional<std::vector<std::string>> KnownOutputs(const Task& task) {
  // By clip with no cuts, the names depend on the animations in the input, so nullopt tells the
  // caller nothing is known yet.
  if (!task.outputs.byClip) return std::vector<std::string>{task.outputs.plain};
  if (task.options->clips.empty()) return std::nullopt;
  std::vector<std::string> outputs;
  for (const ClipCut& clip : task.options->clips) {
    outputs.push_back(ClipOutputPath(task.outputs.plain, clip.name, 0));
  }
  return outputs;
}

bool AllExist(const std::vector<std::string>& outputs) {
  for (const std::string& output : outputs) {
    std::error_code error;
    // An error such as a missing path counts as not existing, as does a directory.
    if (!std::filesystem::is_regular_file(output, error)) return false;
  }
  return true;
}

std::string DryRunText(const Task& task, const JobResult& result) {
  std::string text = result.input + JobSettingsText(*task.options) + "\n";
  for (const JobOutput& output : result.outputs) {
    char frames[96];
    std::snprintf(frames, sizeof frames, "frames %d:%d at %g fps",
                  output.range.first, output.range.last, output.fps);
    // Each output gives one line, such as "  -> out/walk.kin: animation 'Walk', frames 0:29 at 30
    // fps, name 'walk', 9 bones", with rateOrigin and details appended as they stand.
    text += "  -> " + output.output + ": animation " +
            (output.animation.empty() ? std::string("(unnamed)")
                                      : "'" + output.animation + "'") +
            ", " + frames + output.rateOrigin + ", name '" + output.name +
            "', " + std::to_string(output.bones) +
            (output.bones == 1 ? " bone" : " bones") + output.details + "\n";
  }
  return text;
}

}  // namespace kin::host
