// findEvent by name over a project of 2,000 events (the name's hash, then a
// lower-bound search of the sorted table), beside std::unordered_map lookups
// of the same names, in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "sound/engine/hash_name.h"
#include "sound/engine/project.h"

namespace {

constexpr int kEvents = 2000;

struct Table {
  Table() {
    for (int i = 0; i < kEvents; ++i) names.push_back("vehicle/engine_event_" + std::to_string(i * 7919 % 10007));
    events.resize(kEvents);
    for (int i = 0; i < kEvents; ++i) events[i].nameHash = sound::engine::hashName(names[i].c_str());
    std::sort(events.begin(), events.end(),
              [](const sound::engine::Event& a, const sound::engine::Event& b) { return a.nameHash < b.nameHash; });
    project.events = {events.data(), kEvents};
    for (sound::engine::Event& e : events)
      for (const std::string& n : names)
        if (sound::engine::hashName(n.c_str()) == e.nameHash) map.emplace(n, &e);
    // Looked up in a scattered order, so that neither side walks memory in order.
    for (int i = 0; i < kEvents; ++i) order.push_back(names[static_cast<std::size_t>(i * 613 % kEvents)]);
  }
  std::vector<std::string> names, order;
  std::vector<sound::engine::Event> events;
  sound::engine::Project project;
  std::unordered_map<std::string, sound::engine::Event*> map;
};

Table& table() {
  static Table t;
  return t;
}

void BM_FindEvent(benchmark::State& state) {
  Table& t = table();
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& name = t.order[i];
    benchmark::DoNotOptimize(t.project.findEvent(sound::engine::hashName(name.c_str())));
    i = i + 1 == t.order.size() ? 0 : i + 1;
  }
}
BENCHMARK(BM_FindEvent);

// The hash alone, the part of findEvent that the format fixes.
void BM_HashName(benchmark::State& state) {
  Table& t = table();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sound::engine::hashName(t.order[i].c_str()));
    i = i + 1 == t.order.size() ? 0 : i + 1;
  }
}
BENCHMARK(BM_HashName);

void BM_UnorderedMapFind(benchmark::State& state) {
  Table& t = table();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(t.map.find(t.order[i]));
    i = i + 1 == t.order.size() ? 0 : i + 1;
  }
}
BENCHMARK(BM_UnorderedMapFind);

}  // namespace
