/*
 * Keeps the pointers in one contiguous block, which push replaces with a larger one when full;
 * removal keeps the order and the capacity.
 */
#include "core/cstl/ptr_array.h"

#include <cstring>

#include "core/mem/allocation.h"

namespace cstl {

PtrArray::~PtrArray() { freeBlock(); }

void PtrArray::freeBlock() {
  if (!items_) return;
  mem::DeleteCaptureScope scope;
  ::operator delete[](items_);
  scope.releaseTo(MEM_CALLER_ADDRESS(), mem::systemDefaultPool());
  items_ = nullptr;
}

bool PtrArray::push(void* p) {
  if (count_ >= capacity_) {
    std::size_t bytes = mem::arrayBytes(static_cast<std::size_t>(capacity_) + kGrowth, sizeof(void*));
    void** block = static_cast<void**>(
        mem::allocateArray(bytes, mem::kPool, mem::ownCodeAddress(), mem::getSystemDefaultPool(), 16));
    if (!block) return false;
    // Copy before freeBlock, which deletes the old block and nulls items_.
    if (count_ > 0) std::memcpy(block, items_, static_cast<std::size_t>(count_) * sizeof(void*));
    freeBlock();
    capacity_ += kGrowth;
    items_ = block;
  }
  items_[count_++] = p;
  return true;
}

bool PtrArray::removeAt(std::int32_t index) {
  if (index < 0 || index >= count_) return false;
  // With count_ 5 and index 1, three pointers move down one place; removing the last element moves
  // zero bytes.
  std::memmove(items_ + index, items_ + index + 1, static_cast<std::size_t>(count_ - index - 1) * sizeof(void*));
  --count_;
  return true;
}

}  // namespace cstl
