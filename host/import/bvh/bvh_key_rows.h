// A BVH file's rows as keys that stay in the file (`KeyRows`): each row is
// read again, through a small cache, when a pose needs it.
//
// The import read every row once, checked it, and kept where every
// `kRowsPerMark`th row starts; a reader finds a row from the nearest such
// mark before it, or reads on from where it last stopped when the row lies
// ahead within a mark's stretch (as it does when frames go in order). It
// keeps the keys of the last few rows it read.
//
// The file is expected to stay as it was at import: its device, inode,
// size and modification time are checked when a reader opens it and again
// by `Check`, and a row that no longer reads as it did fails the reader,
// so that an export never writes a pose from a file that changed under it.
#ifndef KIN_HOST_IMPORT_BVH_BVH_KEY_ROWS_H_
#define KIN_HOST_IMPORT_BVH_BVH_KEY_ROWS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/import/bvh/bvh_row_keys.h"
#include "host/import/bvh/bvh_rows.h"
#include "host/source/source_scene.h"

namespace kin::host::bvh {

// What tells one state of a file from another.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modifiedSeconds = 0;
  int64_t modifiedNanoseconds = 0;
};

// The stamp of the open file `fd`. Fails (I/O) when it cannot be read.
Result<FileStamp> StampOf(int fd);

class FileKeyRows final : public KeyRows {
 public:
  // The rows of the file at `path` as it was when `stamp` was taken:
  // `count` rows, starting at the places `marks` gives every
  // `kRowsPerMark`th one, read with `parser` into the keys of `joints`
  // (whose OFFSETs, for those that keep them, are `offsets`).
  FileKeyRows(std::string path, FileStamp stamp, int64_t count,
              double rowsPerSecond, RowParser parser,
              std::vector<JointColumns> joints, std::vector<Vec3> offsets,
              std::vector<RowMark> marks);

  // A reader with its own descriptor of the file; fails (I/O) when the file
  // cannot be opened or is no longer the file it was at import.
  Result<std::unique_ptr<KeyRowReader>> Open() const override;

 private:
  friend class FileKeyRowReader;

  std::string path_;
  FileStamp stamp_;
  RowParser parser_;
  std::vector<JointColumns> joints_;
  std::vector<Vec3> offsets_;
  std::vector<RowMark> marks_;
};

}  // namespace kin::host::bvh

#endif  // KIN_HOST_IMPORT_BVH_BVH_KEY_ROWS_H_
