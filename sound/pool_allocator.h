#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

#include "sound/lock_free_stack.h"

// Fixed-size node allocators over the sound pool, lock-free on both ends. A
// freed node goes on its allocator's free list and stays there until a purge
// hands every free node back to the pool. A purge frees nothing a pop on
// another thread may still read: it waits for the pops that began before it.
namespace sound {

class BasePoolAllocator {
 public:
  BasePoolAllocator(std::size_t nodeSize, std::size_t nodeAlign);
  virtual ~BasePoolAllocator();
  BasePoolAllocator(const BasePoolAllocator&) = delete;
  BasePoolAllocator& operator=(const BasePoolAllocator&) = delete;

  // Returns every free node to the sound pool, once no pop that may have
  // seen them is still running.
  virtual void purge();

  // A node from the free list, else a new one from the sound pool; null when
  // the pool has nothing (after its own purge and retry).
  void* allocate();
  void free(void* node);
  // first ... last, linked through the free list's own link word.
  void freeChain(void* first, void* last);

  std::size_t nodeSize() const { return nodeSize_; }
  std::size_t nodeAlign() const { return nodeAlign_; }
  BasePoolAllocator* nextAllocator() const { return next_; }
  // The allocator built last; the chain runs through every allocator.
  static BasePoolAllocator* firstAllocator();

 private:
  void* popFree();

  BasePoolAllocator* next_;
  LockFreeStack free_;
  // Pops count themselves in the slot of the epoch they began in; a purge
  // moves the epoch on and waits for the old slot to empty.
  std::atomic<std::uint32_t> popEpoch_{0};
  std::atomic<std::uint32_t> popping_[2] = {};
  std::mutex purging_;
  std::size_t nodeSize_;
  std::size_t nodeAlign_;
};

// Purges every allocator of the chain.
void purgePoolAllocators();

// The subsystem's node groups, named by the size and alignment their nodes
// have in the 32-bit layout. Each group keeps its own free list and is sized
// for the largest native node it serves; only these groups exist.
template <std::size_t Size, std::size_t Align>
struct PoolGroup;
// Audio-instance nodes of resource instances: {instance, next}.
template <> struct PoolGroup<8, 4> { static constexpr std::size_t kSize = 16, kAlign = 8; };
// Emitter parameter values: {parameter, value, next}.
template <> struct PoolGroup<12, 4> { static constexpr std::size_t kSize = 24, kAlign = 8; };
// Timed action entries of emitters: {next, prev, action, due}.
template <> struct PoolGroup<16, 4> { static constexpr std::size_t kSize = 32, kAlign = 8; };
// The engine's 16-byte request nodes: at most {slot, pointer, reserved, next}.
template <> struct PoolGroup<16, 8> { static constexpr std::size_t kSize = 32, kAlign = 8; };
// Emitter-parameter requests: {slot, parameter, value, reserved, next}.
template <> struct PoolGroup<24, 8> { static constexpr std::size_t kSize = 32, kAlign = 8; };
// The object groups hold at most twice the 32-bit size (every word a pointer).
// Resource instances and blend audio instances.
template <> struct PoolGroup<32, 4> { static constexpr std::size_t kSize = 64, kAlign = 8; };
// Simple audio instances.
template <> struct PoolGroup<60, 4> { static constexpr std::size_t kSize = 120, kAlign = 8; };
// Composite audio instances (sequence and random players).
template <> struct PoolGroup<96, 16> { static constexpr std::size_t kSize = 192, kAlign = 16; };

template <std::size_t Size, std::size_t Align>
class PoolAllocator : public BasePoolAllocator {
 public:
  static constexpr std::size_t kNodeSize = std::max<std::size_t>(PoolGroup<Size, Align>::kSize, 16);
  static constexpr std::size_t kNodeAlign = std::max<std::size_t>(PoolGroup<Size, Align>::kAlign, 8);

  PoolAllocator() : BasePoolAllocator(kNodeSize, kNodeAlign) {}

  // The one allocator of the group, linked into the chain before main runs.
  static PoolAllocator& instance() { return instance_; }

  // Builds a T in a node of this group; null when no node could be had.
  template <typename T, typename... Args>
  static T* create(Args&&... args) {
    static_assert(sizeof(T) <= kNodeSize && alignof(T) <= kNodeAlign, "the node does not fit its group");
    void* node = instance_.allocate();
    return node ? new (node) T(std::forward<Args>(args)...) : nullptr;
  }
  template <typename T>
  static void destroy(T* object) {
    if (!object) return;
    object->~T();
    instance_.free(object);
  }
  // Gives back a null-ended chain of T linked through their `next` in one
  // exchange; a T that links through its node's last word lies on the free
  // list as it is.
  template <typename T>
  static void destroyChain(T* first) {
    static_assert(std::is_trivially_destructible_v<T>, "chain nodes are given back unchanged");
    static_assert(offsetof(T, next) == kNodeSize - sizeof(void*), "the link is not the node's last word");
    if (!first) return;
    T* last = first;
    while (last->next) last = last->next;
    instance_.freeChain(first, last);
  }

 private:
  static PoolAllocator instance_;
};

template <std::size_t Size, std::size_t Align>
PoolAllocator<Size, Align> PoolAllocator<Size, Align>::instance_;

}  // namespace sound

namespace sound {
extern template class PoolAllocator<8, 4>;
extern template class PoolAllocator<12, 4>;
extern template class PoolAllocator<16, 4>;
extern template class PoolAllocator<16, 8>;
extern template class PoolAllocator<24, 8>;
extern template class PoolAllocator<32, 4>;
extern template class PoolAllocator<60, 4>;
extern template class PoolAllocator<96, 16>;
}  // namespace sound
