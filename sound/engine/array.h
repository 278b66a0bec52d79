#pragma once

#include <cstdint>
#include <tuple>

#include "datacompile/type/describe.h"

namespace sound::engine {

// A counted run of T inside an image: the items lie in a block of T.
template <typename T>
struct Array {
  static constexpr const char* kRttiName = "sound::engine::Array";
  using RttiArguments = std::tuple<T>;
  template <typename F>
  static void fields(F& f) {
    f(datacompile::counted(&Array::items, &Array::count), &Array::count);
  }

  T* begin() const { return items; }
  T* end() const { return items + count; }
  T& operator[](std::uint32_t i) const { return items[i]; }
  std::uint32_t size() const { return count; }
  bool empty() const { return count == 0; }

  T* items = nullptr;
  std::uint32_t count = 0;
};

}  // namespace sound::engine
