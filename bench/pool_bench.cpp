// Allocation and free throughput of the engine's pools beside the C library's
// malloc, mimalloc and jemalloc, on the same traces: sizes 16-1024 ("mixed"),
// 16-128 ("small", what the script interpreter asks for) or 1024 only ("own",
// the fixed-size pool's own block size), batches of 64 blocks freed in reverse
// ("lifo") or shuffled ("random") order, one thread or four. mimalloc and
// jemalloc are opened privately and called through their own interfaces, so
// malloc stays the C library's for everything else in the run.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "core/mem/allocation.h"
#include "core/mem/ext/loki/small_obj_pool.h"
#include "core/mem/pool_factory.h"

namespace {

constexpr int kBatch = 64;
constexpr int kTcacheBatch = 7;
constexpr int kBatches = 16;

struct Trace {
  std::vector<std::size_t> sizes;       // kBatches * kBatch
  std::vector<std::uint8_t> freeOrder;  // per batch, a permutation of 0..kBatch-1
};

// Sizes from 16 to maxSize, or maxSize alone when `own`.
Trace makeTrace(std::size_t maxSize, bool own, bool random, unsigned seed, int batch) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::size_t> size(own ? maxSize : 16, maxSize);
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
void runTrace(benchmark::State& state, Alloc& a, std::size_t maxSize, bool own, bool random, int n) {
  Trace t = makeTrace(maxSize, own, random, 1234u + static_cast<unsigned>(state.thread_index()), n);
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

void BM_Malloc(benchmark::State& state, std::size_t maxSize, bool own, bool random, int n = kBatch) {
  Malloc a;
  runTrace(state, a, maxSize, own, random, n);
}

// An allocator library opened without joining the program's symbols, its
// allocation and free functions looked up by name.
struct OpenedAllocator {
  OpenedAllocator(const char* library, const char* allocName, const char* freeName) {
    handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      error = dlerror();
      return;
    }
    allocFn = dlsym(handle, allocName);
    freeFn = dlsym(handle, freeName);
    if (!allocFn || !freeFn) error = std::string(library) + " lacks " + allocName + " or " + freeName;
  }
  void* handle = nullptr;
  void* allocFn = nullptr;
  void* freeFn = nullptr;
  std::string error;
};

struct Mimalloc {
  static OpenedAllocator& library() {
    static OpenedAllocator opened("libmimalloc.so.2", "mi_malloc", "mi_free");
    return opened;
  }
  void* allocate(std::size_t n) { return reinterpret_cast<void* (*)(std::size_t)>(library().allocFn)(n); }
  void free(void* p, std::size_t) { reinterpret_cast<void (*)(void*)>(library().freeFn)(p); }
};

struct Jemalloc {
  static OpenedAllocator& library() {
    static OpenedAllocator opened("libjemalloc.so.2", "mallocx", "dallocx");
    return opened;
  }
  void* allocate(std::size_t n) { return reinterpret_cast<void* (*)(std::size_t, int)>(library().allocFn)(n, 0); }
  void free(void* p, std::size_t) { reinterpret_cast<void (*)(void*, int)>(library().freeFn)(p, 0); }
};

template <typename Alloc>
void BM_Opened(benchmark::State& state, std::size_t maxSize, bool own, bool random, int n = kBatch) {
  const OpenedAllocator& opened = Alloc::library();
  if (!opened.error.empty()) {
    state.SkipWithError(opened.error.c_str());
    return;
  }
  Alloc a;
  runTrace(state, a, maxSize, own, random, n);
}
void BM_Mimalloc(benchmark::State& state, std::size_t maxSize, bool own, bool random, int n = kBatch) {
  BM_Opened<Mimalloc>(state, maxSize, own, random, n);
}
void BM_Jemalloc(benchmark::State& state, std::size_t maxSize, bool own, bool random, int n = kBatch) {
  BM_Opened<Jemalloc>(state, maxSize, own, random, n);
}

// Wall-clock time, so that the threaded runs report the total throughput.
// Batches of 64 overflow glibc's per-thread cache (7 blocks per size class),
// so "tcache" frees batches of 7, which it always keeps.
#define TRACES(fn)                                                                                    \
  BENCHMARK_CAPTURE(fn, mixed_lifo, 1024, false, false)->Threads(1)->Threads(4)->UseRealTime();       \
  BENCHMARK_CAPTURE(fn, mixed_random, 1024, false, true)->Threads(1)->Threads(4)->UseRealTime();      \
  BENCHMARK_CAPTURE(fn, small_lifo, 128, false, false)->Threads(1)->Threads(4)->UseRealTime();        \
  BENCHMARK_CAPTURE(fn, small_random, 128, false, true)->Threads(1)->Threads(4)->UseRealTime();       \
  BENCHMARK_CAPTURE(fn, own_random, 1024, true, true)->Threads(1)->Threads(4)->UseRealTime();         \
  BENCHMARK_CAPTURE(fn, tcache_random, 128, false, true, kTcacheBatch)->Threads(1)->Threads(4)->UseRealTime()

TRACES(BM_Malloc);
TRACES(BM_Mimalloc);
TRACES(BM_Jemalloc);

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

void BM_BufferPool(benchmark::State& state, std::size_t maxSize, bool own, bool random, int n = kBatch) {
  FromPool a{sharedBufferPool().get()};
  runTrace(state, a, maxSize, own, random, n);
}

// Blocks of the largest size of the trace, lock-free, shared by the threads.
void BM_FixedSizePool(benchmark::State& state, std::size_t maxSize, bool own, bool random, int n = kBatch) {
  static const mem::PoolRef pool = mem::createFixedSizePoolFromHost("bench", 4096, 1024, mem::getSystemDefaultPool());
  FromPool a{pool.get()};
  runTrace(state, a, maxSize, own, random, n);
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

void BM_SmallObjPool(benchmark::State& state, std::size_t maxSize, bool own, bool random, int n = kBatch) {
  SmallObj a;
  runTrace(state, a, maxSize, own, random, n);
}

TRACES(BM_BufferPool);
TRACES(BM_FixedSizePool);
TRACES(BM_SmallObjPool);

}  // namespace

// jemalloc keeps its thread-locals in the static TLS block, where a library
// opened after start-up finds room only if the loader set some aside: the
// run starts once more with the loader told to.
int main(int argc, char** argv) {
  constexpr const char* kRoom = "glibc.rtld.optional_static_tls=65536";
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if (!tunables || !std::strstr(tunables, "optional_static_tls")) {
    std::string value = tunables && *tunables ? std::string(tunables) + ":" + kRoom : std::string(kRoom);
    setenv("GLIBC_TUNABLES", value.c_str(), 1);
    execv("/proc/self/exe", argv);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
