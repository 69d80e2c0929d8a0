// The names of a KIN file's bones, for `kin dump` to name every bone record
// while it streams the frames, in memory that does not grow with the bones.
//
// The names are kept in memory up to a budget; past it they all go to an
// unnamed temporary file (gone when it is closed, or when the process
// ends), which is read forward again for each frame. Records come in bone
// order within a frame, so each name is found by reading on from the last.
#ifndef KIN_TOOLS_BONE_NAMES_H_
#define KIN_TOOLS_BONE_NAMES_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kin::tools {

class BoneNames {
 public:
  // Names up to `memoryBudget` bytes in all stay in memory.
  explicit BoneNames(size_t memoryBudget = size_t{1} << 20)
      : budget_(memoryBudget) {}
  ~BoneNames();
  BoneNames(const BoneNames&) = delete;
  BoneNames& operator=(const BoneNames&) = delete;

  // Adds the name of the next bone (index `size()`). Throws
  // std::system_error when the temporary file cannot be made or written.
  void Add(const std::string& name);

  int64_t size() const { return count_; }
  // Whether the names went to the temporary file.
  bool spilled() const { return spill_ != nullptr; }

  // The name of bone `index`; null when there is no such bone. Valid until
  // the next call. Throws std::system_error when the temporary file cannot
  // be read.
  const std::string* Find(int64_t index);

 private:
  void Spill();

  size_t budget_;
  size_t bytes_ = 0;
  int64_t count_ = 0;
  std::vector<std::string> memory_;
  std::FILE* spill_ = nullptr;
  // The name read last from the temporary file, and its index.
  int64_t cursor_ = -1;
  std::string current_;
};

}  // namespace kin::tools

#endif  // KIN_TOOLS_BONE_NAMES_H_
