#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "core/mem/allocation.h"

namespace datacompile {
template <typename T>
struct Describe;
}

namespace cstl {

template <typename T>
class BidirectionalList;

// The node of a BidirectionalList: the links and the value it stores.
template <typename T>
struct BidirectionalListStoreItem {
  BidirectionalListStoreItem* next = nullptr;
  BidirectionalListStoreItem* previous = nullptr;
  T value;

  template <typename... Args>
  explicit BidirectionalListStoreItem(Args&&... args) : value(std::forward<Args>(args)...) {}
};

// A doubly linked list that stores its values in nodes from its pool. A list
// that lies in a compiled-data image has no pool: its nodes are the image's,
// and it never frees them.
template <typename T>
class BidirectionalList {
 public:
  using StoreItem = BidirectionalListStoreItem<T>;

  BidirectionalList() = default;
  explicit BidirectionalList(const mem::PoolRef& pool) : pool_(pool) {}
  BidirectionalList(const BidirectionalList&) = delete;
  BidirectionalList& operator=(const BidirectionalList&) = delete;
  ~BidirectionalList() { clear(); }

  StoreItem* first() const { return first_; }
  StoreItem* last() const { return last_; }
  std::uint32_t count() const { return count_; }
  const mem::PoolRef& pool() const { return pool_; }

  // The pool the nodes of an empty list come from.
  void usePool(const mem::PoolRef& pool) {
    if (!first_) pool_ = pool;
  }

  // Appends a value built in a node from the pool; null when the pool refuses.
  template <typename... Args>
  StoreItem* emplaceBack(Args&&... args) {
    if (!pool_) return nullptr;
    auto* item = new (MEM_NEW_IN(pool_)) StoreItem(std::forward<Args>(args)...);
    if (!item) return nullptr;
    item->previous = last_;
    (last_ ? last_->next : first_) = item;
    last_ = item;
    ++count_;
    return item;
  }

  // Unlinks the node and destroys its value; a node of an image is only unlinked.
  void erase(StoreItem* item) {
    (item->previous ? item->previous->next : first_) = item->next;
    (item->next ? item->next->previous : last_) = item->previous;
    --count_;
    if (pool_) mem::deleteFromPool(item, pool_, mem::ownCodeAddress());
  }

  // Every node erased, first to last.
  void clear() {
    while (first_) erase(first_);
  }

  // Clears the list, then releases its pool.
  void releasePool() {
    clear();
    pool_ = mem::PoolRef();
  }

 private:
  template <typename>
  friend struct datacompile::Describe;
  StoreItem* first_ = nullptr;
  StoreItem* last_ = nullptr;
  std::uint32_t count_ = 0;
  mem::PoolRef pool_;
};

}  // namespace cstl
