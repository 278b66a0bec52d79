/*
 * Times the CRC-32 code and the memory entry points against common peers: the CRC beside its table
 * version and zlib, pool allocation beside global new and malloc. The CRC runs share one seeded
 * byte generator, so for a given size they all read the same data. The allocation runs free each
 * block before taking the next, so they measure the cheapest reuse path rather than a growing
 * heap.
 */
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "core/crc/crc32.h"
#include "core/mem/allocation.h"

namespace {

// The fixed seed makes the bytes the same in every run; each one is the low 8 bits of a 32-bit
// draw.
std::vector<unsigned char> randomBytes(std::size_t n) {
  std::vector<unsigned char> v(n);
  std::mt19937 rng(1);
  for (auto& b : v) b = static_cast<unsigned char>(rng());
  return v;
}

void BM_Crc32(benchmark::State& state) {
  auto data = randomBytes(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(crc::crc32(data.data(), data.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32)->Arg(64)->Arg(1 << 20);

// The slicing-by-8 fallback, for processors without carry-less multiplication.
void BM_Crc32Tables(benchmark::State& state) {
  auto data = randomBytes(static_cast<std::size_t>(state.range(0)));
  // The starting register ~0u is passed by hand, since this calls the update step directly.
  for (auto _ : state) benchmark::DoNotOptimize(crc::detail::crc32UpdateTables(~0u, data.data(), data.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32Tables)->Arg(64)->Arg(1 << 20);

void BM_Crc32Zlib(benchmark::State& state) {
  auto data = randomBytes(static_cast<std::size_t>(state.range(0)));
  // The leading :: picks zlib's global function; zlib takes 0 as the starting value.
  for (auto _ : state) benchmark::DoNotOptimize(::crc32(0, data.data(), static_cast<uInt>(data.size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32Zlib)->Arg(64)->Arg(1 << 20);

void BM_GlobalNewDelete(benchmark::State& state) {
  for (auto _ : state) {
    // Calls the operator directly because a compiler may remove a matching new and delete
    // expression pair.
    void* p = ::operator new(static_cast<std::size_t>(state.range(0)));
    benchmark::DoNotOptimize(p);
    ::operator delete(p);
  }
}
BENCHMARK(BM_GlobalNewDelete)->Arg(16)->Arg(256);

void BM_EntryPointAllocate(benchmark::State& state) {
  // Fetched before the loop so that finding the pool is not timed.
  mem::PoolRef pool = mem::getSystemDefaultPool();
  for (auto _ : state) {
    void* p = mem::allocate(static_cast<std::size_t>(state.range(0)), mem::kPool, 0, pool);
    benchmark::DoNotOptimize(p);
    mem::deallocate(p, pool, 0, mem::kKindObject);
  }
}
BENCHMARK(BM_EntryPointAllocate)->Arg(16)->Arg(256);

void BM_MallocFree(benchmark::State& state) {
  for (auto _ : state) {
    void* p = std::malloc(static_cast<std::size_t>(state.range(0)));
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}
BENCHMARK(BM_MallocFree)->Arg(16)->Arg(256);

}  // namespace
