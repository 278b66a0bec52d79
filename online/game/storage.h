#pragma once

#include <cstddef>
#include <cstdint>

#include "core/cstl/singleton.h"

namespace game {

// A scratch block the scripts lay out as they like; never written anywhere.
// The object is the block, so its address holds for the program's life.
class Storage : public cstl::Singleton<Storage> {
 public:
  static constexpr std::size_t kSize = 16384;

  // Zeroed, and known to the scripts' memory-block registry while it lives.
  Storage();
  ~Storage();
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  void* memory() { return block_; }
  void clear();
  std::size_t size() const { return kSize; }

 private:
  std::uint8_t block_[kSize];
};

}  // namespace game
