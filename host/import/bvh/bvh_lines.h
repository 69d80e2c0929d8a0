// The lines of a text file, read forward from any byte offset through a
// buffer of its own, so that a file of any size is read in a few hundred
// kilobytes.
//
// A line ends at "\n", "\r\n" or a lone "\r" (the line end is not part of
// the line), or at the end of the file. Lines are numbered from the line
// number the reader is given for its starting offset.
#ifndef KIN_HOST_IMPORT_BVH_BVH_LINES_H_
#define KIN_HOST_IMPORT_BVH_BVH_LINES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/result.h"

namespace kin::host::bvh {

// The longest line read; a longer one is refused.
inline constexpr size_t kMaxLineBytes = size_t{16} << 20;

struct Line {
  std::string_view text;  // without its end; valid until the next `Next`
  int64_t number = 0;     // 1 for a file's first line
  uint64_t offset = 0;    // of its first byte in the file
};

class LineReader {
 public:
  // Reads `fd` (which the caller keeps open, and closes) from byte `offset`
  // on, where line `number` starts.
  LineReader(int fd, uint64_t offset, int64_t number);

  // The next line, in `*line`: true; false at the end of the file. Fails
  // (I/O) when the file cannot be read, and (invalid input, naming the
  // line) when a line is longer than `kMaxLineBytes`.
  Result<bool> Next(Line* line);

  // Where the line after the last one given starts, and its number.
  uint64_t Offset() const { return fileOffset_ + static_cast<uint64_t>(at_); }
  int64_t Number() const { return number_; }

 private:
  // Reads more of the file behind what the buffer holds, moving what is
  // still to be read to its front first. False at the end of the file.
  Result<bool> Fill();

  int fd_;
  // Left uninitialised: only the bytes read are ever touched, so a small
  // file costs a few pages of it, not all of them.
  std::unique_ptr<char[]> buffer_;
  size_t size_;          // of buffer_
  uint64_t fileOffset_;  // of buffer_[0]
  size_t at_ = 0;        // the next byte to read in buffer_
  size_t end_ = 0;       // the bytes buffer_ holds
  bool ended_ = false;   // the file's end is in the buffer
  int64_t number_;
};

}  // namespace kin::host::bvh

#endif  // KIN_HOST_IMPORT_BVH_BVH_LINES_H_
