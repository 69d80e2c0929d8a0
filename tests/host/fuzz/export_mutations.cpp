// Runs mutated copies of the sample animation files through the whole
// `kin export`, in batches, from a fixed seed, and checks that every input
// ends as it must whatever the importer makes of it:
// - each run ends with exit code 0, 2 or 3 within its time bound, leaving
//   no process behind and no sanitizer report;
// - each input has either a valid output or one error line naming it;
// - nothing else is left: no temporary file, no output of a failed input;
// - the summary counts what was exported.
// A batch that breaks a rule is kept under WORK/findings/ with what broke.
//
// Usage: kin_export_mutations SAMPLES_DIR WORK_DIR [INPUTS [SEED]]
// (INPUTS defaults to 1200, SEED to 1). The `kin` run is the one of the
// build tree this program belongs to (KIN_EXE_PATH).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "reader/reader.h"
#include "tests/support/run_kin.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBatchSize = 6;
constexpr int kTimeoutSeconds = 10;

// One edit of the kind that trips a parser: a byte changed, a digit made
// something else, a token put where it does not belong, bytes removed,
// repeated or cut off.
void Mutate(std::string& bytes, std::mt19937_64& random) {
  if (bytes.empty()) {
    bytes = "{";
    return;
  }
  const auto at = [&](size_t size) {
    return static_cast<size_t>(random() % std::max<size_t>(size, 1));
  };
  static const char* const kTokens[] = {
      "{",   "}",    "[",          "]",   "<",    ">",  "\"",        ",",
      "-",   "\n",   "1e308",      "NaN", "-1",   "0",  "999999999", "</p",
      "<p>", "}}}}", "JOINT J\n{", "\0",  "\xff", "inf"};
  // Mostly edits of numbers, which keep the file readable to its parser
  // and reach further into the importer.
  const int kind = static_cast<int>(random() % 20);
  if (kind < 2) {
    bytes[at(bytes.size())] = static_cast<char>(random());
  } else if (kind < 8) {
    const size_t digit = bytes.find_first_of("0123456789", at(bytes.size()));
    if (digit != std::string::npos) {
      bytes[digit] =
          "0123456789012345678901234567890123456789!.-e "[random() % 45];
    }
  } else if (kind < 10) {
    const char* token = kTokens[random() % (sizeof kTokens / sizeof *kTokens)];
    bytes.insert(at(bytes.size() + 1), token,
                 std::max<size_t>(1, std::strlen(token)));
  } else if (kind < 12) {
    bytes.erase(at(bytes.size()), 1 + random() % 64);
  } else if (kind < 14) {
    const std::string piece =
        bytes.substr(at(bytes.size()), 1 + random() % 4096);
    bytes.insert(at(bytes.size() + 1), piece);
  } else if (kind < 15) {
    bytes.resize(at(bytes.size()));
  } else {
    // A number made much larger or negative: counts, sizes, indices.
    const size_t digit = bytes.find_first_of("0123456789", at(bytes.size()));
    if (digit != std::string::npos) {
      bytes.insert(digit, random() % 2 ? "99999" : "-");
    }
  }
}

std::vector<std::string> SampleFiles(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string extension = entry.path().extension().string();
    if (entry.is_regular_file() &&
        (extension == ".bvh" || extension == ".gltf" || extension == ".glb" ||
         extension == ".dae" || extension == ".fbx" || extension == ".iqm")) {
      files.push_back(entry.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// What is wrong with one finished batch; empty when nothing is. Adds the
// inputs exported to `exportedTotal`.
std::string Check(const run_kin::KinRun& run, const std::string& in,
                  const std::string& out,
                  const std::vector<std::string>& inputs, int* exportedTotal) {
  std::ostringstream broken;
  if (run.timedOut) broken << "still running at its time bound\n";
  if (run.processesLeft) broken << "a process outlived kin\n";
  if (run.exitCode != 0 && run.exitCode != 2 && run.exitCode != 3) {
    broken << "exit code " << run.exitCode << " (signal " << run.signal
           << ")\n";
  }
  if (Contains(run.err, "Sanitizer") || Contains(run.err, "runtime error")) {
    broken << "a sanitizer report\n";
  }
  size_t exported = 0;
  for (const std::string& input : inputs) {
    const std::string stem = fs::path(input).stem().string();
    const std::string output = out + "/" + stem + ".kin";
    bool hasError = false;
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("kin: " + input + ": ", 0) == 0 &&
          line.rfind("kin: " + input + ": warning: ", 0) != 0) {
        hasError = true;
      }
    }
    if (fs::exists(output)) {
      ++exported;
      const kin::Result<kin::reader::Animation> read =
          kin::reader::ReadFile(output);
      if (!read) broken << output << ": " << read.error().message << "\n";
      if (hasError) broken << input << ": an output and an error line\n";
    } else if (!hasError) {
      broken << input << ": neither an output nor an error line\n";
    }
  }
  for (const std::string& folder : {in, out}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.front() == '.' || Contains(name, ".tmp")) {
        broken << "left behind: " << entry.path().string() << "\n";
      }
    }
  }
  *exportedTotal += static_cast<int>(exported);
  const std::string summary = "kin export: " + std::to_string(exported) +
                              " of " + std::to_string(inputs.size()) +
                              " files exported";
  if (!Contains(run.out, summary)) {
    broken << "no summary '" << summary << "'\n";
  }
  return broken.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SAMPLES_DIR WORK_DIR [INPUTS [SEED]]\n",
                 argv[0]);
    return 2;
  }
  // Absolute: each `kin` runs in its batch's own directory.
  const std::string samples = fs::absolute(argv[1]).string();
  const std::string work = fs::absolute(argv[2]).string();
  const int total = argc > 3 ? std::atoi(argv[3]) : 1200;
  const uint64_t seed = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1;
  const std::vector<std::string> files = SampleFiles(samples);
  if (files.empty()) {
    std::fprintf(stderr, "no sample files in %s\n", samples.c_str());
    return 2;
  }
  fs::create_directories(work);
  std::mt19937_64 random(seed);
  std::map<int, int> exitCodes;
  // How the failed inputs' processes ended, by the words of their lines.
  const char* const kEndings[] = {"crashed (", "needed more than",
                                  "took longer than", "without a result"};
  int endings[4] = {0, 0, 0, 0};
  int made = 0;
  int exported = 0;
  int findings = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int batch = 0; made < total; ++batch) {
    const std::string dir = work + "/batch-" + std::to_string(batch);
    const std::string in = dir + "/in";
    const std::string out = dir + "/out";
    fs::remove_all(dir);
    fs::create_directories(in);
    fs::create_directories(out);
    std::vector<std::string> inputs;
    for (int i = 0; i < kBatchSize && made < total; ++i, ++made) {
      const fs::path sample = files[random() % files.size()];
      std::string bytes = test_files::ReadAll(sample.string());
      const int edits = 1 + static_cast<int>(random() % 3);
      for (int e = 0; e < edits; ++e) Mutate(bytes, random);
      char prefix[16];
      std::snprintf(prefix, sizeof prefix, "m%04d-", made);
      const std::string input = in + "/" + prefix + sample.filename().string();
      test_files::WriteAll(input, bytes);
      inputs.push_back(input);
      // External buffers beside a glTF file, unchanged.
      for (const auto& entry : fs::directory_iterator(sample.parent_path())) {
        if (entry.path().extension() == ".bin") {
          fs::copy_file(entry.path(),
                        in + "/" + entry.path().filename().string(),
                        fs::copy_options::skip_existing);
        }
      }
    }
    std::vector<std::string> args = {"export",
                                     "-j",
                                     "2",
                                     "--timeout",
                                     std::to_string(kTimeoutSeconds),
                                     "--max-memory",
                                     "1G",
                                     "-o",
                                     out};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const std::chrono::seconds bound(kTimeoutSeconds * kBatchSize + 60);
    const run_kin::KinRun run = run_kin::RunKin(args, dir, dir, 0, bound);
    ++exitCodes[run.exitCode];
    // Each failure once: not again in the list after the summary.
    std::istringstream errLines(run.err);
    for (std::string line; std::getline(errLines, line);) {
      if (line.rfind("kin: failed: ", 0) == 0) continue;
      for (int i = 0; i < 4; ++i) {
        if (Contains(line, kEndings[i])) ++endings[i];
      }
    }
    const std::string broken = Check(run, in, out, inputs, &exported);
    if (broken.empty()) {
      fs::remove_all(dir);
      continue;
    }
    ++findings;
    const std::string kept = work + "/findings/batch-" + std::to_string(batch);
    fs::create_directories(work + "/findings");
    fs::remove_all(kept);
    fs::rename(dir, kept);
    test_files::WriteAll(kept + "/broken.txt", broken);
    test_files::WriteAll(kept + "/stdout.txt", run.out);
    test_files::WriteAll(kept + "/stderr.txt", run.err);
    std::fprintf(stderr, "batch %d broke a rule (kept in %s):\n%s", batch,
                 kept.c_str(), broken.c_str());
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  std::printf(
      "%d mutated inputs from seed %llu in %.1f s, %d exported; exit codes "
      "of the batches:",
      made, static_cast<unsigned long long>(seed), seconds, exported);
  for (const auto& [code, count] : exitCodes) {
    std::printf(" %d x%d", code, count);
  }
  std::printf(
      "; %d crashed, %d over memory, %d over time, %d without a result; %d "
      "batches broke a rule\n",
      endings[0], endings[1], endings[2], endings[3], findings);
  return findings == 0 ? 0 : 1;
}
