#include "tools/bounded_read.h"

#include <cstdio>

#include "reader/reader.h"

namespace kin::tools {

Result<reader::Animation> ReadFileWithin(const std::string& path,
                                         uint64_t maxRecordBytes,
                                         const std::string& holder) {
  const Result<reader::Summary> summary = reader::SummarizeFile(path);
  if (!summary) return summary.error();
  const uint64_t bones = static_cast<uint64_t>(summary.value().boneCount);
  const uint64_t frames =
      static_cast<uint64_t>(summary.value().frameChunkCount);
  if (bones != 0 && frames > maxRecordBytes / sizeof(reader::Record) / bones) {
    // In floating point: the counts of a damaged file may be any size.
    const double mebibytes = static_cast<double>(frames) *
                             static_cast<double>(bones) *
                             sizeof(reader::Record) / (1 << 20);
    char size[32];
    std::snprintf(size, sizeof size, "%.0f", mebibytes);
    return InvalidInput(path + ": " + std::to_string(frames) + " frames of " +
                        std::to_string(bones) + " bones hold " + size +
                        " MiB of records, more than the " +
                        std::to_string(maxRecordBytes >> 20) + " MiB " +
                        holder + " holds in memory: export a shorter --range");
  }
  return reader::ReadFile(path);
}

}  // namespace kin::tools
