#pragma once

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "core/mem/allocation.h"
#include "core/mem/block_kind.h"

namespace datacompile {
template <typename T>
struct Describe;
}

namespace cstl {

// The node of a BidirectionalList: the links and the value it stores.
template <typename T>
struct BidirectionalListStoreItem {
  BidirectionalListStoreItem* next;
  BidirectionalListStoreItem* prev;
  T value;
};

// Doubly linked list whose values live in nodes from the list's own pool, the
// system default pool unless one is given. A list that lies in a
// compiled-data image has no pool: its nodes are the image's, and it only
// unlinks them.
template <typename T>
class BidirectionalList {
 public:
  using Node = BidirectionalListStoreItem<T>;

  class Iterator {
   public:
    explicit Iterator(Node* node) : node_(node) {}
    T& operator*() const { return node_->value; }
    Iterator& operator++() {
      node_ = node_->next;
      return *this;
    }
    bool operator==(const Iterator& other) const { return node_ == other.node_; }

   private:
    Node* node_;
  };

  BidirectionalList() : pool_(mem::getSystemDefaultPool()) {}
  explicit BidirectionalList(const mem::PoolRef& pool) : pool_(pool) {}
  BidirectionalList(const BidirectionalList&) = delete;
  BidirectionalList& operator=(const BidirectionalList&) = delete;
  ~BidirectionalList() { clear(); }

  Node* head() const { return head_; }
  Node* tail() const { return tail_; }
  std::uint32_t count() const { return count_; }
  bool empty() const { return count_ == 0; }
  const mem::PoolRef& pool() const { return pool_; }

  Iterator begin() const { return Iterator(head_); }
  Iterator end() const { return Iterator(nullptr); }

  // False, the list unchanged, when the pool has no room for the node.
  bool pushBack(const T& value) { return emplaceBack(value) != nullptr; }

  // Appends a value built in a new node; null, the list unchanged, when there is no room.
  template <typename... Args>
  Node* emplaceBack(Args&&... args) {
    if (!pool_) return nullptr;
    void* block = pool_->allocate(sizeof(Node), alignof(Node), mem::ownCodeAddress(), mem::kKindRaw);
    if (!block) return nullptr;
    Node* node = new (block) Node{nullptr, tail_, T(std::forward<Args>(args)...)};
    if (tail_)
      tail_->next = node;
    else
      head_ = node;
    tail_ = node;
    ++count_;
    return node;
  }

  // Unlinks the node; a node from the pool is destroyed with its value.
  void erase(Node* node) {
    (node->prev ? node->prev->next : head_) = node->next;
    (node->next ? node->next->prev : tail_) = node->prev;
    --count_;
    if (!pool_) return;
    node->~Node();
    pool_->free(node, mem::ownCodeAddress(), mem::kKindRaw);
  }

  void clear() {
    while (head_) erase(head_);
  }

  // Clears the list, then lets its pool go.
  void releasePool() {
    clear();
    pool_ = mem::PoolRef();
  }

 private:
  template <typename>
  friend struct datacompile::Describe;

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  std::uint32_t count_ = 0;
  mem::PoolRef pool_;
};

}  // namespace cstl
