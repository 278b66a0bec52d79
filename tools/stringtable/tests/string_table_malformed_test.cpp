/*
 * Damages string tables one case at a time and checks that the reader refuses the result and holds
 * nothing of it afterwards. A chunk is a tag, a size that counts its own 8 header bytes, and a
 * body, so the helpers find a chunk by its kind and reach a field at a fixed distance from it.
 * Each case makes its own bytes, so no damage carries over to the next. The second test loads
 * undamaged tables, which shows that a refusal comes from the damage and not from the fixture.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/game/gprj/string_table.h"
#include "app/game/gprj/string_table_format.h"
#include "core/vel/lang_cp.h"
#include "tools/stringtable/tests/table_fixture.h"

namespace {

using namespace tabletest;
namespace tbl = gprj::tbl;
using Bytes = std::vector<std::uint8_t>;

// Reads little-endian. The top byte is widened before its shift because a promoted byte is an int,
// and 24 places would move its high bit into the sign.
std::uint32_t get32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
// Overwrites four bytes that are there already, low byte first. It never grows the vector, so at +
// 3 has to lie inside it.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Where the chunk of a kind starts, walking the chunks as the reader does.
std::size_t chunkAt(const Bytes& b, std::uint32_t kind, bool wide) {
  // The walk moves on by the stored sizes, so a case has to look up a chunk before it breaks the
  // size of one that stands earlier.
  for (std::size_t at = 0; at + 8 <= b.size();) {
    if (get32(b, at) - tbl::kTagBase == kind) return at;
    at += get32(b, at + 4);
    // Chunks of a UTF-16 table start at multiples of 4, and the gap is not part of the size: one
    // that ends at 41 is followed by one at 44.
    if (wide) at = (at + 3) & ~std::size_t{3};
  }
  // This marks the test as failed but does not leave the function, so the caller still gets an
  // offset to go on with.
  ADD_FAILURE() << "no chunk of kind " << kind;
  return 0;
}

// The stored size is true and includes the header, so a body of 4 bytes gives 12. No padding is
// added after the body.
void appendChunk(Bytes& b, std::uint32_t kind, const Bytes& body) {
  std::size_t at = b.size();
  b.resize(at + 8);
  put32(b, at, tbl::kTagBase + kind);
  put32(b, at + 4, static_cast<std::uint32_t>(8 + body.size()));
  b.insert(b.end(), body.begin(), body.end());
}

// The keys rise from 1 without a gap, so entry i of the built table holds key i + 1 and the cases
// can aim by index.
const char kSource[] = "1\tone\n2\ttwo\n3\tthree\n";

Bytes wideTable() { return build(kSource, named(u"Wide")); }
// Unscrambled, so a text read from any place inside another still ends
// where that one does.
Bytes plainTable() {
  st::WriteOptions options = named(u"Wide");
  options.keyStart = options.keyStep = 0;
  return build(kSource, options);
}
Bytes narrowTable() { return build(kSource, named(u"Narrow", st::Mode::k8Bit)); }

// The first entry of the UTF-16 table and the offset field of entry i.
std::size_t wideEntry(const Bytes& b, int i) { return chunkAt(b, tbl::kKindEntries16, true) + 16 + 12 * i; }
// The first 8-bit entry: key, sub, length, text.
std::size_t narrowEntry(const Bytes& b) { return chunkAt(b, tbl::kKindEntries8, false) + 12; }

TEST(StringTableMalformedTest, EveryBrokenRuleRefusesTheWholeTable) {
  struct Case {
    const char* name;
    std::function<Bytes()> make;
  };
  // In a UTF-16 entry chunk the count is at 8, the entry size at 12, and 12-byte entries follow
  // from 16, with the key at 0 and the text's offset, counted from the start of the file, at 8.
  // The offset field of entry 2 is therefore 16 + 24 + 8 = 48 bytes into the chunk. An 8-bit entry
  // chunk has no entry size: its entries start at 12, with a two-byte length at 8.
  const Case cases[] = {
      {"empty file", [] { return Bytes(); }},
      {"cut inside a chunk header", [] { Bytes b = wideTable(); b.resize(4); return b; }},
      {"cut inside the entries", [] { Bytes b = wideTable(); b.resize(wideEntry(b, 1)); return b; }},
      {"chunk size 0", [] { Bytes b = wideTable(); put32(b, 4, 0); return b; }},
      {"chunk size below 8", [] { Bytes b = wideTable(); put32(b, 4, 7); return b; }},
      {"chunk size past the file", [] { Bytes b = wideTable(); put32(b, 4, static_cast<std::uint32_t>(b.size() + 1)); return b; }},
      {"key chunk of 20 bytes",
       [] {
         Bytes b = wideTable();
         put32(b, chunkAt(b, tbl::kKindKey, true) + 4, 20);
         return b;
       }},
      {"version chunk of 16 bytes", [] { Bytes b = wideTable(); put32(b, chunkAt(b, tbl::kKindVersion, true) + 4, 16); return b; }},
      {"a chunk of kind 2", [] { Bytes b = wideTable(); appendChunk(b, 2, {0, 0, 0, 0}); return b; }},
      {"entry size 16", [] { Bytes b = wideTable(); put32(b, chunkAt(b, tbl::kKindEntries16, true) + 12, 16); return b; }},
      {"count times size past the chunk",
       [] {
         Bytes b = wideTable();
         // Times 12 this is 0x180000000, more than 32 bits hold. Cut to 32 bits it is 0x80000000,
         // which is negative as a signed number.
         put32(b, chunkAt(b, tbl::kKindEntries16, true) + 8, 0x20000000);
         return b;
       }},
      {"count 0", [] { Bytes b = wideTable(); put32(b, chunkAt(b, tbl::kKindEntries16, true) + 8, 0); return b; }},
      {"odd text offset", [] { Bytes b = wideTable(); put32(b, wideEntry(b, 1) + 8, get32(b, wideEntry(b, 1) + 8) + 1); return b; }},
      {"text offset past the file", [] { Bytes b = wideTable(); put32(b, wideEntry(b, 2) + 8, static_cast<std::uint32_t>(b.size())); return b; }},
      {"text without its zero before the end",
       [] {
         Bytes b = wideTable();
         b.resize(b.size() - 4);  // the last text's zero unit and the padding
         // The chunk size is set to end at the new end of the file. Otherwise the table would be
         // refused for its size and the missing zero would go untested.
         put32(b, chunkAt(b, tbl::kKindEntries16, true) + 4, static_cast<std::uint32_t>(b.size() - chunkAt(b, tbl::kKindEntries16, true)));
         return b;
       }},
      {"two texts overlap", [] { Bytes b = plainTable(); put32(b, wideEntry(b, 2) + 8, get32(b, wideEntry(b, 1) + 8) + 2); return b; }},
      {"a text overlaps the name",
       [] {
         Bytes b = plainTable();
         // The name's body starts 8 bytes into its chunk. In the unscrambled table the text read
         // there ends at the name's own zero, so only the overlap is wrong.
         put32(b, wideEntry(b, 0) + 8, static_cast<std::uint32_t>(chunkAt(b, tbl::kKindName, true) + 8));
         return b;
       }},
      {"entries out of key order", [] { Bytes b = wideTable(); put32(b, wideEntry(b, 0), 9); return b; }},
      {"no name", [] {
         Bytes b = wideTable();
         std::size_t at = chunkAt(b, tbl::kKindName, true);
         // The chunk is given another kind rather than cut out, because removing it would shift
         // the texts and make their offsets wrong too.
         put32(b, at, tbl::kTagBase + tbl::kKindEntries8);  // skipped in UTF-16 mode
         return b;
       }},
      {"a second name", [] { Bytes b = wideTable(); appendChunk(b, tbl::kKindName, {0, 0, 0, 0}); return b; }},
      {"a second entry table", [] {
         Bytes b = wideTable();
         std::size_t at = chunkAt(b, tbl::kKindEntries16, true);
         // The copy keeps its offsets, which count from the start of the file and so still point
         // at the texts of the first table.
         Bytes again(b.begin() + at + 8, b.end());
         appendChunk(b, tbl::kKindEntries16, again);
         return b;
       }},
      {"8-bit length past its chunk", [] { Bytes b = narrowTable(); std::size_t e = narrowEntry(b); b[e + 8] = 0xFF; b[e + 9] = 0x7F; return b; }},
      {"8-bit text without its terminator", [] { Bytes b = narrowTable(); std::size_t e = narrowEntry(b); b[e + 8] = 2; b[e + 9] = 0; return b; }},
      {"8-bit count past the chunk", [] { Bytes b = narrowTable(); put32(b, chunkAt(b, tbl::kKindEntries8, false) + 8, 1000); return b; }},
      {"8-bit name without terminator", [] {
         Bytes b = narrowTable();
         std::size_t at = chunkAt(b, tbl::kKindName, false);
         put32(b, at + 4, 8);  // nothing of the name is left in its chunk
         return b;
       }},
      {"8-bit name past 1024", [] {
         Bytes b;
         appendChunk(b, tbl::kKindVersion, {0, 0, 2, 0});
         // The name has its zero and its chunk size is true, so its length is the only thing to
         // refuse.
         Bytes name(1100, 'n');
         name.push_back(0);
         appendChunk(b, tbl::kKindName, name);
         // One entry: count 1, key 1, sub 0, length 1, and a text that is just its zero.
         appendChunk(b, tbl::kKindEntries8, {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0});
         return b;
       }},
  };
  for (const Case& c : cases) {
    Bytes bytes = c.make();
    // A new table for each case, since one that holds a table refuses another load.
    gprj::STRING_TABLE table(&vel::globalCodePage());
    EXPECT_FALSE(load(table, bytes)) << c.name;
    EXPECT_EQ(table.Count(), 0) << c.name;
    EXPECT_EQ(table.Name(), nullptr) << c.name;
    EXPECT_EQ(table.FindText(1, 0), nullptr) << c.name;
  }
}

TEST(StringTableMalformedTest, TheUnbrokenTablesLoad) {
  // The fixtures above break these two, so they must load as they are.
  for (const Bytes& bytes : {wideTable(), plainTable(), narrowTable()}) {
    gprj::STRING_TABLE table(&vel::globalCodePage());
    ASSERT_TRUE(load(table, bytes));
    EXPECT_EQ(text(table.FindText(3, 0)), u"three");
  }
  Bytes b;
  appendChunk(b, tbl::kKindVersion, {0, 0, 2, 0});
  appendChunk(b, tbl::kKindName, {'N', 0});
  // Count 1, key 1, sub 0, length 2, then the text. The length counts the zero, which is why "x"
  // has 2.
  appendChunk(b, tbl::kKindEntries8, {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 'x', 0});
  gprj::STRING_TABLE table(&vel::globalCodePage());
  ASSERT_TRUE(load(table, b));  // no key chunk: the state stays 0 and nothing is scrambled
  EXPECT_EQ(text(table.FindText(1, 0)), u"x");
  EXPECT_EQ(text(table.Name()), u"N");
}

}  // namespace
