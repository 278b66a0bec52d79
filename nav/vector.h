#pragma once

#include <cstdint>
#include <tuple>

#include "core/mem/allocation.h"
#include "datacompile/type/describe.h"

namespace nav {

namespace detail {

// Arrays of the navigation records come from the default pool; null when n is
// 0 or the pool has no room. Value-initialised: an image holds its arrays at
// full capacity, so the room past the count is written out too, and must not
// carry what the pool's block held before.
template <typename T>
T* allocateArray(std::uint32_t n) {
  if (n == 0) return nullptr;
  return new (MEM_NEW_IN(mem::getSystemDefaultPool())) T[n]();
}

template <typename T>
void freeArray(T* items) {
  if (!items) return;  // without asking for the pool, which counts references
  mem::deleteArrayFromPool(items, mem::getSystemDefaultPool(), mem::ownCodeAddress());
}

}  // namespace detail

// The container of the navigation records. In an image its items lie at their
// full capacity, so queries may fill the room past the count; a loaded
// vector's items belong to the image. A vector frees nothing by itself: the
// record that built it frees its items.
template <typename T>
struct Vector {
  static constexpr const char* kRttiName = "nav::Vector";
  using RttiArguments = std::tuple<T>;
  template <typename F>
  static void fields(F& f) {
    f(&Vector::capacity, &Vector::count, datacompile::counted(&Vector::items, &Vector::capacity));
  }

  // A fresh array of n elements in place of the old one, count 0; false, with
  // the old array and contents kept, when memory runs out.
  bool reserve(std::uint32_t n) {
    T* fresh = detail::allocateArray<T>(n);
    if (n != 0 && !fresh) return false;
    detail::freeArray(items);
    items = fresh;
    capacity = n;
    count = 0;
    return true;
  }
  // False when full: nothing grows a vector.
  bool push(const T& value) {
    if (count >= capacity) return false;
    items[count++] = value;
    return true;
  }
  // For a vector whose items were reserved, never for a loaded one.
  void freeItems() {
    detail::freeArray(items);
    items = nullptr;
    capacity = count = 0;
  }

  T& operator[](std::uint32_t i) { return items[i]; }
  const T& operator[](std::uint32_t i) const { return items[i]; }
  T* begin() { return items; }
  T* end() { return items + count; }
  const T* begin() const { return items; }
  const T* end() const { return items + count; }

  std::uint32_t capacity = 0;
  std::uint32_t count = 0;
  T* items = nullptr;
};

}  // namespace nav
