// The name table of external data beside std::unordered_map with a hash and
// an equality that fold letter case and separators, over the same 15,000 paths.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "datamng/data_management.h"
#include "datamng/ext_pointer_table.h"
#include "core/vel/path.h"

namespace {

constexpr int kNames = 15000;

// Folds ASCII letters only; other bytes pass through unchanged.
char fold(char c) {
  if (c == '\\') return '/';
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// The map needs names that FoldedEqual calls equal to hash alike, so the characters are folded
// before they are mixed in: "A\b" and "a/B" both hash as "a/b". A change to what the comparison
// folds must be made in fold too.
struct FoldedHash {
  std::size_t operator()(const std::string& s) const {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    // The cast to unsigned char keeps a byte above 127 from being sign-extended into the upper
    // bits of the hash.
    for (char c : s) h = (h ^ static_cast<unsigned char>(fold(c))) * 1099511628211ull;
    return static_cast<std::size_t>(h);
  }
};

struct FoldedEqual {
  bool operator()(const std::string& a, const std::string& b) const { return vel::path::compare(a.c_str(), b.c_str()) == 0; }
};

using FoldedMap = std::unordered_map<std::string, int, FoldedHash, FoldedEqual>;

// Game-like paths, and the same paths spelt as another tool would.
struct Names {
  std::vector<std::string> stored, asked;
  Names() {
    const char* folders[] = {"textures/level01", "textures/cars", "geometry/props", "scenes/menu", "sound/banks"};
    for (int i = 0; i < kNames; ++i) {
      // The multiplier and the prime modulus give 15,000 different numbers in scattered order, so
      // no insert meets a duplicate. For i = 13 the folder is scenes/menu and the number 102947 %
      // 100003 = 2944, giving "scenes/menu/Item_2944.dds". The largest product, about 119 million,
      // fits an int.
      std::string s = std::string(folders[i % 5]) + "/Item_" + std::to_string(i * 7919 % 100003) + ".dds";
      stored.push_back(s);
      // The stored copy is already taken, so s can be respelt in place: the name above becomes
      // "SCENES\MENU\ITEM_2944.DDS".
      for (char& c : s) c = c == '/' ? '\\' : (c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
      asked.push_back(s);
    }
  }
};

const Names& names() {
  static const Names n;
  return n;
}

// Leaves the data management initialized, so each caller must pair it with datamng::shutdown().
void fillTable() {
  datamng::initialize("", kNames, datamng::kGameCommonPoolSize);
  for (const std::string& s : names().stored) datamng::ExtPointerTable::get()->findOrInsert(s.c_str());
}

void BM_NameTableInsert(benchmark::State& state) {
  for (auto _ : state) {
    // Set-up and shutdown of the table are inside the timing, as the map's construction and
    // destruction are in its own benchmark.
    fillTable();
    benchmark::DoNotOptimize(datamng::ExtPointerTable::get()->nodeCount());
    datamng::shutdown();
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_NameTableInsert)->Unit(benchmark::kMillisecond);

void BM_UnorderedMapInsert(benchmark::State& state) {
  for (auto _ : state) {
    FoldedMap map;
    for (const std::string& s : names().stored) map.emplace(s, 0);
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_UnorderedMapInsert)->Unit(benchmark::kMillisecond);

void BM_NameTableLookup(benchmark::State& state) {
  // Filled once outside the loop, so only the finds are timed.
  fillTable();
  datamng::ExtPointerTable* table = datamng::ExtPointerTable::get();
  for (auto _ : state) {
    for (const std::string& s : names().asked) benchmark::DoNotOptimize(table->find(s.c_str()));
  }
  state.SetItemsProcessed(state.iterations() * kNames);
  datamng::shutdown();
}
BENCHMARK(BM_NameTableLookup)->Unit(benchmark::kMillisecond);

void BM_UnorderedMapLookup(benchmark::State& state) {
  FoldedMap map;
  for (const std::string& s : names().stored) map.emplace(s, 0);
  for (auto _ : state) {
    // The asked spelling differs from the stored one in case and separators, so a hit depends on
    // the folding in both the hash and the equality.
    for (const std::string& s : names().asked) benchmark::DoNotOptimize(map.find(s));
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_UnorderedMapLookup)->Unit(benchmark::kMillisecond);

}  // namespace
