/*
 * Reads lines through `LineReader`. `Next` scans the buffered bytes for the next line end, and
 * when none is there it calls `Fill`. `Fill` slides the unread tail to the buffer's front, doubles
 * the buffer when little room is left, and reads on with pread at an explicit offset, so the
 * descriptor's own file position is never used or moved. `fileOffset_` plus `at_` gives every
 * line's place in the file.
 */
#include "host/import/bvh/bvh_lines.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "base/errno_text.h"

namespace kin::host::bvh {
namespace {

// What one read asks for, and the buffer's first size.
constexpr size_t kChunkBytes = size_t{256} << 10;

}  // namespace

LineReader::LineReader(int fd, uint64_t offset, int64_t number)
    : fd_(fd),
      buffer_(new char[kChunkBytes]),
      size_(kChunkBytes),
      fileOffset_(offset),
      number_(number) {}

Result<bool> LineReader::Fill() {
  if (ended_) return false;
  // Dropping the bytes already given keeps old lines from filling the buffer; `fileOffset_` moves
  // by as much so that `buffer_[0]` still maps to the right byte of the file.
  if (at_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + at_, end_ - at_);
    fileOffset_ += at_;
    end_ -= at_;
    at_ = 0;
  }
  // Example: a 200 KiB unfinished line in a 256 KiB buffer leaves 56 KiB free, which is under half
  // a chunk, so the buffer becomes 512 KiB. Growth is bounded because `Next` refuses a line,
  // without calling `Fill`, once its unread bytes pass `kMaxLineBytes`.
  if (size_ - end_ < kChunkBytes / 2) {
    // Only a line longer than half the buffer gets here.
    std::unique_ptr<char[]> larger(new char[size_ * 2]);
    std::memcpy(larger.get(), buffer_.get(), end_);
    buffer_ = std::move(larger);
    size_ *= 2;
  }
  ssize_t got;
  do {
    got = pread(fd_, buffer_.get() + end_, size_ - end_,
                static_cast<off_t>(fileOffset_ + end_));
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    return IoError(std::string("cannot read the file: ") + ErrnoText(errno));
  }
  if (got == 0) {
    ended_ = true;
    return false;
  }
  end_ += static_cast<size_t>(got);
  return true;
}

Result<bool> LineReader::Next(Line* line) {
  size_t searched = 0;  // bytes from at_ on that hold no line end
  while (true) {
    // Recomputed on each pass, since `Fill` may have moved the bytes or replaced the buffer.
    const char* begin = buffer_.get() + at_;
    const char* bufferEnd = buffer_.get() + end_;
    const char* from = begin + searched;
    const size_t left = static_cast<size_t>(bufferEnd - from);
    const char* newline =
        static_cast<const char*>(std::memchr(from, '\n', left));
    const char* stop = newline != nullptr ? newline : bufferEnd;
    const char* cr = static_cast<const char*>(
        std::memchr(from, '\r', static_cast<size_t>(stop - from)));
    const char* lineEnd = cr != nullptr ? cr : newline;
    // A "\r" last in the buffer may be the first half of a "\r\n".
    const bool crLast = cr != nullptr && cr + 1 == bufferEnd;
    if (lineEnd != nullptr && !(crLast && !ended_)) {
      const size_t length = static_cast<size_t>(lineEnd - begin);
      if (length > kMaxLineBytes) break;
      const size_t endBytes =
          lineEnd == cr && cr + 1 < bufferEnd && cr[1] == '\n' ? 2 : 1;
      line->text = std::string_view(begin, length);
      line->number = number_++;
      line->offset = Offset();
      at_ += length + endBytes;
      return true;
    }
    const size_t length = end_ - at_;
    if (length > kMaxLineBytes) break;
    if (ended_) {
      if (length == 0) return false;
      // The last line, without an end.
      line->text = std::string_view(begin, length);
      line->number = number_++;
      line->offset = Offset();
      at_ = end_;
      return true;
    }
    // Bytes already scanned are skipped on the next pass, but a final "\r" is left out of them so
    // it is looked at again once the byte after it has been read.
    searched = length - (crLast ? 1 : 0);
    const Result<bool> more = Fill();
    if (!more) return more.error();
  }
  return InvalidInput("line " + std::to_string(number_) + " is longer than " +
                      std::to_string(kMaxLineBytes >> 20) + " MiB");
}

}  // namespace kin::host::bvh
