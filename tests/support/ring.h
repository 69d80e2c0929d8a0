// Rings of `PtrBlock`s laid out the way a test chooses, for the scene lists
// (a bone's children, the animation's events) that tests hand the module.
//
// `fake::Ring<T>` puts a list of pointers into consecutive blocks of chosen
// sizes, each block one heap allocation with room for exactly its items,
// links the last block back to the head and frees the blocks when it goes
// away. It never owns the items; null items are kept where they are.
#ifndef KIN_TESTS_SUPPORT_RING_H_
#define KIN_TESTS_SUPPORT_RING_H_

#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "scene/scene.h"

namespace fake {

template <typename T>
class Ring {
 public:
  Ring() = default;
  // The ring `Assign(items, blockSizes)` lays out.
  explicit Ring(const std::vector<T*>& items,
                const std::vector<int>& blockSizes = {}) {
    Assign(items, blockSizes);
  }
  Ring(Ring&& other) noexcept : blocks_(std::move(other.blocks_)) {
    other.blocks_.clear();
  }
  Ring& operator=(Ring&& other) noexcept {
    if (this != &other) {
      Clear();
      blocks_ = std::move(other.blocks_);
      other.blocks_.clear();
    }
    return *this;
  }
  Ring(const Ring&) = delete;
  Ring& operator=(const Ring&) = delete;
  ~Ring() { Clear(); }

  // Replaces the ring with `items` in consecutive blocks of `blockSizes`
  // items each, in order; items left over go into one more block, so no
  // sizes give a single block. No items give an empty list. Throws
  // `std::invalid_argument`, leaving the ring empty, when a size is below 1
  // or the sizes ask for more items than there are.
  void Assign(const std::vector<T*>& items, std::vector<int> blockSizes = {}) {
    Clear();
    size_t asked = 0;
    for (int size : blockSizes) {
      if (size < 1) throw std::invalid_argument("a block holds at least 1");
      asked += static_cast<size_t>(size);
    }
    if (asked > items.size()) {
      throw std::invalid_argument("the block sizes ask for more items");
    }
    if (asked < items.size()) {
      blockSizes.push_back(static_cast<int>(items.size() - asked));
    }
    size_t next = 0;
    for (int size : blockSizes) {
      const size_t bytes =
          offsetof(PtrBlock<T>, items) + sizeof(T*) * static_cast<size_t>(size);
      auto* block = new (::operator new(bytes)) PtrBlock<T>;
      blocks_.push_back(block);
      block->next = nullptr;
      block->hostData = 0xDEADBEEF;
      block->count = size;
      // Through a plain pointer: the block holds more than its declared one.
      T** slots = block->items;
      for (int i = 0; i < size; ++i) slots[i] = items[next++];
    }
    for (size_t i = 0; i < blocks_.size(); ++i) {
      blocks_[i]->next = blocks_[(i + 1) % blocks_.size()];
    }
  }

  // The list the module walks; its head is null when the ring is empty.
  PtrBlockList<T> list() const {
    return {blocks_.empty() ? nullptr : blocks_.front()};
  }

 private:
  void Clear() {
    for (PtrBlock<T>* block : blocks_) ::operator delete(block);
    blocks_.clear();
  }

  std::vector<PtrBlock<T>*> blocks_;
};

}  // namespace fake

#endif  // KIN_TESTS_SUPPORT_RING_H_
