// Timing one run of another program, for the benchmarks that measure `kin`
// as a user runs it: wall time, CPU time (children included) and peak
// resident set, all from `wait4`.
#ifndef KIN_BENCH_PROGRAM_RUN_H_
#define KIN_BENCH_PROGRAM_RUN_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kin_bench {

struct ProgramRun {
  bool ok = false;  // it ran and exited with status 0
  double wallSeconds = 0;
  double cpuSeconds = 0;  // user and system, its children included
  int64_t peakKiB = 0;    // the largest resident set of it or a child
};

// Runs `program` with `args`, its standard output and error into the file
// `log`. Returns a run whose `ok` is false (and the rest 0) when it cannot
// be started or does not exit with status 0.
ProgramRun RunProgram(const std::string& program,
                      const std::vector<std::string>& args,
                      const std::string& log);

// Prints the lines of the file `log` (a failed run's messages), indented.
void PrintLog(const std::string& log);

}  // namespace kin_bench

#endif  // KIN_BENCH_PROGRAM_RUN_H_
