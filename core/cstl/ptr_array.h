#pragma once

#include <cstdint>

namespace cstl {

// Growable array of pointers on the system default pool, growing by 100 when
// full. It does not own what it points at.
class PtrArray {
 public:
  static constexpr std::int32_t kGrowth = 100;

  PtrArray() = default;
  PtrArray(const PtrArray&) = delete;
  PtrArray& operator=(const PtrArray&) = delete;
  ~PtrArray();

  // False when the pool cannot supply a larger block; the array is then unchanged.
  bool push(void* p);
  bool removeAt(std::int32_t index);

  std::int32_t count() const { return count_; }
  std::int32_t capacity() const { return capacity_; }
  void* at(std::int32_t i) const { return items_[i]; }
  void** items() const { return items_; }

 private:
  void freeBlock();

  std::int32_t count_ = 0;
  std::int32_t capacity_ = 0;
  void** items_ = nullptr;
};

}  // namespace cstl
