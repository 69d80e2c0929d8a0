// The rows of a BVH file's MOTION section: from the line after the Frame
// Time, one line per frame holding one number per channel of the header,
// joint after joint in the order of the file. Lines of nothing but white
// space between rows are no rows. Only the `Frames:` count of rows is
// read: whatever follows them is not.
//
// A row is refused with its line when it holds too few or too many
// numbers, a word that is not a number, a number that is not finite (nan,
// inf, 1e39), or an angle too large to turn into radians in single
// precision.
#ifndef KIN_HOST_IMPORT_BVH_BVH_ROWS_H_
#define KIN_HOST_IMPORT_BVH_BVH_ROWS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "host/import/bvh/bvh_header.h"
#include "host/import/bvh/bvh_lines.h"

namespace kin::host::bvh {

// A row's place in the file is kept for every this many rows.
inline constexpr int64_t kRowsPerMark = 1024;

// Where a row's line starts.
struct RowMark {
  uint64_t offset = 0;
  int64_t line = 0;
};

// Whether `text` holds nothing but white space.
bool IsBlankLine(std::string_view text);

class RowParser {
 public:
  explicit RowParser(const Header& header);

  int64_t Columns() const { return static_cast<int64_t>(columns_.size()); }

  // Reads the numbers of row `row` (counted from 0), whose text `text` is
  // line `line`, into `values` (`Columns()` of them). Fails (invalid input,
  // naming the line, the row and, for a bad number, its joint and channel)
  // as described above.
  Status Parse(std::string_view text, int64_t row, int64_t line,
               float* values) const;

 private:
  struct Column {
    int joint;  // index into names_
    Channel channel;
  };
  std::string Describe(int64_t column) const;

  std::vector<Column> columns_;
  std::vector<std::string> names_;
};

// Reads the `header.frames` rows from `lines` (at the line where the rows
// start), checking each with `parser`, and returns where every
// `kRowsPerMark`th row starts (row 0, 1024, 2048 ...). Fails with the
// first bad row, when the file ends before the last row (naming the line
// of `Frames:`), and as `LineReader` does.
Result<std::vector<RowMark>> IndexRows(LineReader* lines, const Header& header,
                                       const RowParser& parser);

}  // namespace kin::host::bvh

#endif  // KIN_HOST_IMPORT_BVH_BVH_ROWS_H_
