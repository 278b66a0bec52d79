#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "core/mem/allocation.h"
#include "core/mem/block_kind.h"

namespace datacompile {
template <typename T>
struct Describe;
}

namespace cstl {

// Doubly linked list of small values (pointers as a rule) whose nodes come from
// the list's own pool, the system default pool unless one is given.
template <typename T>
class BidirectionalList {
  static_assert(std::is_trivially_copyable_v<T>, "values are copied bytewise between nodes");

 public:
  struct Node {
    Node* prev;
    Node* next;
    T value;
  };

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
  bool pushBack(const T& value) {
    void* block = pool_->allocate(sizeof(Node), alignof(Node), mem::ownCodeAddress(), mem::kKindRaw);
    if (!block) return false;
    Node* node = new (block) Node{tail_, nullptr, value};
    if (tail_)
      tail_->next = node;
    else
      head_ = node;
    tail_ = node;
    ++count_;
    return true;
  }

  // Frees the nodes; the values themselves are the caller's.
  void clear() {
    for (Node* node = head_; node;) {
      Node* next = node->next;
      pool_->free(node, mem::ownCodeAddress(), mem::kKindRaw);
      node = next;
    }
    head_ = tail_ = nullptr;
    count_ = 0;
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
