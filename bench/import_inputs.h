// The files the import benchmark reads: every FBX file of a samples folder
// (read where it lies, never copied) and the synthetic files it writes
// itself (synthetic_fbx.h) into a temporary directory, and the hostile
// files the memory benchmark reads besides.
#ifndef KIN_BENCH_IMPORT_INPUTS_H_
#define KIN_BENCH_IMPORT_INPUTS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kin_bench {

struct ImportInput {
  std::string label;  // the path below the samples folder, or "synthetic/..."
  std::string path;
  int64_t bytes = 0;
};

// Every file under `folder` (at any depth) whose name ends in ".fbx", any
// case, sorted by label. Throws std::runtime_error naming the folder when
// it cannot be listed or holds no FBX file.
std::vector<ImportInput> SampleFbxFiles(const std::string& folder);

// Writes the hostile files (synthetic_fbx.h) into the existing `folder`
// and returns them. Throws what `WriteHostileFbx` throws.
std::vector<ImportInput> HostileFbxFiles(const std::string& folder);

// Writes the synthetic skeleton (60 bones, 2,000 keyed frames) as a binary
// and as an ASCII file into the existing `folder` and returns them. Throws
// what `WriteSyntheticFbx` throws.
std::vector<ImportInput> SyntheticFbxFiles(const std::string& folder);

}  // namespace kin_bench

#endif  // KIN_BENCH_IMPORT_INPUTS_H_
