// `kin export` of many small files: what a child process per input costs,
// against the same imports and exports done in one process.
//
//   kin-batch-bench [--files N] [--runs N] [--jobs N] [KIN...]
//
// Copies examples/wave.bvh N times (200 by default) into a directory under
// $TMPDIR, then, `--runs` times (3 by default), one after the other:
// - imports and exports every copy in this process, as each job does, the
//   files written into one private directory beside the outputs and renamed
//   over them, timed by the clock and getrusage;
// - runs `kin export -j1 -q` (`--jobs N` for -jN) of every copy into a
//   second directory, with each KIN program given (by default the `kin`
//   built with this benchmark), as a child process timed from its start to
//   its end, its CPU time (user and system, its job processes' included)
//   from wait4.
// So each run of a program has the machine's load of the runs beside it.
// Prints the medians and, per program, the cost per input beyond the
// in-process work, then removes everything it wrote. POSIX only.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "bench/program_run.h"
#include "host/import/file_importer.h"
#include "host/job/export_job.h"
#include "host/job/output_files.h"
#include "host/job/plugin_loader.h"

namespace kin_bench {
namespace {

namespace fs = std::filesystem;

struct Timing {
  bool ok = false;
  double wallSeconds = 0;
  double cpuSeconds = 0;
};

double Seconds(const struct timeval& time) {
  return static_cast<double>(time.tv_sec) +
         static_cast<double>(time.tv_usec) / 1e6;
}

// `kin export -j<jobs> -q <inputs> -o <outputs>/` by the program `kin`,
// its messages in `log`.
Timing ExportAll(const std::string& kin, int jobs,
                 const std::vector<std::string>& inputs,
                 const std::string& outputs, const std::string& log) {
  std::vector<std::string> args = {"export", "-j" + std::to_string(jobs), "-q"};
  args.insert(args.end(), inputs.begin(), inputs.end());
  args.push_back("-o");
  args.push_back(outputs + "/");
  const ProgramRun run = RunProgram(kin, args, log);
  return Timing{run.ok, run.wallSeconds, run.cpuSeconds};
}

double OwnCpuSeconds() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// Every input imported and exported in this process, as a job does it.
Timing ExportInProcess(const kin::host::Plugin& plugin,
                       const std::vector<std::string>& inputs,
                       const std::string& outputs) {
  using namespace kin::host;
  Timing timing;
  const FileImporter importer;
  ExportOptions options;
  options.output = outputs + "/";
  const double cpuStart = OwnCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  {
    kin::Result<TemporaryDirectory> scratch =
        TemporaryDirectory::CreateBeside(outputs + "/any.kin");
    if (!scratch) return timing;
    const JobContext context{&importer, &plugin, nullptr, nullptr, nullptr};
    for (size_t i = 0; i < inputs.size(); ++i) {
      const std::string output =
          outputs + "/" + fs::path(inputs[i]).stem().string() + ".kin";
      const JobResult result =
          RunExportJob(options, inputs[i],
                       JobOutputs{output, false, scratch.value().path(),
                                  std::to_string(i) + "-"},
                       context);
      if (!result.status) return timing;
      for (const JobOutput& out : result.outputs) {
        if (!scratch.value().Commit(out.file, out.output)) return timing;
      }
    }
  }
  const auto end = std::chrono::steady_clock::now();
  timing.ok = true;
  timing.wallSeconds = std::chrono::duration<double>(end - start).count();
  timing.cpuSeconds = OwnCpuSeconds() - cpuStart;
  return timing;
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int Main(int argc, char** argv) {
  int files = 200;
  int runs = 3;
  int jobs = 1;
  std::vector<std::string> programs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--files" || arg == "--runs" || arg == "--jobs") &&
        i + 1 < argc) {
      const long long value = std::atoll(argv[++i]);
      if (value < 1 || value > 100000) {
        std::fprintf(stderr, "%s takes a number from 1 to 100000\n",
                     arg.c_str());
        return 2;
      }
      if (arg == "--files") files = static_cast<int>(value);
      if (arg == "--runs") runs = static_cast<int>(value);
      if (arg == "--jobs") jobs = static_cast<int>(value);
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr,
                   "usage: kin-batch-bench [--files N] [--runs N] [--jobs N] "
                   "[KIN...]\n");
      return 2;
    } else {
      programs.push_back(arg);
    }
  }
  if (programs.empty()) programs.push_back(KIN_EXE_PATH);

  kin::Result<std::unique_ptr<kin::host::Plugin>> plugin =
      kin::host::Plugin::Load(KIN_PLUGIN_PATH);
  if (!plugin) {
    std::fprintf(stderr, "%s\n", plugin.error().message.c_str());
    return 1;
  }

  TempDir dir;
  const std::string in = dir.File("in");
  const std::string out = dir.File("out");
  const std::string log = dir.File("kin.log");
  std::error_code error;
  fs::create_directory(in, error);
  if (!error) fs::create_directory(out, error);
  std::vector<std::string> inputs;
  for (int i = 0; i < files && !error; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/wave%04d.bvh", i);
    inputs.push_back(in + name);
    fs::copy_file(KIN_WAVE_BVH, inputs.back(), error);
  }
  if (error) {
    std::fprintf(stderr, "cannot copy %s into %s: %s\n", KIN_WAVE_BVH,
                 in.c_str(), error.message().c_str());
    return 1;
  }
  const auto clear = [&out] {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(out, ignored)) {
      fs::remove(entry.path(), ignored);
    }
  };

  std::printf(
      "%d copies of %s (%lld bytes each), kin at -j%d, median of %d runs\n",
      files, KIN_WAVE_BVH, static_cast<long long>(FileSize(KIN_WAVE_BVH)), jobs,
      runs);
  std::printf("%-44s %8s %8s %14s %14s\n", "", "wall_s", "cpu_s",
              "wall_ms/input", "cpu_ms/input");
  // Run r of every program follows run r in this process, so that a change
  // in the machine's load falls on all of them alike.
  std::vector<double> wall, cpu;
  std::vector<std::vector<double>> kinWall(programs.size());
  std::vector<std::vector<double>> kinCpu(programs.size());
  std::vector<bool> ok(programs.size(), true);
  for (int r = 0; r < runs; ++r) {
    const Timing timing = ExportInProcess(*plugin.value(), inputs, out);
    clear();
    if (!timing.ok) {
      std::printf("the export in this process failed\n");
      return 1;
    }
    wall.push_back(timing.wallSeconds);
    cpu.push_back(timing.cpuSeconds);
    for (size_t k = 0; k < programs.size(); ++k) {
      if (!ok[k]) continue;
      const Timing run = ExportAll(programs[k], jobs, inputs, out, log);
      clear();
      if (!run.ok) {
        std::printf("%-44s the export failed:\n", programs[k].c_str());
        PrintLog(log);
        ok[k] = false;
        continue;
      }
      kinWall[k].push_back(run.wallSeconds);
      kinCpu[k].push_back(run.cpuSeconds);
    }
  }
  const double baseWall = Median(wall);
  const double baseCpu = Median(cpu);
  std::printf("%-44s %8.3f %8.3f %14.3f %14.3f\n", "in one process", baseWall,
              baseCpu, 1e3 * baseWall / files, 1e3 * baseCpu / files);
  int failed = 0;
  for (size_t k = 0; k < programs.size(); ++k) {
    if (!ok[k]) {
      ++failed;
      continue;
    }
    const double medianWall = Median(kinWall[k]);
    const double medianCpu = Median(kinCpu[k]);
    std::printf("%-44s %8.3f %8.3f %14.3f %14.3f\n", programs[k].c_str(),
                medianWall, medianCpu, 1e3 * medianWall / files,
                1e3 * medianCpu / files);
    std::printf("%-44s %8.2fx %7.2fx %14.3f %14.3f\n", "  against one process",
                medianWall / baseWall, medianCpu / baseCpu,
                1e3 * (medianWall - baseWall) / files,
                1e3 * (medianCpu - baseCpu) / files);
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace
}  // namespace kin_bench

int main(int argc, char** argv) {
  try {
    return kin_bench::Main(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kin-batch-bench: %s\n", error.what());
    return 1;
  }
}
