// Output streams of the two kinds the chunk writers meet, for tests that make
// the same calls on each and compare the bytes.
//
// A `Sink` is either a `kin::binofstream` on a file in a temporary directory,
// with a chosen window (the writers serve their writes, position queries and
// seeks from it), or a plain `std::ostringstream` (every call goes through
// the stream's buffer). `Bytes` ends the writing and returns what was written.
#ifndef KIN_TESTS_SUPPORT_OUTPUT_SINKS_H_
#define KIN_TESTS_SUPPORT_OUTPUT_SINKS_H_

#include <cstddef>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "chunkfile/binofstream.h"
#include "tests/support/temp_dir.h"

namespace test_sinks {

struct SinkKind {
  const char* name;
  std::size_t windowSize;  // 0: a std::ostringstream
};

// A string stream, the default window, and windows so small that the
// writers' put pointer is handed over, and the window to the file, in the
// middle of a word (1, 5) or of a bone record (16, 40).
inline std::vector<SinkKind> AllSinkKinds() {
  return {{"ostringstream", 0},
          {"default window", kin::binofstream::kDefaultWindowSize},
          {"1-byte window", 1},
          {"5-byte window", 5},
          {"16-byte window", 16},
          {"40-byte window", 40}};
}

class Sink {
 public:
  // A file sink creates "sink.bin" in `dir`; the stream is failed when it
  // could not be opened.
  Sink(const SinkKind& kind, const test_files::TempDir& dir) {
    if (kind.windowSize == 0) {
      text_ = std::make_unique<std::ostringstream>(std::ios::binary);
    } else {
      path_ = dir.File("sink.bin");
      file_ =
          std::make_unique<kin::binofstream>(path_.c_str(), kind.windowSize);
    }
  }

  std::ostream& stream() {
    return file_ != nullptr ? static_cast<std::ostream&>(*file_) : *text_;
  }

  // Closes the file and returns every byte written to it, or the string
  // stream's bytes. A file that fails to close still gives what reached it.
  std::string Bytes() {
    if (text_ != nullptr) return text_->str();
    file_->close();
    return test_files::ReadAll(path_);
  }

 private:
  std::unique_ptr<std::ostringstream> text_;
  std::unique_ptr<kin::binofstream> file_;
  std::string path_;
};

}  // namespace test_sinks

#endif  // KIN_TESTS_SUPPORT_OUTPUT_SINKS_H_
