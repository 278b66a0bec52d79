#pragma once

#include <cstdint>
#include <span>

#include "core/mem/allocation.h"
#include "math/types/vector4.h"

namespace math {

// A pool-backed array of 16-byte aligned vectors (count, capacity, items,
// pool), owned: the block goes back to its pool with the array.
class Vector4Array {
 public:
  Vector4Array() : pool_(mem::getSystemDefaultPool()) {}
  explicit Vector4Array(const mem::PoolRef& pool) : pool_(pool) {}
  Vector4Array(const Vector4Array&) = delete;
  Vector4Array& operator=(const Vector4Array&) = delete;
  ~Vector4Array();

  std::uint32_t count() const { return count_; }
  std::uint32_t capacity() const { return capacity_; }
  Vector4* items() { return items_; }
  const Vector4* items() const { return items_; }
  Vector4& operator[](std::uint32_t i) { return items_[i]; }
  const Vector4& operator[](std::uint32_t i) const { return items_[i]; }
  std::span<Vector4> span() { return {items_, count_}; }
  std::span<const Vector4> span() const { return {items_, count_}; }

  // Sets the count, growing the block when needed (new entries are zero).
  // False, array unchanged, when the pool refuses.
  bool resize(std::uint32_t count, mem::CodeAddress addr = MEM_CALLER_ADDRESS());
  bool assign(std::span<const Vector4> points, mem::CodeAddress addr = MEM_CALLER_ADDRESS());
  // Removes entry i, keeping the order of the rest.
  void erase(std::uint32_t i);

 private:
  std::uint32_t count_ = 0;
  std::uint32_t capacity_ = 0;
  Vector4* items_ = nullptr;
  mem::PoolRef pool_;
};

}  // namespace math
