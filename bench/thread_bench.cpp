/*
 * Measures the small costs of the clock, semaphore, component and thread wrappers, all driven from
 * the benchmark's own thread. The three clock benchmarks share one loop and differ only in the
 * source they hand it.
 */
#include <benchmark/benchmark.h>

#include "core/crt/example_components.h"
#include "core/thread/semaphore.h"
#include "core/thread/thread_object.h"
#include "core/timer/clock.h"

namespace {

void clockTicks(benchmark::State& state, const timer::detail::Source& source) {
  timer::detail::Clock clock;
  // The source is set once before the loop, so only reading the ticks is timed.
  clock.begin(source);
  for (auto _ : state) benchmark::DoNotOptimize(clock.ticks());
}

void BM_ClockMilliseconds(benchmark::State& state) { clockTicks(state, timer::detail::kMillisecondSource); }
BENCHMARK(BM_ClockMilliseconds);

void BM_ClockCounter(benchmark::State& state) { clockTicks(state, timer::detail::counterSource()); }
BENCHMARK(BM_ClockCounter);

void BM_ClockRestrictedCounter(benchmark::State& state) {
  clockTicks(state, timer::detail::restrictedCounterSource());
}
BENCHMARK(BM_ClockRestrictedCounter);

void BM_TimeUs(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(timer::getTimeUs());
}
BENCHMARK(BM_TimeUs);

void BM_SemaphoreReleaseAndWait(benchmark::State& state) {
  thread::Semaphore s(1);
  for (auto _ : state) {
    // Releasing first leaves a count for the wait to take, as no other thread is there to wake it.
    s.release();
    s.wait();
  }
}
BENCHMARK(BM_SemaphoreReleaseAndWait);

// A second reference to a running component: lock, count, unlock.
void BM_ComponentAcquireRelease(benchmark::State& state) {
  // This outer reference keeps the count above zero, so the timed pairs neither start nor stop the
  // component.
  crt::detail::NoOperationSentinel::acquire();
  for (auto _ : state) {
    benchmark::DoNotOptimize(crt::detail::NoOperationSentinel::acquire());
    crt::detail::NoOperationSentinel::release();
  }
  crt::detail::NoOperationSentinel::release();
}
BENCHMARK(BM_ComponentAcquireRelease);

class Empty : public thread::ThreadObject {
 public:
  Empty() : ThreadObject({thread::Priority(0), thread::StackSize::systemDefault()}, "bench") {}
  // Joins before this part of the object is gone, since the thread calls the virtual run(). After
  // BM_ThreadStartJoin's own join this is a second call, which join() has to accept.
  ~Empty() override { join(); }

 protected:
  void run() override {}
};

void BM_ThreadStartJoin(benchmark::State& state) {
  for (auto _ : state) {
    // A new object each round, so its construction and destruction are timed too.
    Empty t;
    t.start();
    t.join();
  }
}
BENCHMARK(BM_ThreadStartJoin);

}  // namespace
