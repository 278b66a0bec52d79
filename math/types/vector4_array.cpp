/*
 * Manages a growable block of vectors from a memory pool. Growth allocates exactly the requested
 * count, and shrinking keeps the block, so capacity never falls.
 */
#include "math/types/vector4_array.h"

#include <cstring>

namespace math {

namespace {

// Through a scope of our own, so that a capture scope open around the
// deletion of our owner cannot take the block to another pool.
void freeItems(Vector4* items, const mem::PoolRef& pool, mem::CodeAddress addr) {
  if (!items) return;
  mem::DeleteCaptureScope scope;
  mem::deallocate(items, pool, addr, mem::kKindArray);
  scope.releaseTo(addr, pool);
}

}  // namespace

Vector4Array::~Vector4Array() { freeItems(items_, pool_, mem::ownCodeAddress()); }

bool Vector4Array::resize(std::uint32_t count, mem::CodeAddress addr) {
  if (count > capacity_) {
    if (!pool_) return false;
    auto* block = static_cast<Vector4*>(
        mem::allocateArray(mem::arrayBytes(count, sizeof(Vector4)), mem::kPool, addr, pool_, alignof(Vector4)));
    if (!block) return false;
    // The fields change only after the allocation has succeeded, and the old block is freed only
    // after its entries are copied.
    if (count_) std::memcpy(block, items_, count_ * sizeof(Vector4));
    freeItems(items_, pool_, addr);
    items_ = block;
    capacity_ = count;
  }
  // Zeroing starts at the old count, so entries dropped by a shrink do not reappear: from 5 to 2
  // to 4, entries 2 and 3 are zero.
  for (std::uint32_t i = count_; i < count; ++i) items_[i] = {0.0f, 0.0f, 0.0f, 0.0f};
  count_ = count;
  return true;
}

bool Vector4Array::assign(std::span<const Vector4> points, mem::CodeAddress addr) {
  if (points.size() > 0xFFFFFFFFu) return false;
  if (!resize(static_cast<std::uint32_t>(points.size()), addr)) return false;
  // points may view this array's own entries, such as its tail, so the ranges can overlap.
  if (!points.empty()) std::memmove(items_, points.data(), points.size() * sizeof(Vector4));
  return true;
}

void Vector4Array::erase(std::uint32_t i) {
  // The test also keeps the unsigned count_ - i - 1 from wrapping.
  if (i >= count_) return;
  std::memmove(items_ + i, items_ + i + 1, (count_ - i - 1) * sizeof(Vector4));
  --count_;
}

}  // namespace math
