// Finding a text by its key text in a 10k-entry string table (CRC-32 of the
// key, then a binary search), beside std::unordered_map over the same keys.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/game/gprj/string_table.h"
#include "core/vel/lang_cp.h"
#include "datacompile/block/block.h"
#include "tools/stringtable/string_table_writer.h"

namespace {

constexpr int kEntries = 10000;

// 100003 is prime and larger than kEntries, so the multiplication scatters the numbers without
// repeating one: 13 gives 102947 % 100003 = 2944, hence "menu.item.2944".
std::string keyText(int i) { return "menu.item." + std::to_string(i * 7919 % 100003); }

struct Fixture {
  gprj::STRING_TABLE table{&vel::globalCodePage()};
  std::unordered_map<std::string, std::u16string> map;
  std::vector<std::string> keys;  // in a shuffled order

  Fixture() {
    std::string source;
    for (int i = 0; i < kEntries; ++i) {
      std::string key = keyText(i), text = "Text number " + std::to_string(i);
      source += "\"" + key + "\"\t" + text + "\n";
      // The text is plain ASCII, so widening each char gives correct UTF-16.
      map.emplace(key, std::u16string(text.begin(), text.end()));
    }
    std::vector<tools::stringtable::SourceEntry> entries;
    std::vector<std::uint8_t> bytes;
    std::string error;
    tools::stringtable::parseSource(source, &entries, &error);
    tools::stringtable::buildTable(entries, {}, &bytes, &error);
    // The table is loaded from a block of its own because bytes ends with this constructor.
    void* image = datacompile::allocBlockAligned(16, bytes.size());
    std::memcpy(image, bytes.data(), bytes.size());
    table.LoadImage(image, bytes.size(), "bench.tbl");
    // 4099 shares no factor with 10000, so every key is visited once: 0, 4099, 8198, 2297 and so
    // on.
    for (int i = 0; i < kEntries; ++i) keys.push_back(keyText(i * 4099 % kEntries));
  }
};

Fixture& fixture() {
  // Built on first use, outside the timed loops, then shared by both benchmarks.
  static Fixture f;
  return f;
}

void BM_StringTableFindTextByKey(benchmark::State& state) {
  Fixture& f = fixture();
  if (f.table.Count() != kEntries) state.SkipWithError("the table did not load");
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.table.FindTextByKey(f.keys[i].c_str()));
    // Wraps with a comparison, which keeps a division out of the timed loop.
    i = i + 1 == f.keys.size() ? 0 : i + 1;
  }
}
BENCHMARK(BM_StringTableFindTextByKey);

void BM_UnorderedMapFind(benchmark::State& state) {
  Fixture& f = fixture();
  std::size_t i = 0;
  for (auto _ : state) {
    auto it = f.map.find(f.keys[i]);
    // No check against end() is needed, as keys holds the same key texts that filled the map.
    benchmark::DoNotOptimize(it->second.c_str());
    i = i + 1 == f.keys.size() ? 0 : i + 1;
  }
}
BENCHMARK(BM_UnorderedMapFind);

}  // namespace
