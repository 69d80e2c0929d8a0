/*
 * Gives reads at an offset over a memory buffer or an open file; each failure leaves a message in
 * `error_` and returns false. `FileSource` keeps one window of up to `kWindowSize` bytes and
 * serves a read from it when the read lies wholly inside. Otherwise it refills the window from the
 * read's offset, so small forward reads touch the file once per window.
 */
#include "reader/byte_source.h"

#include <cstring>

namespace kin::reader {
namespace {

bool InRange(uint64_t offset, size_t length, uint64_t size) {
  // Checking offset first and then comparing length with size - offset means offset + length is
  // never computed and cannot wrap.
  return offset <= size && length <= size - offset;
}

}  // namespace

bool MemorySource::Read(uint64_t offset, void* out, size_t length) {
  if (!InRange(offset, length, size_)) {
    error_ = "read of " + std::to_string(length) + " bytes at offset " +
             std::to_string(offset) + " is outside the " +
             std::to_string(size_) + " bytes of the buffer";
    return false;
  }
  // Zero-length reads skip memcpy, so `out` need not point anywhere.
  if (length > 0) std::memcpy(out, data_ + offset, length);
  return true;
}

Result<std::unique_ptr<FileSource>> FileSource::Open(const std::string& path) {
  Result<OpenedFile> opened = OpenRegularFile(path);
  if (!opened) return std::move(opened).error();
  return Adopt(opened.value(), path);
}

std::unique_ptr<FileSource> FileSource::Adopt(OpenedFile file,
                                              const std::string& label) {
  // If construction throws, the file is closed here before the exception goes on, since no
  // `FileSource` exists yet to close it.
  try {
    return std::unique_ptr<FileSource>(new FileSource(file, label));
  } catch (...) {
    CloseFile(file);
    throw;
  }
}

FileSource::FileSource(OpenedFile file, std::string path)
    : file_(file), size_(file.size), path_(std::move(path)) {}

FileSource::~FileSource() { CloseFile(file_); }

bool FileSource::ReadAt(uint64_t offset, void* out, size_t length) {
  const Status read = ReadFileAt(file_.fd, offset, out, length);
  if (!read) {
    error_ = path_ + ": read of " + std::to_string(length) +
             " bytes at offset " + std::to_string(offset) +
             " failed: " + read.error().message;
    return false;
  }
  return true;
}

bool FileSource::Read(uint64_t offset, void* out, size_t length) {
  if (!InRange(offset, length, size_)) {
    error_ = path_ + ": read of " + std::to_string(length) +
             " bytes at offset " + std::to_string(offset) +
             " is past the end of the file";
    return false;
  }
  if (length == 0) return true;
  // Subtracting instead of adding stays in range; an empty window never matches, because length is
  // above 0 here.
  if (offset >= windowOffset_ && offset - windowOffset_ <= windowLength_ &&
      length <= windowLength_ - (offset - windowOffset_)) {
    std::memcpy(out, window_.data() + (offset - windowOffset_), length);
    return true;
  }
  // A read larger than the window goes straight to the file and leaves the window as it was.
  if (length > kWindowSize) return ReadAt(offset, out, length);
  window_.resize(kWindowSize);
  const uint64_t left = size_ - offset;
  // Near the end, the window holds only what remains: with 100 bytes left and a larger window,
  // fill is 100.
  const size_t fill =
      left < kWindowSize ? static_cast<size_t>(left) : kWindowSize;
  // Zeroed first, so a failed refill leaves no window that would serve stale bytes at the old
  // offset.
  windowLength_ = 0;
  if (!ReadAt(offset, window_.data(), fill)) return false;
  windowOffset_ = offset;
  windowLength_ = fill;
  // `length` is at most `fill`: the range check kept it within what is left, and the branch above
  // kept it within `kWindowSize`.
  std::memcpy(out, window_.data(), length);
  return true;
}

}  // namespace kin::reader
