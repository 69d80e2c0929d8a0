// Memory one FBX import adds, kin against Assimp (`kin-import-bench
// --peak-rss`).
//
// Every measurement runs in a child process of its own, this program run
// afresh (`--measure-one READER FILE`), which reads one file with one
// reader, once. The child resets its peak resident set
// (/proc/self/clear_refs), notes its resident set, reads the file and
// notes the peak again: the difference is what the import added at its
// height, the pages its code touched first included. Assimp's importer
// object is made before the first note, as the timing makes it once. The
// child also counts the most heap memory held at once through operator new
// (allocation_peak.h). Each cell is the median of `runs` children. Linux
// only.
#ifndef KIN_BENCH_IMPORT_MEMORY_H_
#define KIN_BENCH_IMPORT_MEMORY_H_

#include <cstdint>
#include <vector>

#include "bench/import_inputs.h"

namespace kin_bench {

// Prints a table of peak resident memory and peak heap (KiB) added by kin's
// and by Assimp's import of each input, and for context by Assimp's import
// followed by kin's copy of its scene (`ReadWithAssimpImporter`), to
// stdout; a file a reader refuses shows "refused". Returns 0, or 1 after
// printing what failed (a child that crashed or could not report, or kin
// refusing a file).
int RunImportMemory(const std::vector<ImportInput>& inputs, int runs);

// Prints a table of the peak resident memory and peak heap (KiB) that kin's
// import of each hostile input takes, read or refused, with the reader's
// message for a refusal, against `goalMiB`; to stdout. Returns 0, or 1
// after printing what failed (a child that crashed or could not report, or
// a peak past the goal).
int RunHostileMemory(const std::vector<ImportInput>& inputs, int runs,
                     int64_t goalMiB);

// The option that makes the program a measuring child.
inline constexpr char kMeasureOne[] = "--measure-one";

// The child's side: measures one import of the file at `path` by `reader`
// and prints "<status> <rss KiB> <heap bytes>" to stdout, status 0 read, 1
// refused, 2 not measurable, then for a refusal the reader's message on a
// line of its own. `reader` is "kin", "assimp" or "assimp+copy".
// Returns 0, or 2 for an unknown reader.
int MeasureOneImport(const char* reader, const char* path);

}  // namespace kin_bench

#endif  // KIN_BENCH_IMPORT_MEMORY_H_
