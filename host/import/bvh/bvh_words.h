// The words of a BVH file's header: runs of characters between white space
// (spaces, tabs, line ends), where a `{` or `}` at the start of a word is a
// word of its own. A UTF-8 byte order mark before the first word is
// skipped.
#ifndef KIN_HOST_IMPORT_BVH_BVH_WORDS_H_
#define KIN_HOST_IMPORT_BVH_BVH_WORDS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "host/import/bvh/bvh_lines.h"

namespace kin::host::bvh {

struct Word {
  std::string_view text;  // valid until the next word is taken
  int64_t line = 0;
};

// Whether `c` separates words and numbers: a space, a tab, a vertical tab
// or a form feed (line ends never reach a line's text).
inline bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// `text` in single quotes for a message, cut to its first 40 characters.
std::string Quoted(std::string_view text);

class Words {
 public:
  // Takes words from `lines`, which start at the file's first line.
  explicit Words(LineReader* lines) : lines_(lines) {}

  // The next word; nullopt at the end of the file. Fails as `LineReader`
  // does.
  Result<std::optional<Word>> Next();

  // The number of the line the last word is on (the last line read at the
  // end of the file).
  int64_t Line() const { return line_.number > 0 ? line_.number : 1; }
  // Whether nothing but white space follows the last word on its line.
  bool RestOfLineIsBlank() const;
  // Where the line after the last word's starts, and its number.
  uint64_t NextLineOffset() const { return lines_->Offset(); }
  int64_t NextLineNumber() const { return lines_->Number(); }

 private:
  LineReader* lines_;
  struct Line line_;
  size_t at_ = 0;  // in line_.text
  bool first_ = true;
};

}  // namespace kin::host::bvh

#endif  // KIN_HOST_IMPORT_BVH_BVH_WORDS_H_
