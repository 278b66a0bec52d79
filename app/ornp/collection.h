#pragma once

#include <cstdint>

#include "core/mem/allocation.h"

namespace ornp {

// A fixed-capacity, named table of item pointers that owns its items: what is
// still in it when it is emptied or destroyed is deleted into the system
// default pool, so items must come from there. Slots are reused lowest first;
// walks go in slot order over GetAt(0 .. GetCount() - 1), skipping empty slots,
// and may remove items as they go.
template <typename T>
class COLLECTION {
 public:
  explicit COLLECTION(std::int32_t capacity) : capacity_(capacity > 0 ? capacity : 0) {
    if (capacity_ == 0) return;
    std::size_t bytes = mem::arrayBytes(static_cast<std::size_t>(capacity_), sizeof(T*));
    items_ = static_cast<T**>(mem::allocateArray(bytes, mem::kPool, mem::ownCodeAddress(), mem::getSystemDefaultPool(), 16));
    if (!items_) return;
    for (std::int32_t i = 0; i < capacity_; ++i) items_[i] = nullptr;
  }
  COLLECTION(const COLLECTION&) = delete;
  COLLECTION& operator=(const COLLECTION&) = delete;

  virtual ~COLLECTION() {
    DeleteAll();
    if (items_) mem::systemDefaultPool()->free(items_, mem::ownCodeAddress(), mem::kKindArray);
  }

  virtual const char* GetName() const { return "StandardCollection"; }

  // False for an item already in, when the table is full, or when it has no
  // storage because its array could not be allocated.
  bool Add(T* item) {
    if (!item || !items_) return false;
    for (std::int32_t i = 0; i < count_; ++i)
      if (items_[i] == item) return false;
    if (firstFree_ >= capacity_) return false;
    items_[firstFree_] = item;
    while (firstFree_ < capacity_ && items_[firstFree_]) ++firstFree_;
    if (count_ < firstFree_) count_ = firstFree_;
    return true;
  }

  bool Remove(T* item) {
    if (!item) return false;
    for (std::int32_t i = 0; i < count_; ++i) {
      if (items_[i] != item) continue;
      items_[i] = nullptr;
      if (i < firstFree_) firstFree_ = i;
      while (count_ > 0 && !items_[count_ - 1]) --count_;
      return true;
    }
    return false;
  }

  // Each slot is emptied before its item is deleted, so the item's own removal
  // finds nothing and items it deletes in turn are skipped.
  void DeleteAll() {
    for (std::int32_t i = 0; i < count_; ++i) {
      T* item = items_[i];
      if (!item) continue;
      items_[i] = nullptr;
      mem::deleteFromPool(item, mem::getSystemDefaultPool(), mem::ownCodeAddress());
    }
    count_ = 0;
    firstFree_ = 0;
  }

  // One past the highest slot in use.
  std::int32_t GetCount() const { return count_; }
  std::int32_t GetCapacity() const { return capacity_; }
  // Null for an empty slot or an index outside the used slots.
  T* GetAt(std::int32_t index) const { return index >= 0 && index < count_ ? items_[index] : nullptr; }

 private:
  T** items_ = nullptr;
  std::int32_t capacity_;
  std::int32_t count_ = 0;
  std::int32_t firstFree_ = 0;
};

}  // namespace ornp
