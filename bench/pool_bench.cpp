// Allocation and free throughput of the engine's pools beside the C library's
// malloc, on the same traces: sizes 16-1024 ("mixed") or 16-128 ("small", what
// the script interpreter asks for), batches of 64 blocks freed in reverse
// ("lifo") or shuffled ("random") order, one thread or four. Built once per
// allocator: linked with mimalloc or jemalloc, malloc is theirs and only the
// malloc runs are compiled.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#ifndef VEL_BENCH_MALLOC_ONLY
#include "core/mem/allocation.h"
#include "core/mem/ext/loki/small_obj_pool.h"
#include "core/mem/pool_factory.h"
#endif

#ifndef VEL_BENCH_ALLOCATOR
#define VEL_BENCH_ALLOCATOR "glibc"
#endif

namespace {

constexpr int kBatch = 64;
constexpr int kTcacheBatch = 7;
constexpr int kBatches = 16;

struct Trace {
  std::vector<std::size_t> sizes;       // kBatches * kBatch
  std::vector<std::uint8_t> freeOrder;  // per batch, a permutation of 0..kBatch-1
};

Trace makeTrace(std::size_t maxSize, bool random, unsigned seed, int batch) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::size_t> size(16, maxSize);
  Trace t;
  for (int i = 0; i < kBatches * batch; ++i) t.sizes.push_back(size(rng));
  for (int b = 0; b < kBatches; ++b) {
    std::vector<std::uint8_t> order(batch);
    for (int i = 0; i < batch; ++i) order[i] = static_cast<std::uint8_t>(batch - 1 - i);
    if (random) std::shuffle(order.begin(), order.end(), rng);
    t.freeOrder.insert(t.freeOrder.end(), order.begin(), order.end());
  }
  return t;
}

template <typename Alloc>
void runTrace(benchmark::State& state, Alloc& a, std::size_t maxSize, bool random, int n) {
  Trace t = makeTrace(maxSize, random, 1234u + static_cast<unsigned>(state.thread_index()), n);
  void* blocks[kBatch];
  int batch = 0;
  for (auto _ : state) {
    const std::size_t* sizes = &t.sizes[batch * n];
    const std::uint8_t* order = &t.freeOrder[batch * n];
    for (int i = 0; i < n; ++i) {
      blocks[i] = a.allocate(sizes[i]);
      if (!blocks[i]) {
        state.SkipWithError("allocation failed");
        return;
      }
      *static_cast<char*>(blocks[i]) = 1;
    }
    for (int i = 0; i < n; ++i) a.free(blocks[order[i]], sizes[order[i]]);
    benchmark::ClobberMemory();
    batch = (batch + 1) % kBatches;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * n);
}

struct Malloc {
  void* allocate(std::size_t n) { return std::malloc(n); }
  void free(void* p, std::size_t) { std::free(p); }
};

void BM_Malloc(benchmark::State& state, std::size_t maxSize, bool random, int n = kBatch) {
  Malloc a;
  runTrace(state, a, maxSize, random, n);
  state.SetLabel(VEL_BENCH_ALLOCATOR);
}

// Wall-clock time, so that the threaded runs report the total throughput.
// Batches of 64 overflow glibc's per-thread cache (7 blocks per size class),
// so "tcache" frees batches of 7, which it always keeps.
#define TRACES(fn)                                                                       \
  BENCHMARK_CAPTURE(fn, mixed_lifo, 1024, false)->Threads(1)->Threads(4)->UseRealTime(); \
  BENCHMARK_CAPTURE(fn, mixed_random, 1024, true)->Threads(1)->Threads(4)->UseRealTime(); \
  BENCHMARK_CAPTURE(fn, small_lifo, 128, false)->Threads(1)->Threads(4)->UseRealTime();   \
  BENCHMARK_CAPTURE(fn, small_random, 128, true)->Threads(1)->Threads(4)->UseRealTime(); \
  BENCHMARK_CAPTURE(fn, tcache_random, 128, true, kTcacheBatch)->Threads(1)->Threads(4)->UseRealTime()

TRACES(BM_Malloc);

#ifndef VEL_BENCH_MALLOC_ONLY

// One locked buffer pool on the default pool, shared by the threads, as the
// game's named pools are.
const mem::PoolRef& sharedBufferPool() {
  static const mem::PoolRef pool = mem::createBufferPool("bench", 64u << 20, mem::getSystemDefaultPool(), true);
  return pool;
}

struct FromPool {
  mem::Pool* pool;
  void* allocate(std::size_t n) { return pool->allocate(n, 8, 0, mem::kKindRaw); }
  void free(void* p, std::size_t) { pool->free(p, 0, mem::kKindRaw); }
};

void BM_BufferPool(benchmark::State& state, std::size_t maxSize, bool random, int n = kBatch) {
  FromPool a{sharedBufferPool().get()};
  runTrace(state, a, maxSize, random, n);
}

// Blocks of the largest size of the trace, lock-free, shared by the threads.
void BM_FixedSizePool(benchmark::State& state, std::size_t maxSize, bool random, int n = kBatch) {
  static const mem::PoolRef pool = mem::createFixedSizePoolFromHost("bench", 4096, 1024, mem::getSystemDefaultPool());
  FromPool a{pool.get()};
  runTrace(state, a, maxSize, random, n);
}

// One small-object pool per thread (one per interpreter) over the shared buffer pool.
struct SmallObj {
  alignas(mem::ext::loki::SmallObjPool) unsigned char storage[sizeof(mem::ext::loki::SmallObjPool)];
  mem::ext::loki::SmallObjPool* pool =
      new (storage) mem::ext::loki::SmallObjPool(sharedBufferPool(), 4096, 1024, 16);
  mem::PoolRef ref{pool};
  void* allocate(std::size_t n) { return pool->allocate(n, 16, 0, mem::kKindRaw); }
  void free(void* p, std::size_t n) { pool->freeSized(p, n); }
};

void BM_SmallObjPool(benchmark::State& state, std::size_t maxSize, bool random, int n = kBatch) {
  SmallObj a;
  runTrace(state, a, maxSize, random, n);
}

TRACES(BM_BufferPool);
TRACES(BM_FixedSizePool);
TRACES(BM_SmallObjPool);

#endif

}  // namespace
