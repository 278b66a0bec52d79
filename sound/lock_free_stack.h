#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// A multi-producer stack of nodes linked through one pointer-sized word of
// each node. The head is one 64-bit word: a 48-bit node address beside a
// 16-bit count of changes, so a node that was popped and pushed again makes
// the head compare unequal, with no 16-byte compare-and-swap.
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
  void* peek() const { return address(head_.load(std::memory_order_acquire)); }
  bool empty() const { return address(head_.load(std::memory_order_acquire)) == nullptr; }

  void* next(void* node) const;
  void setNext(void* node, void* next) const;

 private:
  static constexpr int kAddressBits = 48;
  static constexpr std::uint64_t kAddressMask = (std::uint64_t{1} << kAddressBits) - 1;

  static void* address(std::uint64_t head) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(head & kAddressMask)); }
  static std::uint64_t advance(std::uint64_t head, void* top);

  std::atomic<std::uint64_t> head_{0};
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
