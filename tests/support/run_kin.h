// Runs the built `kin` command (or another program: Node.js for the tests
// that drive a browser or the glTF validator) in a child process for the
// command-line tests, capturing its exit code, standard output and standard
// error.
//
// Every run has a time bound, enforced here: a `kin` that has not ended by
// then is killed with everything it started, and the run says so. Each
// `kin` runs in a process group of its own, so that a test can send it a
// signal in the middle of its work and can tell whether any process it
// started outlived it.
#ifndef KIN_TESTS_SUPPORT_RUN_KIN_H_
#define KIN_TESTS_SUPPORT_RUN_KIN_H_

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

// `StartKin` and `RunKin` run KIN_EXE_PATH, which the test target defines.
namespace run_kin {

struct KinRun {
  int exitCode = -1;           // -1 when the child did not exit normally
  int signal = 0;              // the signal that ended it, if one did
  bool timedOut = false;       // killed at the time bound
  bool processesLeft = false;  // a process it started outlived it
  std::string out;
  std::string err;
};

// Where a run's standard input comes from and its standard output goes,
// for the tests of "-" and "-o -".
struct Streams {
  // Standard input: this file (a test's own); empty: /dev/null.
  std::string input;
  // Standard output: a pipe whose reading end is closed before the run
  // starts, so that every write to it fails (EPIPE, or SIGPIPE when not
  // ignored), instead of the capture file; `out` is then empty.
  bool outputToClosedPipe = false;
};

// A `kin` started in the background, in its own process group.
struct KinProcess {
  pid_t pid = -1;
  std::string outPath;
  std::string errPath;
};

// The bound of a run that names none: far above any run's real time, even
// under the sanitizers.
inline constexpr std::chrono::seconds kDefaultTimeBound{180};

// Starts `program` with `args` in `workingDirectory`, with stdin from
// /dev/null and stdout/stderr into files inside `scratch` (a test's own
// directory). With `fileSizeLimit` > 0 the child may not write files larger
// than that many bytes (writes past it fail; SIGXFSZ is ignored). `pid` is
// -1 when no process could be started.
inline KinProcess StartProgram(const std::string& program,
                               const std::vector<std::string>& args,
                               const std::string& scratch,
                               const std::string& workingDirectory = ".",
                               long fileSizeLimit = 0,
                               const Streams& streams = {}) {
  KinProcess process;
  process.outPath = scratch + "/.kin-stdout";
  process.errPath = scratch + "/.kin-stderr";
  int closedPipe[2] = {-1, -1};
  if (streams.outputToClosedPipe) {
    if (pipe2(closedPipe, O_CLOEXEC) != 0) return process;
    close(closedPipe[0]);  // nobody will ever read it
  }
  const pid_t child = fork();
  if (child != 0 && closedPipe[1] >= 0) close(closedPipe[1]);
  if (child < 0) return process;
  if (child == 0) {
    setpgid(0, 0);
    const int in = open(
        streams.input.empty() ? "/dev/null" : streams.input.c_str(), O_RDONLY);
    const int out =
        closedPipe[1] >= 0
            ? closedPipe[1]
            : open(process.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err =
        open(process.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
        dup2(err, 2) < 0 || chdir(workingDirectory.c_str()) != 0) {
      _exit(127);
    }
    if (fileSizeLimit > 0) {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(fileSizeLimit),
                         static_cast<rlim_t>(fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv;
    std::string name = program;
    argv.push_back(name.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(name.c_str(), argv.data());
    _exit(127);
  }
  setpgid(child, child);  // as the child does, whichever runs first
  process.pid = child;
  return process;
}

// Starts `kin`, as `StartProgram` does.
inline KinProcess StartKin(const std::vector<std::string>& args,
                           const std::string& scratch,
                           const std::string& workingDirectory = ".",
                           long fileSizeLimit = 0,
                           const Streams& streams = {}) {
  return StartProgram(KIN_EXE_PATH, args, scratch, workingDirectory,
                      fileSizeLimit, streams);
}

// Waits until `process` ends, or kills its whole group once `bound` has
// passed; then collects what it wrote and removes the capture files.
inline KinRun FinishKin(const KinProcess& process,
                        std::chrono::milliseconds bound = kDefaultTimeBound) {
  KinRun run;
  if (process.pid < 0) return run;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  int status = 0;
  for (;;) {
    const pid_t got = waitpid(process.pid, &status, WNOHANG);
    if (got == process.pid) break;
    if (got < 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() > deadline) {
      run.timedOut = true;
      kill(-process.pid, SIGKILL);
      while (waitpid(process.pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  // Anything still in its group outlived it (give the system a moment to
  // reap what died with it).
  const auto settle =
      std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (kill(-process.pid, 0) == 0 &&
         std::chrono::steady_clock::now() < settle) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (kill(-process.pid, 0) == 0) {
    run.processesLeft = true;
    kill(-process.pid, SIGKILL);
  }
  run.out = test_files::ReadAll(process.outPath);
  run.err = test_files::ReadAll(process.errPath);
  unlink(process.outPath.c_str());
  unlink(process.errPath.c_str());
  return run;
}

// Runs `program` to its end, as `StartProgram` and `FinishKin` do.
inline KinRun RunProgram(const std::string& program,
                         const std::vector<std::string>& args,
                         const std::string& scratch,
                         const std::string& workingDirectory = ".",
                         std::chrono::milliseconds bound = kDefaultTimeBound) {
  return FinishKin(StartProgram(program, args, scratch, workingDirectory, 0),
                   bound);
}

// Runs `kin` to its end, as `StartKin` and `FinishKin` do.
inline KinRun RunKin(const std::vector<std::string>& args,
                     const std::string& scratch,
                     const std::string& workingDirectory = ".",
                     long fileSizeLimit = 0,
                     std::chrono::milliseconds bound = kDefaultTimeBound) {
  return FinishKin(StartKin(args, scratch, workingDirectory, fileSizeLimit),
                   bound);
}

// Runs `kin` to its end with `streams`, as `RunKin` does.
inline KinRun RunKinWith(const std::vector<std::string>& args,
                         const Streams& streams, const std::string& scratch,
                         const std::string& workingDirectory = ".",
                         long fileSizeLimit = 0) {
  return FinishKin(
      StartKin(args, scratch, workingDirectory, fileSizeLimit, streams));
}

// `err` without the notes a sanitizer's run-time writes on its own (lines
// that start "==<pid>==", such as LeakSanitizer's "Unable to get registers
// from thread ..." when the machine is busy): what kin itself wrote, for
// tests that count or check kin's lines. A sanitizer's error report is
// left in: its first line names the sanitizer, and tests look for that.
inline std::string KinOwnLines(const std::string& err) {
  std::string kept;
  size_t at = 0;
  while (at < err.size()) {
    size_t end = err.find('\n', at);
    end = end == std::string::npos ? err.size() : end + 1;
    const std::string line = err.substr(at, end - at);
    at = end;
    size_t digits = 2;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9')
      ++digits;
    const bool runtimeNote = line.rfind("==", 0) == 0 && digits > 2 &&
                             line.compare(digits, 2, "==") == 0 &&
                             line.find("Sanitizer") == std::string::npos &&
                             line.find("ERROR") == std::string::npos;
    if (!runtimeNote) kept += line;
  }
  return kept;
}

}  // namespace run_kin

#endif  // KIN_TESTS_SUPPORT_RUN_KIN_H_
