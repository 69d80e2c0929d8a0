// FBX import speed, kin's own reader against Assimp, file by file.
//
//   kin-import-bench [SAMPLES_DIR] [--benchmark_... flags]
//   kin-import-bench [SAMPLES_DIR] --peak-rss
//   kin-import-bench --write-synthetic DIR
//
// Reads every .fbx file under SAMPLES_DIR (by default the samples folder
// the build was configured with, KIN_SAMPLES_DIR) where it lies, plus two
// synthetic files of some megabytes written into $TMPDIR and removed at
// the end (synthetic_fbx.h): the same skeleton as FBX 7.4 binary, arrays
// deflated, and as ASCII.
//
// Each file is one benchmark. Every iteration imports the file with both
// readers (fbx_readers.h), one after the other, in alternating order; the
// benchmark's time is kin's. Counters:
//   kin_ms, assimp_ms  mean wall time of one import with each
//   ratio              kin time / Assimp time (the goal is <= 1)
//   bytes              size of the file
// A file Assimp refuses (FBX 6.1 and older) is timed with kin alone, and
// its label says so.
//
// Before the runs, a table on stderr shows what each reader found in each
// file (nodes, animations, channels), so both are seen to read the same
// scene. `--peak-rss` measures memory instead (import_memory.h), and then
// what kin's import of each hostile file (synthetic_fbx.h) takes at its
// height, against the goal that any FBX file under 1 MB takes less than
// 256 MiB; `--write-synthetic DIR` only writes the synthetic and hostile
// files into DIR (to profile a reader on them) and keeps them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_files.h"
#include "bench/fbx_readers.h"
#include "bench/import_inputs.h"
#include "bench/import_memory.h"

namespace kin_bench {
namespace {

using Clock = std::chrono::steady_clock;

// What an import of any FBX file under 1 MB may take at its height.
constexpr int64_t kHostileGoalMiB = 256;

double Seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

struct ImportCase {
  ImportInput input;
  std::string assimpRefusal;  // empty when Assimp reads the file
};

void BM_Import(benchmark::State& state, const ImportCase* importCase,
               AssimpFbxReader* assimp) {
  const std::string& path = importCase->input.path;
  const bool compare = importCase->assimpRefusal.empty();
  double kinSeconds = 0;
  double assimpSeconds = 0;
  int64_t iteration = 0;
  std::string error;
  for (auto _ : state) {
    const bool assimpFirst = compare && iteration++ % 2 == 1;
    double assimpTime = 0;
    const auto timeAssimp = [&] {
      const Clock::time_point start = Clock::now();
      error = assimp->Read(path);
      assimpTime = Seconds(Clock::now() - start);
    };
    if (assimpFirst) timeAssimp();
    if (!error.empty()) {
      state.SkipWithError(("Assimp: " + error).c_str());
      break;
    }
    const Clock::time_point start = Clock::now();
    error = ReadWithKin(path);
    const double kinTime = Seconds(Clock::now() - start);
    if (!error.empty()) {
      state.SkipWithError(("kin: " + error).c_str());
      break;
    }
    if (compare && !assimpFirst) timeAssimp();
    if (!error.empty()) {
      state.SkipWithError(("Assimp: " + error).c_str());
      break;
    }
    state.SetIterationTime(kinTime);
    kinSeconds += kinTime;
    assimpSeconds += assimpTime;
  }
  if (kinSeconds <= 0) return;
  const double runs = static_cast<double>(state.iterations());
  state.counters["bytes"] = static_cast<double>(importCase->input.bytes);
  state.counters["kin_ms"] = 1e3 * kinSeconds / runs;
  if (compare && assimpSeconds > 0) {
    state.counters["assimp_ms"] = 1e3 * assimpSeconds / runs;
    state.counters["ratio"] = kinSeconds / assimpSeconds;
  } else {
    state.SetLabel("Assimp refuses the file: " + importCase->assimpRefusal);
  }
}

std::string Found(const std::string& error, const SceneSummary& summary) {
  if (!error.empty()) return "refused: " + error;
  return std::to_string(summary.nodes) + " nodes, " +
         std::to_string(summary.animations) + " animations, " +
         std::to_string(summary.channels) + " channels";
}

// Reads every input once with each reader, prints what they found to
// `out`, and returns the cases; false when kin refuses a file.
bool Survey(const std::vector<ImportInput>& inputs, AssimpFbxReader* assimp,
            std::FILE* out, std::vector<ImportCase>* cases) {
  bool allRead = true;
  std::fprintf(out, "%-46s %9s  %-44s %s\n", "file", "bytes", "kin found",
               "Assimp found");
  for (const ImportInput& input : inputs) {
    SceneSummary kinSummary, assimpSummary;
    const std::string kinError = ReadWithKin(input.path, &kinSummary);
    const std::string assimpError = assimp->Read(input.path, &assimpSummary);
    std::fprintf(out, "%-46s %9lld  %-44s %s\n", input.label.c_str(),
                 static_cast<long long>(input.bytes),
                 Found(kinError, kinSummary).c_str(),
                 Found(assimpError, assimpSummary).c_str());
    if (!kinError.empty()) allRead = false;
    cases->push_back({input, assimpError});
  }
  std::fprintf(out, "\n");
  return allRead;
}

int Run(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], kMeasureOne) == 0) {
    return MeasureOneImport(argv[2], argv[3]);
  }
  benchmark::Initialize(&argc, argv);
  std::string folder = KIN_SAMPLES_DIR;
  bool peakRss = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--write-synthetic") == 0 && i + 1 < argc) {
      std::vector<ImportInput> written = SyntheticFbxFiles(argv[i + 1]);
      for (ImportInput& input : HostileFbxFiles(argv[i + 1])) {
        written.push_back(std::move(input));
      }
      for (const ImportInput& input : written) {
        std::printf("%s (%lld bytes)\n", input.path.c_str(),
                    static_cast<long long>(input.bytes));
      }
      return 0;
    }
    if (std::strcmp(argv[i], "--peak-rss") == 0) {
      peakRss = true;
    } else if (argv[i][0] != '-') {
      folder = argv[i];
    } else {
      std::fprintf(stderr,
                   "kin-import-bench: unknown option %s\n"
                   "usage: kin-import-bench [SAMPLES_DIR] [--peak-rss] "
                   "[--benchmark_... options]\n"
                   "       kin-import-bench --write-synthetic DIR\n",
                   argv[i]);
      return 2;
    }
  }

  TempDir dir;
  std::vector<ImportInput> inputs = SampleFbxFiles(folder);
  for (ImportInput& input : SyntheticFbxFiles(dir.path())) {
    inputs.push_back(std::move(input));
  }
  if (peakRss) {
    const int read = RunImportMemory(inputs, 3);
    const int hostile =
        RunHostileMemory(HostileFbxFiles(dir.path()), 3, kHostileGoalMiB);
    return read != 0 ? read : hostile;
  }

  AssimpFbxReader assimp;
  std::vector<ImportCase> cases;
  if (!Survey(inputs, &assimp, stderr, &cases)) {
    std::fprintf(stderr, "kin-import-bench: kin refuses a file (above)\n");
    return 1;
  }
  for (const ImportCase& importCase : cases) {
    benchmark::RegisterBenchmark(("import/" + importCase.input.label).c_str(),
                                 BM_Import, &importCase, &assimp)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace
}  // namespace kin_bench

int main(int argc, char** argv) {
  try {
    return kin_bench::Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kin-import-bench: %s\n", error.what());
    return 1;
  }
}
