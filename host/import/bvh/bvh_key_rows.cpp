#include "host/import/bvh/bvh_key_rows.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "base/errno_text.h"
#include "base/regular_file.h"

namespace kin::host::bvh {
namespace {

// Rows whose keys a reader keeps: a frame between two rows needs both,
// and the next frame one of them again.
constexpr size_t kCachedRows = 4;

const char kChanged[] =
    "the file changed after it was imported (import and export it again)";

bool operator==(const FileStamp& a, const FileStamp& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modifiedSeconds == b.modifiedSeconds &&
         a.modifiedNanoseconds == b.modifiedNanoseconds;
}

}  // namespace

Result<FileStamp> StampOf(int fd) {
  struct stat status;
  if (fstat(fd, &status) != 0) {
    return IoError(std::string("cannot look at the file: ") + ErrnoText(errno));
  }
  FileStamp stamp;
  stamp.device = static_cast<uint64_t>(status.st_dev);
  stamp.inode = static_cast<uint64_t>(status.st_ino);
  stamp.size = static_cast<uint64_t>(status.st_size);
  stamp.modifiedSeconds = static_cast<int64_t>(status.st_mtim.tv_sec);
  stamp.modifiedNanoseconds = static_cast<int64_t>(status.st_mtim.tv_nsec);
  return stamp;
}

class FileKeyRowReader final : public KeyRowReader {
 public:
  FileKeyRowReader(const FileKeyRows& rows, int fd)
      : rows_(rows),
        fd_(fd),
        values_(static_cast<size_t>(rows.parser_.Columns())) {}
  ~FileKeyRowReader() override { close(fd_); }
  FileKeyRowReader(const FileKeyRowReader&) = delete;
  FileKeyRowReader& operator=(const FileKeyRowReader&) = delete;

  const KeyRow* Read(int64_t row) override {
    if (error_) return nullptr;
    for (const Cached& cached : cache_) {
      if (cached.row == row) return &cached.keys;
    }
    if (row < 0 || row >= rows_.Count()) {
      error_ = InvalidInput("frame " + std::to_string(row) +
                            " is not a row of the file");
      return nullptr;
    }
    if (!values_.empty() && !ReadValues(row)) return nullptr;
    Cached& slot = cache_[next_];
    next_ = (next_ + 1) % kCachedRows;
    KeysOfRow(rows_.joints_, rows_.offsets_, values_.data(), &slot.keys);
    slot.row = row;
    return &slot.keys;
  }

  Status Check() override {
    if (error_) return *error_;
    const Result<FileStamp> stamp = StampOf(fd_);
    if (!stamp) {
      error_ = stamp.error();
    } else if (!(stamp.value() == rows_.stamp_)) {
      error_ = IoError(kChanged);
    }
    if (error_) return *error_;
    return {};
  }

 private:
  struct Cached {
    int64_t row = -1;
    KeyRow keys;
  };

  // Reads the numbers of row `row` into values_. False (with error_ set)
  // when the file no longer holds it as it did.
  bool ReadValues(int64_t row) {
    if (!lines_ || row < nextRow_ || row - nextRow_ >= kRowsPerMark) {
      const RowMark& mark = rows_.marks_[row / kRowsPerMark];
      lines_.emplace(fd_, mark.offset, mark.line);
      nextRow_ = row / kRowsPerMark * kRowsPerMark;
    }
    Line line;
    while (true) {
      const Result<bool> more = lines_->Next(&line);
      if (!more) {
        error_ = WithContext(kChanged, more.error());
        return false;
      }
      if (!more.value()) {
        error_ = IoError(std::string(kChanged) + ": it ends before frame " +
                         std::to_string(row));
        return false;
      }
      if (IsBlankLine(line.text)) continue;
      if (nextRow_ == row) break;
      ++nextRow_;
    }
    ++nextRow_;
    const Status parsed =
        rows_.parser_.Parse(line.text, row, line.number, values_.data());
    if (!parsed) {
      // The row parsed when the file was first read: now that it does not,
      // the file changed, which is an I/O failure whatever the row says.
      error_ = WithContext(kChanged, parsed.error());
      error_->kind = ErrorKind::kIo;
      return false;
    }
    return true;
  }

  const FileKeyRows& rows_;
  int fd_;
  std::optional<LineReader> lines_;
  int64_t nextRow_ = 0;  // the row whose line lines_ reads next
  std::vector<float> values_;
  std::array<Cached, kCachedRows> cache_;
  size_t next_ = 0;  // the cache slot to fill next
  std::optional<Error> error_;
};

FileKeyRows::FileKeyRows(std::string path, FileStamp stamp, int64_t count,
                         double rowsPerSecond, RowParser parser,
                         std::vector<JointColumns> joints,
                         std::vector<Vec3> offsets, std::vector<RowMark> marks)
    : KeyRows(count, rowsPerSecond, static_cast<int>(joints.size())),
      path_(std::move(path)),
      stamp_(stamp),
      parser_(std::move(parser)),
      joints_(std::move(joints)),
      offsets_(std::move(offsets)),
      marks_(std::move(marks)) {}

Result<std::unique_ptr<KeyRowReader>> FileKeyRows::Open() const {
  Result<OpenedFile> opened = OpenRegularFile(path_);
  if (!opened) return std::move(opened).error();
  const int fd = opened.value().fd;
  const Result<FileStamp> stamp = StampOf(fd);
  if (!stamp || !(stamp.value() == stamp_)) {
    close(fd);
    if (!stamp) return stamp.error();
    return IoError(kChanged);
  }
  try {
    return std::unique_ptr<KeyRowReader>(new FileKeyRowReader(*this, fd));
  } catch (...) {
    close(fd);
    throw;
  }
}

}  // namespace kin::host::bvh
