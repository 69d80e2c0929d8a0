/*
 * Guards a whole read of a KIN file. A summary pass counts the bones and frames, and their product
 * times the record size is checked against the caller's limit. Only then are the records read,
 * through a wrapper that reports progress when a callback is given.
 */
#include "tools/bounded_read.h"

#include <cstdio>
#include <memory>

#include "reader/byte_source.h"
#include "reader/reader.h"

namespace kin::tools {
namespace {

// A file's bytes that tell `onProgress` how far into the file the reads
// have gone, about once every `kStep` bytes and at the end.
class ProgressSource : public reader::ByteSource {
 public:
  ProgressSource(reader::ByteSource& source,
                 const progress::WorkProgress& onProgress)
      : source_(source), progress_(onProgress) {}
  uint64_t Size() const override { return source_.Size(); }
  bool Read(uint64_t offset, void* out, size_t length) override {
    const bool read = source_.Read(offset, out, length);
    // Only a read that reaches past the furthest byte so far can report, so reading earlier bytes
    // again stays silent.
    if (read && offset + length > reached_) {
      reached_ = offset + length;
      // next_ starts at 0, so the first read reports. After a first read of 16 bytes, the next
      // report waits for byte 16 plus 1 MiB. A read that reaches the last byte always reports.
      if (reached_ >= next_ || reached_ == Size()) {
        next_ = reached_ + kStep;
        progress_(static_cast<int64_t>(reached_), static_cast<int64_t>(Size()));
      }
    }
    return read;
  }
  std::string ErrorText() const override { return source_.ErrorText(); }

 private:
  static constexpr uint64_t kStep = 1 << 20;
  reader::ByteSource& source_;
  const progress::WorkProgress& progress_;
  uint64_t reached_ = 0;
  uint64_t next_ = 0;
};

}  // namespace

Result<reader::Animation> ReadSourceWithin(
    reader::ByteSource& source, const std::string& label,
    uint64_t maxRecordBytes, const std::string& holder,
    const progress::WorkProgress& onProgress) {
  const Result<reader::Summary> summary =
      reader::SummarizeSource(source, label);
  if (!summary) return summary.error();
  const uint64_t bones = static_cast<uint64_t>(summary.value().boneCount);
  const uint64_t frames =
      static_cast<uint64_t>(summary.value().frameChunkCount);
  // Dividing the limit, instead of multiplying the counts, keeps this test free of overflow. With
  // a 64 MiB limit and 1000 bones, the frames may reach 64 MiB / sizeof(Record) / 1000, rounded
  // down. With no bones there are no records, so nothing is refused.
  if (bones != 0 && frames > maxRecordBytes / sizeof(reader::Record) / bones) {
    // In floating point: the counts of a damaged file may be any size.
    const double mebibytes = static_cast<double>(frames) *
                             static_cast<double>(bones) *
                             sizeof(reader::Record) / (1 << 20);
    char size[32];
    std::snprintf(size, sizeof size, "%.0f", mebibytes);
    // The limit is shown in whole MiB, rounded down by the shift.
    return InvalidInput(label + ": " + std::to_string(frames) + " frames of " +
                        std::to_string(bones) + " bones hold " + size +
                        " MiB of records, more than the " +
                        std::to_string(maxRecordBytes >> 20) + " MiB " +
                        holder + " holds in memory: export a shorter --range");
  }
  if (!onProgress) return reader::ReadSource(source, label);
  // Through a source that tells how far the reads are.
  ProgressSource counted(source, onProgress);
  return reader::ReadSource(counted, label);
}

Result<reader::Animation> ReadFileWithin(
    const std::string& path, uint64_t maxRecordBytes, const std::string& holder,
    const progress::WorkProgress& onProgress) {
  Result<std::unique_ptr<reader::FileSource>> file =
      reader::FileSource::Open(path);
  if (!file) return std::move(file).error();
  return ReadSourceWithin(*file.value(), path, maxRecordBytes, holder,
                          onProgress);
}

}  // namespace kin::tools
