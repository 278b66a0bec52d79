#pragma once

#include <cstdint>

namespace net::core::detail {

// Refuses a processor past the capacity of a fixed list; says so once per list.
void reportFullProcessorList(bool& reported, const char* what);

// The fixed list of processors of a link or a links source. Not locked: the
// owner holds its lock around every call, and callbacks run on copies.
template <typename T>
struct ProcessorArray {
  static constexpr std::uint32_t kCapacity = 8;

  std::uint32_t count = 0;
  T* items[kCapacity] = {};
  bool overflowReported = false;

  bool add(T* processor, const char* what) {
    if (count == kCapacity) {
      reportFullProcessorList(overflowReported, what);
      return false;
    }
    items[count++] = processor;
    return true;
  }

  // The last entry moves into the removed one's place; unknown pointers are ignored.
  bool remove(T* processor) {
    for (std::uint32_t i = 0; i < count; ++i) {
      if (items[i] != processor) continue;
      items[i] = items[--count];
      return true;
    }
    return false;
  }

  bool contains(T* processor) const {
    for (std::uint32_t i = 0; i < count; ++i)
      if (items[i] == processor) return true;
    return false;
  }
};

}  // namespace net::core::detail
