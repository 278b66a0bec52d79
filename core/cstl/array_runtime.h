#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "core/mem/allocation.h"

namespace cstl {

template <typename T>
class ArrayRuntime;

namespace detail {
template <typename T>
struct IsArrayRuntime : std::false_type {};
template <typename T>
struct IsArrayRuntime<ArrayRuntime<T>> : std::true_type {};
}  // namespace detail

// Pool-backed array of pointers, or of such arrays (arrays of arrays).
template <typename T>
class ArrayRuntime {
  static_assert(std::is_pointer_v<T> || detail::IsArrayRuntime<T>::value,
                "elements are pointers or runtime arrays");

 public:
  ArrayRuntime() = default;
  explicit ArrayRuntime(const mem::PoolRef& pool) : pool_(pool) {}
  // The copy takes the source's pool, reserves its capacity and copies its items.
  ArrayRuntime(const ArrayRuntime& other) : pool_(other.pool_) {
    setCapacity(other.capacity_, mem::PoolRef::null(), MEM_CALLER_ADDRESS());
    for (std::uint32_t i = 0; i < other.count_ && i < capacity_; ++i) construct(items_ + i, other.items_[i]);
    count_ = capacity_ < other.count_ ? capacity_ : other.count_;
  }
  ArrayRuntime& operator=(const ArrayRuntime&) = delete;
  ~ArrayRuntime() { setCapacity(0, mem::PoolRef::null(), MEM_CALLER_ADDRESS()); }

  std::uint32_t count() const { return count_; }
  std::uint32_t capacity() const { return capacity_; }
  T* items() const { return items_; }
  const mem::PoolRef& pool() const { return pool_; }
  T& operator[](std::uint32_t i) { return items_[i]; }
  const T& operator[](std::uint32_t i) const { return items_[i]; }

  // Appends when there is room; false when the array is full.
  bool pushBack(const T& value) {
    if (count_ >= capacity_) return false;
    construct(items_ + count_, value);
    ++count_;
    return true;
  }

  // Removes the element at index, moving the later ones one place forward.
  void removeAt(std::uint32_t index)
    requires std::is_pointer_v<T>
  {
    if (index >= count_) return;
    for (std::uint32_t i = index + 1; i < count_; ++i) items_[i - 1] = items_[i];
    --count_;
  }

  // Changes the capacity, adopting `pool` when it names another pool. Returns
  // false and leaves the array unchanged when the pool refuses the new block.
  bool setCapacity(std::uint32_t capacity, const mem::PoolRef& pool, mem::CodeAddress addr) {
    if (capacity == capacity_) return true;
    mem::PoolRef oldPool = pool_;  // the old block belongs to it
    T* block = nullptr;
    if (capacity > 0) {
      const mem::PoolRef& target = (pool && !(pool == pool_)) ? pool : pool_;
      if (!target) return false;
      block = static_cast<T*>(mem::allocateArray(mem::arrayBytes(capacity, sizeof(T)), mem::kPool, addr, target, 4));
      if (!block) return false;
    }
    if (pool && !(pool == pool_)) pool_ = pool;
    std::uint32_t kept = count_ < capacity ? count_ : capacity;
    for (std::uint32_t i = 0; i < kept; ++i) construct(block + i, items_[i]);
    for (std::uint32_t i = 0; i < count_; ++i) destroy(items_ + i);
    if (items_) {
      mem::DeleteCaptureScope scope;
      ::operator delete[](items_);
      scope.releaseTo(addr, oldPool);
    }
    items_ = block;
    count_ = kept;
    capacity_ = capacity;
    return true;
  }

 private:
  static void construct(T* at, const T& value) { new (at) T(value); }
  static void destroy(T* at) {
    if constexpr (!std::is_trivially_destructible_v<T>) at->~T();
  }

  std::uint32_t count_ = 0;
  std::uint32_t capacity_ = 0;
  T* items_ = nullptr;
  mem::PoolRef pool_;
};

}  // namespace cstl
