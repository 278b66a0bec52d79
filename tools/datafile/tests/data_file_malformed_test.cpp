/*
 * Damages a valid data file in one way per case and checks that the loader refuses it with the
 * report that belongs to that damage. File finds a field by following the offsets stored in the
 * bytes, so a case names the field it changes and not a fixed position. The undamaged file is
 * loaded first, which shows that a later refusal comes from the change. Every case then starts
 * from a newly written file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "datamng/async_file_loader.h"
#include "datamng/data_file_header.h"
#include "loader_fixture.h"

namespace {

using datamng::AsyncFileLoader;

// The file as the writer makes it, with where its fields lie.
struct File {
  std::vector<std::uint8_t> bytes;

  // memcpy allows any position, aligned or not. The value is taken in the host's order while the
  // writer stores the low byte first, so these helpers count on a little-endian host.
  std::uint32_t get(std::size_t at) const {
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  }
  void set(std::size_t at, std::uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
  std::uint32_t length() const { return get(4); }
  // The marker and the header length fill the first 8 bytes, hence the 8 added to each position
  // within the header.
  std::size_t section(std::uint32_t s) const { return 8 + 4 * s; }
  // The high byte picks the section and the low 24 bits are the offset in it. The writer starts
  // section 0 at 8, so its block records, packed as 16, lie at 8 + 8 + 16 = 32.
  std::size_t target(std::uint32_t packed) const { return 8 + get(section(packed >> 24)) + (packed & 0xFFFFFF); }
  std::size_t table() const { return 8 + get(8); }
  std::size_t record() const { return target(get(table() + 12)); }
  std::size_t list() const { return target(get(record() + 24)); }
  // A block's data offset counts from the start of the file, so no 8 is added.
  std::size_t data() const { return get(record()); }
  std::size_t blockSize() const { return get(record() + 4); }
};

// what labels a failed check, and message is a part of the report that the change has to produce.
struct Case {
  const char* what;
  std::function<void(File&)> change;
  const char* message;
};

class MalformedFileTest : public datafiletest::LoaderTest {
 protected:
  File base() {
    tools::datafile::DataFileWriter w;
    // Two references give a block of 24 bytes: two 8-byte slots and 8 bytes more.
    tools::datafile::Block b = datafiletest::referring("case.dat", {"r1", "r2"});
    w.add(b);
    File f;
    EXPECT_TRUE(w.write(&f.bytes)) << w.error();
    return f;
  }
};

TEST_F(MalformedFileTest, EveryCheckedFieldRefusesTheFile) {
  // The undamaged file loads only if both of its references can be loaded too.
  putRaw("r1", {"r1"});
  putRaw("r2", {"r2"});
  // Many values sit just past a limit. In the 24-byte block a root offset of 24 is the first
  // outside, and a slot at 20 has only 4 of its 8 bytes. Others would wrap in 32 bits: 0x40000000
  // slots of 4 bytes come to 0, and so does size 0xFFFFFFF8 rounded up to 16.
  const Case cases[] = {
      {"truncated in the marker", [](File& f) { f.bytes.resize(6); }, "too few for the marker"},
      {"truncated in the header", [](File& f) { f.bytes.resize(8 + f.length() - 1); }, "header length"},
      {"truncated in the data", [](File& f) { f.bytes.pop_back(); }, "pass the end of the file"},
      {"bad marker", [](File& f) { f.set(0, 0x44332212); }, "byte-order marker 0x44332212"},
      {"bad version", [](File& f) { f.set(f.table(), 0x1200000C); }, "version 0x1200000c"},
      {"header past the file", [](File& f) { f.set(4, static_cast<std::uint32_t>(f.bytes.size())); }, "header length"},
      {"header too short", [](File& f) { f.set(4, 19); }, "header length 19"},
      {"section outside the header", [](File& f) { f.set(f.section(1), f.length()); }, "section 1 lies outside"},
      {"section inside the table", [](File& f) { f.set(f.section(1), 4); }, "section 1 starts inside"},
      {"file table outside",
       [](File& f) {
         // Two sections that leave 12 bytes for the file table's 16.
         f.bytes.assign(28, 0);
         f.set(0, datamng::kDataFileMarker);
         // A header of 20 bytes is one more than the 19 refused above, and both sections start
         // past the section table, so the file table is the first thing that does not fit.
         f.set(4, 20);
         f.set(8, 8);
         f.set(12, 12);
       },
       "file table lies outside"},
      {"block count too large", [](File& f) { f.set(f.table() + 8, 1000000); }, "1000000 block records lie outside"},
      {"records in no section", [](File& f) { f.set(f.table() + 12, 9u << 24); }, "block records lie outside"},
      {"records past the header", [](File& f) { f.set(f.table() + 12, f.length() - 8 - 20); }, "block records lie outside"},
      {"name in no section", [](File& f) { f.set(f.record() + 20, 5u << 24); }, "block 0: its name does not end"},
      {"name without its end",
       [](File& f) {
         f.bytes[8 + f.length() - 1] = 'x';
         // The name now starts at the header's last byte, which the line above made an x, so the
         // header ends before any terminator is found.
         f.set(f.record() + 20, (1u << 24) | (f.length() - f.get(f.section(1)) - 1));
       },
       "block 0: its name does not end"},
      {"alignment 0", [](File& f) { f.set(f.record() + 16, 0); }, "block 0: alignment 0"},
      {"alignment 24", [](File& f) { f.set(f.record() + 16, 24); }, "block 0: alignment 24"},
      {"alignment 8192", [](File& f) { f.set(f.record() + 16, 8192); }, "block 0: alignment 8192"},
      {"size 0", [](File& f) { f.set(f.record() + 4, 0); }, "block 0: size 0"},
      {"size that wraps when aligned", [](File& f) { f.set(f.record() + 4, 0xFFFFFFF8u); }, "block 0: size"},
      {"block past the file", [](File& f) { f.set(f.record(), static_cast<std::uint32_t>(f.bytes.size()) - 8); },
       "pass the end of the file"},
      {"offset rounded past the file", [](File& f) { f.set(f.record(), static_cast<std::uint32_t>(f.data() + 1)); },
       "pass the end of the file"},
      {"list outside", [](File& f) { f.set(f.record() + 24, f.length()); }, "reference list lies outside"},
      {"slot offsets outside", [](File& f) { f.set(f.list() + 4, 7u << 24); }, "2 slot offsets lie outside"},
      {"slot count too large", [](File& f) { f.set(f.list(), 0x40000000); }, "slot offsets lie outside"},
      {"names outside", [](File& f) { f.set(f.list() + 16, 0); }, "2 reference names lie outside"},
      {"name count too large", [](File& f) { f.set(f.list() + 12, 0x3FFFFFFF); }, "reference names lie outside"},
      {"root offset outside the block", [](File& f) { f.set(f.list() + 8, static_cast<std::uint32_t>(f.blockSize())); },
       "root offset 24"},
      {"slot past the block",
       [](File& f) { f.set(f.target(f.get(f.list() + 4)), static_cast<std::uint32_t>(f.blockSize()) - 4); },
       "slot 0 at offset 20"},
      {"slot not aligned", [](File& f) { f.set(f.target(f.get(f.list() + 4)), 4); }, "slot 0 at offset 4"},
      {"reference name in no section", [](File& f) { f.set(f.target(f.get(f.list() + 16)) + 4, 3u << 24); },
       "reference name 1"},
      {"name index past the names", [](File& f) { f.set(f.data() + 8, 2); }, "slot 1 names reference 2 of 2"},
      {"every word byte-swapped",
       [](File& f) {
         const std::size_t end = 8 + f.length();
         // A reversed marker alone is accepted, but the tables are then read in their usual order
         // and make no sense. Which check trips first is left open, so only the word refused is
         // expected.
         for (std::size_t at = 0; at + 4 <= end; at += 4) f.set(at, __builtin_bswap32(f.get(at)));
       },
       "refused"},
  };
  {
    // The good loader has its own scope, so it is gone before the damaged files are tried under
    // the same name.
    File good = base();
    driver->files["case.dat"] = std::string(good.bytes.begin(), good.bytes.end());
    AsyncFileLoader loader("case.dat", true, true);
    loader.loadSync();
    ASSERT_EQ(loader.state(), AsyncFileLoader::kDone) << reports.text();
  }
  for (const Case& c : cases) {
    File f = base();
    c.change(f);
    // Without this a report from an earlier case could satisfy the search for this one's message.
    reports.lines.clear();
    driver->files["case.dat"] = std::string(f.bytes.begin(), f.bytes.end());
    AsyncFileLoader loader("case.dat", true, true);
    loader.loadSync();
    EXPECT_EQ(loader.state(), AsyncFileLoader::kFailed) << c.what;
    std::string all = reports.text();
    EXPECT_NE(all.find("data file \"case.dat\""), std::string::npos) << c.what << ": " << all;
    EXPECT_NE(all.find(c.message), std::string::npos) << c.what << ": " << all;
    EXPECT_FALSE(table().isResolved("case.dat")) << c.what;
  }
}

}  // namespace
