/*
 * Implements a pointer list whose array is made, grown and freed through one pool reference. The
 * array belongs to the list, the items it points to do not.
 */
#include "gfx/queue/render_item_list.h"

#include <algorithm>
#include <utility>

#include "core/mem/allocation.h"

namespace gfx {

RenderItemList::RenderItemList(std::uint32_t capacity, const mem::PoolRef& pool) : pool_(pool) {
  items_ = new (MEM_NEW_IN(pool_)) RenderItem*[capacity];
  // A failed allocation leaves a capacity of 0, so add() refuses everything and never touches the
  // null array.
  capacity_ = items_ ? capacity : 0;
}

RenderItemList::RenderItemList() : pool_(mem::getSystemDefaultPool()) {}

RenderItemList::RenderItemList(RenderItemList&& other) noexcept
    : count_(other.count_), capacity_(other.capacity_), items_(other.items_), pool_(std::move(other.pool_)) {
  // The source must forget the array, or both destructors would free it.
  other.count_ = other.capacity_ = 0;
  other.items_ = nullptr;
}

RenderItemList::~RenderItemList() { mem::deleteArrayFromPool(items_, pool_, mem::ownCodeAddress()); }

bool RenderItemList::add(RenderItem* item) {
  if (count_ >= capacity_) return false;
  items_[count_++] = item;
  return true;
}

bool RenderItemList::reserve(std::uint32_t capacity) {
  if (capacity <= capacity_) return true;
  // release() leaves the list without a pool, and from then on it cannot grow.
  if (!pool_) return false;
  RenderItem** grown = new (MEM_NEW_IN(pool_)) RenderItem*[capacity];
  if (!grown) return false;
  std::copy_n(items_, count_, grown);
  // Freed only after the copy, so a failed allocation above leaves the old list intact.
  mem::deleteArrayFromPool(items_, pool_, mem::ownCodeAddress());
  items_ = grown;
  capacity_ = capacity;
  return true;
}

void RenderItemList::release() {
  mem::deleteArrayFromPool(items_, pool_, mem::ownCodeAddress());
  items_ = nullptr;
  count_ = capacity_ = 0;
  pool_ = mem::PoolRef();
}

}  // namespace gfx
