#pragma once

#include <cstdint>

#include "core/mem/pool.h"

namespace gfx {

struct RenderItem;

// A list of render-item pointers with a room fixed at construction, from its
// pool; it never grows, a full list drops what is added.
class RenderItemList {
 public:
  RenderItemList(std::uint32_t capacity, const mem::PoolRef& pool);
  ~RenderItemList();
  RenderItemList(RenderItemList&& other) noexcept;
  RenderItemList(const RenderItemList&) = delete;
  RenderItemList& operator=(const RenderItemList&) = delete;
  RenderItemList& operator=(RenderItemList&&) = delete;

  // False, nothing kept, when the list is full.
  bool add(RenderItem* item);
  void clear() { count_ = 0; }

  std::uint32_t count() const { return count_; }
  std::uint32_t capacity() const { return capacity_; }
  RenderItem* const* items() const { return items_; }
  RenderItem** items() { return items_; }
  RenderItem* operator[](std::uint32_t i) const { return items_[i]; }

 private:
  std::uint32_t count_ = 0;
  std::uint32_t capacity_ = 0;
  RenderItem** items_ = nullptr;
  mem::PoolRef pool_;
};

}  // namespace gfx
