#include "bench/import_memory.h"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "bench/allocation_peak.h"
#include "bench/fbx_readers.h"

namespace kin_bench {
namespace {

enum class Reader { kKin, kAssimp, kAssimpCopy };

struct ReaderName {
  Reader reader;
  const char* name;
};
constexpr ReaderName kReaderNames[] = {{Reader::kKin, "kin"},
                                       {Reader::kAssimp, "assimp"},
                                       {Reader::kAssimpCopy, "assimp+copy"}};

const char* NameOf(Reader reader) {
  for (const ReaderName& entry : kReaderNames) {
    if (entry.reader == reader) return entry.name;
  }
  return "";
}

// What a child sends back through its pipe.
struct Measurement {
  int32_t status = 0;  // 0 read, 1 refused, 2 could not measure
  int64_t rssKiB = 0;  // peak resident set added
  int64_t heapBytes = 0;
  std::string refusal;  // the reader's message, when refused
};

// A "Name:   123 kB" line of /proc/self/status, in KiB; -1 when missing.
int64_t StatusKiB(const char* name) {
  std::FILE* file = std::fopen("/proc/self/status", "r");
  if (file == nullptr) return -1;
  char line[256];
  int64_t value = -1;
  const size_t length = std::strlen(name);
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (std::strncmp(line, name, length) == 0 && line[length] == ':') {
      long long number = -1;
      if (std::sscanf(line + length + 1, "%lld", &number) == 1) value = number;
      break;
    }
  }
  std::fclose(file);
  return value;
}

// Sets the peak resident set back to the current one (Linux 4.0 on).
bool ResetPeakRss() {
  std::FILE* file = std::fopen("/proc/self/clear_refs", "w");
  if (file == nullptr) return false;
  const bool written = std::fputs("5", file) >= 0;
  return std::fclose(file) == 0 && written;
}

// Measures one import in this process, which must be fresh.
Measurement Measure(Reader reader, const std::string& path) {
  Measurement result;
  AssimpFbxReader* assimp = nullptr;
  if (reader == Reader::kAssimp) assimp = new AssimpFbxReader();
  if (!ResetPeakRss()) {
    result.status = 2;
    return result;
  }
  const int64_t before = StatusKiB("VmHWM");
  StartCountingAllocations();
  std::string error;
  switch (reader) {
    case Reader::kKin:
      error = ReadWithKin(path);
      break;
    case Reader::kAssimp:
      error = assimp->Read(path);
      break;
    case Reader::kAssimpCopy:
      error = ReadWithAssimpImporter(path);
      break;
  }
  result.heapBytes = static_cast<int64_t>(StopCountingAllocations());
  const int64_t after = StatusKiB("VmHWM");
  if (before < 0 || after < 0) result.status = 2;
  if (!error.empty()) {
    result.status = 1;
    result.refusal = error;
  }
  result.rssKiB = after - before;
  return result;  // the child exits without freeing the importer
}

// One child's measurement; status 2 when the child failed. The child is
// this program run afresh (`--measure-one`), so it starts from a clean heap
// with nothing of this process's own work in it.
Measurement MeasureInChild(Reader reader, const std::string& path) {
  Measurement failed;
  failed.status = 2;
  int fds[2];
  if (pipe(fds) != 0) return failed;
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return failed;
  }
  if (pid == 0) {
    close(fds[0]);
    if (dup2(fds[1], STDOUT_FILENO) < 0) _exit(127);
    close(fds[1]);
    const char* args[] = {"kin-import-bench", kMeasureOne, NameOf(reader),
                          path.c_str(), nullptr};
    execv("/proc/self/exe", const_cast<char* const*>(args));
    _exit(127);
  }
  close(fds[1]);
  std::string text;
  char buffer[256];
  for (;;) {
    const ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  Measurement measured;
  long long rss = 0, heap = 0;
  int state = 0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(text.c_str(), "%d %lld %lld", &state, &rss, &heap) != 3) {
    return failed;
  }
  measured.status = state;
  measured.rssKiB = rss;
  measured.heapBytes = heap;
  const size_t line = text.find('\n');
  if (state == 1 && line != std::string::npos) {
    measured.refusal = text.substr(line + 1);
    while (!measured.refusal.empty() && measured.refusal.back() == '\n') {
      measured.refusal.pop_back();
    }
  }
  return measured;
}

// The median of `runs` children: of those that read the file, or with
// `refusals` of those that refused it too (a child that could not measure
// ends it, as does one that refused without `refusals`).
Measurement MedianOf(Reader reader, const std::string& path, int runs,
                     bool refusals = false) {
  std::vector<int64_t> rss, heap;
  Measurement result;
  for (int run = 0; run < runs; ++run) {
    const Measurement one = MeasureInChild(reader, path);
    if (one.status == 2 || (one.status == 1 && !refusals)) return one;
    if (run == 0) result = one;
    rss.push_back(one.rssKiB);
    heap.push_back(one.heapBytes);
  }
  const auto median = [](std::vector<int64_t> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  result.rssKiB = median(rss);
  result.heapBytes = median(heap);
  return result;
}

std::string Ratio(int64_t kin, int64_t assimp) {
  if (assimp <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f",
                static_cast<double>(kin) / static_cast<double>(assimp));
  return text;
}

std::string KiB(const Measurement& measured, bool heap) {
  if (measured.status == 1) return "refused";
  return std::to_string(heap ? (measured.heapBytes + 1023) / 1024
                             : measured.rssKiB);
}

}  // namespace

int MeasureOneImport(const char* reader, const char* path) {
  for (const ReaderName& entry : kReaderNames) {
    if (std::strcmp(reader, entry.name) != 0) continue;
    const Measurement measured = Measure(entry.reader, path);
    std::printf("%d %lld %lld\n", measured.status,
                static_cast<long long>(measured.rssKiB),
                static_cast<long long>(measured.heapBytes));
    if (measured.status == 1) std::printf("%s\n", measured.refusal.c_str());
    return 0;
  }
  return 2;
}

int RunImportMemory(const std::vector<ImportInput>& inputs, int runs) {
  std::printf(
      "Memory one import adds, KiB, median of %d children each: peak "
      "resident set (rss) and most heap held at once (heap). kin: kin's "
      "reader; Assimp: Assimp's; +copy: Assimp's and kin's copy of its scene "
      "into the plain-data scene (kin's FBX import before its own reader).\n",
      runs);
  std::printf("%-43s %9s | %8s %8s %5s %8s | %8s %8s %5s %8s\n", "file",
              "bytes", "rss kin", "Assimp", "ratio", "+copy", "heap kin",
              "Assimp", "ratio", "+copy");
  int result = 0;
  for (const ImportInput& input : inputs) {
    const Measurement kin = MedianOf(Reader::kKin, input.path, runs);
    const Measurement assimp = MedianOf(Reader::kAssimp, input.path, runs);
    const Measurement copy = MedianOf(Reader::kAssimpCopy, input.path, runs);
    if (kin.status == 2 || assimp.status == 2 || copy.status == 2) {
      std::printf(
          "%-43s: a child failed or could not measure (is "
          "/proc/self/clear_refs writable?)\n",
          input.label.c_str());
      result = 1;
      continue;
    }
    if (kin.status == 1) {
      std::printf("%-43s: kin refuses the file\n", input.label.c_str());
      result = 1;
      continue;
    }
    const bool compared = assimp.status == 0;
    std::printf("%-43s %9lld | %8s %8s %5s %8s | %8s %8s %5s %8s\n",
                input.label.c_str(), static_cast<long long>(input.bytes),
                KiB(kin, false).c_str(), KiB(assimp, false).c_str(),
                compared ? Ratio(kin.rssKiB, assimp.rssKiB).c_str() : "-",
                KiB(copy, false).c_str(), KiB(kin, true).c_str(),
                KiB(assimp, true).c_str(),
                compared ? Ratio(kin.heapBytes, assimp.heapBytes).c_str() : "-",
                KiB(copy, true).c_str());
  }
  return result;
}

int RunHostileMemory(const std::vector<ImportInput>& inputs, int runs,
                     int64_t goalMiB) {
  std::printf(
      "\nMemory kin's import of each hostile file takes at its height, "
      "median of %d children each: peak resident set (rss) and most heap "
      "held at once (heap), MiB; the goal is under %lld MiB.\n",
      runs, static_cast<long long>(goalMiB));
  std::printf("%-43s %9s | %8s %8s | %s\n", "file", "bytes", "rss", "heap",
              "import");
  int result = 0;
  for (const ImportInput& input : inputs) {
    const Measurement kin = MedianOf(Reader::kKin, input.path, runs, true);
    if (kin.status == 2) {
      std::printf("%-43s: a child failed or could not measure\n",
                  input.label.c_str());
      result = 1;
      continue;
    }
    const double rssMiB = static_cast<double>(kin.rssKiB) / 1024;
    const double heapMiB = static_cast<double>(kin.heapBytes) / (1024 * 1024);
    const bool over = rssMiB >= static_cast<double>(goalMiB);
    std::printf("%-43s %9lld | %8.1f %8.1f | %s%s\n", input.label.c_str(),
                static_cast<long long>(input.bytes), rssMiB, heapMiB,
                kin.status == 0 ? "read" : ("refused: " + kin.refusal).c_str(),
                over ? "  (past the goal)" : "");
    if (over) result = 1;
  }
  return result;
}

}  // namespace kin_bench
