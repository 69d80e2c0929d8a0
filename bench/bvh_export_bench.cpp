// `kin export` of a long BVH file and of the same motion as a GLB file:
// peak memory and CPU time against the size of the file, for the import
// alone and for the whole export.
//
//   kin-bvh-bench [--frames N] [--runs N] [KIN...]
//
// Writes a synthetic BVH file (synthetic_bvh.h) of N frames (60,000 by
// default, about 40 MB) into $TMPDIR, and its GLB: the BVH exported to a
// KIN file and that converted (`kin convert --fps 120`) by the first KIN
// program given. Then, for each file and each KIN program given (by
// default the `kin` built with this benchmark), `--runs` times each (3 by
// default): `kin export --list FILE`, which imports the file and lists its
// clips (the import alone), and `kin export FILE -o OUT.kin --fps 120`
// (the whole export, every frame of the motion). Every run is a child process
// of its own, timed from its start to its end; wait4 gives its CPU time (user
// and system, its job processes' included) and its peak resident set (the
// largest of kin's own and its job processes'). Prints the medians, the peak
// against the file's size and the export's CPU time against the import's, then
// removes everything it wrote. POSIX only.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "bench/program_run.h"
#include "bench/synthetic_bvh.h"

namespace kin_bench {
namespace {

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The medians of `runs` runs of `kin` with `args`; `ok` false (and the
// messages printed) when one fails. `output`, when not empty, is removed
// after each run, its size kept in `written`.
ProgramRun Measure(const std::string& kin, const std::vector<std::string>& args,
                   int runs, const std::string& log, const std::string& output,
                   int64_t* written) {
  std::vector<double> wall, cpu;
  std::vector<int64_t> peak;
  for (int r = 0; r < runs; ++r) {
    const ProgramRun run = RunProgram(kin, args, log);
    if (!run.ok) {
      PrintLog(log);
      return {};
    }
    wall.push_back(run.wallSeconds);
    cpu.push_back(run.cpuSeconds);
    peak.push_back(run.peakKiB);
    if (!output.empty()) {
      *written = FileSize(output);
      RemoveFile(output);
    }
  }
  ProgramRun median;
  median.ok = true;
  median.wallSeconds = Median(wall);
  median.cpuSeconds = Median(cpu);
  median.peakKiB = Median(peak);
  return median;
}

void PrintRow(const std::string& kin, const char* step, const ProgramRun& run,
              int64_t bytes, double importCpu, int64_t written) {
  const double peakBytes = static_cast<double>(run.peakKiB) * 1024;
  std::printf("%-32s %-7s %9.1f %9.2f %7.2f %7.2f %8.2f", kin.c_str(), step,
              peakBytes / (1 << 20), peakBytes / static_cast<double>(bytes),
              run.wallSeconds, run.cpuSeconds,
              importCpu > 0 ? run.cpuSeconds / importCpu : 1.0);
  if (written >= 0) std::printf(" %12lld", static_cast<long long>(written));
  std::printf("\n");
}

int Main(int argc, char** argv) {
  int64_t frames = 60000;
  int runs = 3;
  std::vector<std::string> programs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--frames" || arg == "--runs") && i + 1 < argc) {
      const long long value = std::atoll(argv[++i]);
      if (value < 1) {
        std::fprintf(stderr, "%s takes a positive number\n", arg.c_str());
        return 2;
      }
      if (arg == "--frames") frames = value;
      if (arg == "--runs") runs = static_cast<int>(value);
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr,
                   "usage: kin-bvh-bench [--frames N] [--runs N] [KIN...]\n");
      return 2;
    } else {
      programs.push_back(arg);
    }
  }
  if (programs.empty()) programs.push_back(KIN_EXE_PATH);

  TempDir dir;
  const std::string bvh = dir.File("long.bvh");
  const std::string glb = dir.File("long.glb");
  const std::string output = dir.File("long.kin");
  const std::string log = dir.File("kin.log");
  if (!WriteSyntheticBvh(bvh, frames)) {
    std::fprintf(stderr, "cannot write %s\n", bvh.c_str());
    return 1;
  }
  // The same motion as a GLB: exported, then converted at the BVH's rate.
  if (!RunProgram(programs[0], {"export", bvh, "-o", output}, log).ok ||
      !RunProgram(programs[0], {"convert", output, "-o", glb, "--fps", "120"},
                  log)
           .ok) {
    std::fprintf(stderr, "cannot make %s:\n", glb.c_str());
    PrintLog(log);
    return 1;
  }
  RemoveFile(output);

  int failed = 0;
  for (const std::string& input : {bvh, glb}) {
    const int64_t bytes = FileSize(input);
    std::printf("\n%s: %d joints, %lld frames, %lld bytes (%.1f MiB)\n",
                input.substr(input.rfind('.') + 1).c_str(), kSyntheticBvhJoints,
                static_cast<long long>(frames), static_cast<long long>(bytes),
                static_cast<double>(bytes) / (1 << 20));
    std::printf("%-32s %-7s %9s %9s %7s %7s %8s %12s\n", "kin", "step",
                "peak_MiB", "peak/file", "wall_s", "cpu_s", "/import",
                "kin_bytes");
    for (const std::string& kin : programs) {
      int64_t written = -1;
      const ProgramRun import =
          Measure(kin, {"export", "--list", input}, runs, log, "", &written);
      if (!import.ok) {
        std::printf("%-32s the import failed\n", kin.c_str());
        ++failed;
        continue;
      }
      PrintRow(kin, "import", import, bytes, import.cpuSeconds, -1);
      // Every frame of the motion, for the GLB too (glTF keys by time).
      const ProgramRun exported =
          Measure(kin, {"export", input, "-o", output, "--fps", "120"}, runs,
                  log, output, &written);
      if (!exported.ok) {
        std::printf("%-32s the export failed\n", kin.c_str());
        ++failed;
        continue;
      }
      PrintRow(kin, "export", exported, bytes, import.cpuSeconds, written);
    }
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace
}  // namespace kin_bench

int main(int argc, char** argv) {
  try {
    return kin_bench::Main(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kin-bvh-bench: %s\n", error.what());
    return 1;
  }
}
