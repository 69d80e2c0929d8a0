/*
 * Keeps names in a vector until their bytes plus one std::string apiece pass the budget, then
 * moves them all to a temporary file as records of an 8-byte length and the name's bytes. Find
 * reads that file forward from its last record, rewinding only for an earlier index.
 */
#include "tools/bone_names.h"

#include <cerrno>
#include <system_error>

namespace kin::tools {
namespace {

// errno is cleared before each call, so a failure that sets none is reported as EIO.
[[noreturn]] void Fail(const char* what) {
  throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(),
                          what);
}

}  // namespace

BoneNames::~BoneNames() {
  if (spill_ != nullptr) std::fclose(spill_);
}

void BoneNames::Spill() {
  errno = 0;
  spill_ = std::tmpfile();
  if (spill_ == nullptr) Fail("cannot make a temporary file for bone names");
  std::setvbuf(spill_, nullptr, _IOFBF, 64 << 10);
  const std::vector<std::string> kept = std::move(memory_);
  memory_.clear();
  memory_.shrink_to_fit();
  // Add counts each name it adds again, so the count is saved and zeroed first, then set back.
  const int64_t count = count_;
  count_ = 0;
  for (const std::string& name : kept) Add(name);
  count_ = count;
}

void BoneNames::Add(const std::string& name) {
  if (spill_ == nullptr) {
    bytes_ += name.size() + sizeof(std::string);
    memory_.push_back(name);
    ++count_;
    if (bytes_ > budget_) Spill();
    return;
  }
  const uint64_t length = name.size();
  errno = 0;
  if (std::fwrite(&length, sizeof length, 1, spill_) != 1 ||
      std::fwrite(name.data(), 1, name.size(), spill_) != name.size()) {
    Fail("cannot write bone names to a temporary file");
  }
  ++count_;
}

const std::string* BoneNames::Find(int64_t index) {
  if (index < 0 || index >= count_) return nullptr;
  if (spill_ == nullptr) return &memory_[static_cast<size_t>(index)];
  if (index < cursor_ || cursor_ < 0) {
    errno = 0;
    // The flush lets the stream switch from writing to reading, and the rewind leaves no record
    // read.
    if (std::fflush(spill_) != 0 || std::fseek(spill_, 0, SEEK_SET) != 0) {
      Fail("cannot read bone names back from a temporary file");
    }
    cursor_ = -1;
  }
  while (cursor_ < index) {
    uint64_t length = 0;
    errno = 0;
    if (std::fread(&length, sizeof length, 1, spill_) != 1) {
      Fail("cannot read bone names back from a temporary file");
    }
    if (cursor_ + 1 == index) {
      current_.resize(length);
      if (length > 0 && std::fread(&current_[0], 1, length, spill_) != length) {
        Fail("cannot read bone names back from a temporary file");
      }
    } else if (std::fseek(spill_, static_cast<long>(length), SEEK_CUR) != 0) {
      Fail("cannot read bone names back from a temporary file");
    }
    ++cursor_;
  }
  return &current_;
}

}  // namespace kin::tools
