#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// A multi-producer stack of nodes linked through one pointer-sized word of
// each node. The head is the top node beside a 64-bit count of changes,
// swapped together by one 16-byte compare-and-swap: a node that was popped
// and pushed again makes the head compare unequal, and the count never comes
// round again while a pop is preempted.
namespace sound {

class LockFreeStack {
 public:
  // linkOffset: where the link word lies in every node.
  explicit LockFreeStack(std::size_t linkOffset) : linkOffset_(linkOffset) {}
  LockFreeStack(const LockFreeStack&) = delete;
  LockFreeStack& operator=(const LockFreeStack&) = delete;

  void push(void* node) { pushChain(node, node); }
  // first ... last are already linked to each other.
  void pushChain(void* first, void* last);
  // Null when empty.
  void* pop();
  // The whole stack, newest first; the stack is left empty.
  void* detachAll();
  // The top node without taking it; null when empty.
  void* peek() const { return head_.load(std::memory_order_acquire).top; }
  bool empty() const { return peek() == nullptr; }

  void* next(void* node) const;
  void setNext(void* node, void* next) const;

 private:
  struct alignas(16) Head {
    void* top;
    std::uint64_t changes;
  };

  static Head advance(Head head, void* top) { return {top, head.changes + 1}; }

  std::atomic<Head> head_{Head{nullptr, 0}};
  std::size_t linkOffset_;
};

// A stack of nodes of type Node, linked through their member `next`.
template <typename Node>
class TypedLockFreeStack : public LockFreeStack {
 public:
  TypedLockFreeStack() : LockFreeStack(offsetof(Node, next)) {}
  void push(Node* node) { LockFreeStack::push(node); }
  void pushChain(Node* first, Node* last) { LockFreeStack::pushChain(first, last); }
  Node* pop() { return static_cast<Node*>(LockFreeStack::pop()); }
  Node* detachAll() { return static_cast<Node*>(LockFreeStack::detachAll()); }
};

}  // namespace sound
