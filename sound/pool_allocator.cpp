#include "sound/pool_allocator.h"

#include <atomic>
#include <thread>

#include "core/mem/block_kind.h"
#include "sound/system.h"

namespace sound {

namespace {

std::atomic<BasePoolAllocator*> gChain{nullptr};

}  // namespace

// A free node links through its last pointer-sized word, as request nodes do.
BasePoolAllocator::BasePoolAllocator(std::size_t nodeSize, std::size_t nodeAlign)
    : next_(nullptr), free_(nodeSize - sizeof(void*)), nodeSize_(nodeSize), nodeAlign_(nodeAlign) {
  BasePoolAllocator* head = gChain.load(std::memory_order_relaxed);
  do {
    next_ = head;
  } while (!gChain.compare_exchange_weak(head, this, std::memory_order_release, std::memory_order_relaxed));
}

// Allocators live as long as the process; the chain is not unlinked, and a
// purge after this one finds an empty list.
BasePoolAllocator::~BasePoolAllocator() { purge(); }

BasePoolAllocator* BasePoolAllocator::firstAllocator() { return gChain.load(std::memory_order_acquire); }

void BasePoolAllocator::purge() {
  std::lock_guard<std::mutex> onePurge(purging_);
  void* node = free_.detachAll();
  if (!node) return;
  // A pop that read the head before the detach may still read a link of the
  // chain. Pops that begin from here on see the head without it.
  std::uint32_t epoch = popEpoch_.fetch_add(1, std::memory_order_seq_cst);
  while (popping_[epoch & 1].load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
  mem::Pool* pool = getMemoryPool().get();
  while (node) {
    void* next = free_.next(node);
    // destroySystem purges before it lets the pool go, so a node freed later
    // has no pool to return to and stays with the process.
    if (pool) pool->free(node, mem::ownCodeAddress(), mem::kKindRaw);
    node = next;
  }
}

void* BasePoolAllocator::popFree() {
  std::uint32_t epoch = popEpoch_.load(std::memory_order_seq_cst);
  for (;;) {
    popping_[epoch & 1].fetch_add(1, std::memory_order_seq_cst);
    // Counted under an epoch a purge has already left: it would not wait for us.
    std::uint32_t now = popEpoch_.load(std::memory_order_seq_cst);
    if (now == epoch) break;
    popping_[epoch & 1].fetch_sub(1, std::memory_order_release);
    epoch = now;
  }
  void* node = free_.pop();
  popping_[epoch & 1].fetch_sub(1, std::memory_order_release);
  return node;
}

void* BasePoolAllocator::allocate() {
  if (void* node = popFree()) return node;
  mem::Pool* pool = getMemoryPool().get();
  return pool ? pool->allocate(nodeSize_, nodeAlign_, MEM_CALLER_ADDRESS(), mem::kKindRaw) : nullptr;
}

void BasePoolAllocator::free(void* node) {
  if (node) free_.push(node);
}

void BasePoolAllocator::freeChain(void* first, void* last) { free_.pushChain(first, last); }

void purgePoolAllocators() {
  for (BasePoolAllocator* a = BasePoolAllocator::firstAllocator(); a; a = a->nextAllocator()) a->purge();
}

template class PoolAllocator<8, 4>;
template class PoolAllocator<12, 4>;
template class PoolAllocator<16, 4>;
template class PoolAllocator<16, 8>;
template class PoolAllocator<24, 8>;
template class PoolAllocator<32, 4>;
template class PoolAllocator<60, 4>;
template class PoolAllocator<96, 16>;

}  // namespace sound
