#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::gpu {

// The resources behind one kind of handle. A handle holds the slot index plus
// one in its low 20 bits and the slot's generation in its high 12; freeing a
// slot bumps its generation, so an old handle no longer finds anything.
template <typename T>
class HandleTable {
 public:
  static constexpr std::uint32_t kIndexBits = 20;
  static constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
  static constexpr std::uint32_t kGenerationMask = (1u << (32 - kIndexBits)) - 1;

  // 0 when the table is full.
  std::uint32_t add(T value) {
    std::uint32_t index;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      if (slots_.size() >= kIndexMask) return 0;
      index = static_cast<std::uint32_t>(slots_.size());
      slots_.emplace_back();
    }
    slots_[index].value.emplace(std::move(value));
    return (slots_[index].generation << kIndexBits) | (index + 1);
  }

  T* find(std::uint32_t handle) {
    std::uint32_t index = (handle & kIndexMask) - 1;
    if (!(handle & kIndexMask) || index >= slots_.size()) return nullptr;
    Slot& s = slots_[index];
    if (!s.value || s.generation != handle >> kIndexBits) return nullptr;
    return &*s.value;
  }

  bool remove(std::uint32_t handle) {
    if (!find(handle)) return false;
    std::uint32_t index = (handle & kIndexMask) - 1;
    slots_[index].value.reset();
    slots_[index].generation = (slots_[index].generation + 1) & kGenerationMask;
    free_.push_back(index);
    return true;
  }

  std::size_t size() const { return slots_.size() - free_.size(); }

  // Calls f(handle, value) for every live entry.
  template <typename F>
  void forEach(F&& f) {
    for (std::uint32_t i = 0; i < slots_.size(); ++i)
      if (slots_[i].value) f((slots_[i].generation << kIndexBits) | (i + 1), *slots_[i].value);
  }

 private:
  struct Slot {
    std::optional<T> value;
    std::uint32_t generation = 0;
  };
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
};

}  // namespace platform::gpu
