#pragma once

#include <cstdint>

#include "core/mem/pool.h"

namespace gfx {

struct RenderItem;

// A list of render-item pointers in an array from its pool. Adding never
// grows it: a full list drops what is added; only reserve makes room.
class RenderItemList {
 public:
  RenderItemList(std::uint32_t capacity, const mem::PoolRef& pool);
  // Empty with no room, in the system default pool.
  RenderItemList();
  ~RenderItemList();
  RenderItemList(RenderItemList&& other) noexcept;
  RenderItemList(const RenderItemList&) = delete;
  RenderItemList& operator=(const RenderItemList&) = delete;
  RenderItemList& operator=(RenderItemList&&) = delete;

  // False, nothing kept, when the list is full.
  bool add(RenderItem* item);
  void clear() { count_ = 0; }
  // Room for at least `capacity` items, those listed kept; never shrinks.
  // False, the list as it was, when the array cannot be made.
  bool reserve(std::uint32_t capacity);
  // Frees the array and lets go of the pool; the list is empty with no room.
  void release();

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
