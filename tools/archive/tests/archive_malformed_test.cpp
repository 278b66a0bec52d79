/*
 * Checks that damaged archives are refused with the right reason, and that damage inside a block
 * fails only reads that touch it. The fixture writes one good archive; a test opens a copy as a
 * Patch, changes header, directory or stored bytes, and commits it back to loadable bytes.
 * Structural damage has to stop the load, whereas a block that does not decode shows up only when
 * read. Each case starts from the unharmed archive, so changes never add up.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/log/log_level.h"
#include "core/tests/log_capture.h"
#include "tools/archive/tests/archive_fixture.h"

namespace {

// An archive opened up for changes: its header and descrambled directory,
// with the writer's layout (one base; a reference is its position less 4).
class Patch {
 public:
  // raw points into the member copy, not the argument. The directory is descrambled once here and
  // scrambled again by commit with the same routine.
  explicit Patch(const std::string& archive) : bytes(archive) {
    const auto* raw = reinterpret_cast<const std::uint8_t*>(bytes.data());
    ga::readHeader(raw, &header);
    dir.assign(raw + ga::kHeaderSize, raw + ga::kHeaderSize + header.directorySize);
    ga::descrambleDirectory(dir.data(), header.directorySize);
  }

  std::uint32_t u32(std::uint32_t at) const { return ga::readU32(dir.data() + at); }
  void set32(std::uint32_t at, std::uint32_t v) { ga::writeU32(dir.data() + at, v); }
  void set16(std::uint32_t at, std::uint16_t v) { ga::writeU16(dir.data() + at, v); }
  // The top 8 bits pick a base and the low 24 are added to it. With the single base 4, reference
  // 0x10 is position 20.
  std::uint32_t at(std::uint32_t ref) const { return u32((ref >> 24) * 4) + (ref & 0xFFFFFF); }
  // Inverse of at, valid only while there is one base and it is 4.
  static std::uint32_t ref(std::uint32_t position) { return position - 4; }

  std::uint32_t root() const { return u32(0); }
  // Entry fields are 4 bytes each, from +0 to +20: name, child count, children, block count, block
  // table, filters.
  std::uint32_t child(std::uint32_t entry, std::uint32_t i) const { return at(u32(entry + 8)) + i * ga::kEntrySize; }
  // Record fields: packed kind and stored size at +0, decoded start at +4, position at +8. b.txt
  // has four records, the last one closing the table.
  std::uint32_t record(std::uint32_t entry, std::uint32_t i) const {
    return at(u32(entry + 16)) + i * ga::kBlockRecordSize;
  }
  // The first node of the list: next reference at +0, key size at +4, key at +8 and kind at +12.
  std::uint32_t filter(std::uint32_t entry) const { return at(u32(entry + 20)); }
  // Where a block's stored bytes stand in the archive file.
  std::uint32_t stored(std::uint32_t entry, std::uint32_t i) const {
    return header.dataOffset + u32(record(entry, i) + 8);
  }

  // Scrambles a copy, so the patch stays readable and can be committed again. The directory must
  // keep its size, as it is written back in place over the old one.
  std::string commit() {
    std::vector<std::uint8_t> d = dir;
    ga::descrambleDirectory(d.data(), header.directorySize);
    std::string out = bytes;
    ga::writeHeader(header, reinterpret_cast<std::uint8_t*>(out.data()));
    std::copy(d.begin(), d.end(), out.begin() + ga::kHeaderSize);
    return out;
  }

  std::string bytes;
  ga::ArchiveHeader header;
  std::vector<std::uint8_t> dir;
};

// Root: "a/" holding "b.txt" (run-length, three blocks), and "c.bin"
// (copy, behind an XOR filter and an inverting one).
class MalformedTest : public ArchiveTest {
 protected:
  void SetUp() override {
    ArchiveTest::SetUp();
    ta::ArchiveWriter w(small());
    ASSERT_TRUE(w.addFile("a/b.txt", text, encoding(ga::kDecodeRunLength)));
    ASSERT_TRUE(w.addFile("c.bin", bin,
                          encoding(ga::kDecodeCopy, {{ga::kFilterXorKey, {1, 2, 3}}, {ga::kFilterInvert, {}}})));
    good = bytesOf(w);
  }

  // Children are in byte order, so a is child 0 of the root and c.bin child 1.
  std::uint32_t folderA(const Patch& p) const { return p.child(p.root(), 0); }
  std::uint32_t fileB(const Patch& p) const { return p.child(folderA(p), 0); }
  std::uint32_t fileC(const Patch& p) const { return p.child(p.root(), 1); }

  void expectRefused(const std::string& bytes, ga::LoadError expected, const char* what, bool caseSensitive = false) {
    testing_output::LogCapture log("trace", vel::MSG_INFO);
    auto d = load(bytes, caseSensitive);
    // A refused archive still yields a driver, one that is not ready and finds no files.
    ASSERT_TRUE(d) << what;
    // The reason reaches the log.
    ASSERT_EQ(log.lines.size(), 1u) << what;
    EXPECT_NE(log.lines[0].find(std::string("refused: ") + ga::describe(expected)), std::string::npos) << log.lines[0];
    EXPECT_FALSE(d->ready()) << what;
    EXPECT_EQ(ga::describe(d->loadError()), std::string(ga::describe(expected))) << what;
    EXPECT_EQ(d->open("a/b.txt"), nullptr) << what;
    EXPECT_EQ(d->open("c.bin"), nullptr) << what;
  }

  std::string text = textLike(3 * kBlock);
  std::string bin = randomBytes(kBlock + 5, 3);
  std::string good;
};

// The control for the other tests: an unedited round trip through Patch must load, so their
// refusals come from the change made.
TEST_F(MalformedTest, TheUnchangedArchiveLoads) {
  auto d = load(Patch(good).commit());
  ASSERT_TRUE(d->ready());
  EXPECT_EQ(readAll(d.get(), "a/b.txt"), text);
  EXPECT_EQ(readAll(d.get(), "c.bin"), bin);
}

TEST_F(MalformedTest, BrokenHeadersAreRefused) {
  // These edits work on raw bytes, as the header is not scrambled: 4 is the version, 0x14 the
  // block unit and 0x18 the directory size. Cutting the last byte hits b.txt, whose blocks are
  // stored last because breadth-first order puts c.bin before it.
  const struct {
    const char* what;
    std::function<std::string(std::string)> change;
    ga::LoadError error;
  } cases[] = {
      {"empty file", [](std::string) { return std::string(); }, ga::LoadError::kHeaderUnreadable},
      {"truncated header", [](std::string s) { return s.substr(0, 20); }, ga::LoadError::kHeaderUnreadable},
      {"bad magic", [](std::string s) { return s.replace(0, 4, "jkGa"); }, ga::LoadError::kBadMagic},
      {"bad version", [](std::string s) { return s[4] = 6, s; }, ga::LoadError::kBadVersion},
      {"unit of 0", [](std::string s) { return s.replace(0x14, 4, std::string(4, '\0')); }, ga::LoadError::kBadHeader},
      {"directory past the end",
       [](std::string s) { return s.replace(0x18, 4, std::string("\xF0\xFF\xFF\x00", 4)); },
       ga::LoadError::kDirectoryUnreadable},
      {"truncated directory", [](std::string s) { return s.substr(0, 60); }, ga::LoadError::kDirectoryUnreadable},
      {"truncated data", [](std::string s) { return s.substr(0, s.size() - 1); }, ga::LoadError::kBlockOutsideArchive},
  };
  for (const auto& c : cases) expectRefused(c.change(good), c.error, c.what);
}

TEST_F(MalformedTest, BrokenDirectoriesAreRefused) {
  using E = ga::LoadError;
  // The empty name comes from pointing at the folder's own filter reference, which is 0 and reads
  // as a NUL. Copy is kind 0, so a bare kBlock - 1 keeps the kind and only makes the stored size
  // differ from the 1024 decoded bytes.
  const struct {
    const char* what;
    std::function<void(Patch&)> change;
    E error;
  } cases[] = {
      {"children outside", [&](Patch& p) { p.set32(p.root() + 8, 0x00FFFFF0); }, E::kBadCount},
      {"base index outside", [&](Patch& p) { p.set32(p.root() + 8, 0x7F000010); }, E::kBadCount},
      {"child count too large", [&](Patch& p) { p.set32(p.root() + 4, 0x10000000); }, E::kBadCount},
      {"root outside", [&](Patch& p) { p.set32(0, 0xFFFFFFF0); }, E::kBadReference},
      {"name outside", [&](Patch& p) { p.set32(folderA(p), 0x00FFFFF0); }, E::kBadReference},
      {"no name", [&](Patch& p) { p.set32(folderA(p), 0); }, E::kBadReference},
      {"empty name", [&](Patch& p) { p.set32(folderA(p), Patch::ref(folderA(p) + 20)); }, E::kBadName},
      {"folder holding its parent", [&](Patch& p) { p.set32(folderA(p) + 8, p.u32(p.root() + 8)); }, E::kSharedTable},
      {"folder holding itself",
       [&](Patch& p) {
         // Two children from the root's table: the folder itself and c.bin.
         p.set32(folderA(p) + 4, 2);
         p.set32(folderA(p) + 8, p.u32(p.root() + 8));
       },
       E::kSharedTable},
      {"block table outside", [&](Patch& p) { p.set32(fileB(p) + 16, 0x00FFFFF0); }, E::kBadCount},
      {"block count too large", [&](Patch& p) { p.set32(fileB(p) + 12, 0x20000000); }, E::kBadCount},
      {"unknown decoder kind",
       [&](Patch& p) { p.set32(p.record(fileB(p), 1), 5u << 28 | (p.u32(p.record(fileB(p), 1)) & 0xFFFFFFF)); },
       E::kBadDecoderKind},
      {"first block not at 0", [&](Patch& p) { p.set32(p.record(fileB(p), 0) + 4, 1); }, E::kBadBlockTable},
      {"starts not ascending",
       [&](Patch& p) { p.set32(p.record(fileB(p), 2) + 4, p.u32(p.record(fileB(p), 1) + 4)); },
       E::kBadBlockTable},
      {"stored size 0", [&](Patch& p) { p.set32(p.record(fileB(p), 0), ga::kDecodeRunLength << 28); },
       E::kBadBlockTable},
      {"copy of another size", [&](Patch& p) { p.set32(p.record(fileC(p), 0), kBlock - 1); }, E::kBadBlockTable},
      {"decoded block above the header", [&](Patch& p) { p.header.largestDecodedBlock = kBlock - 1; },
       E::kBlockTooLarge},
      {"stored block above the header", [&](Patch& p) { p.header.largestStoredBlock = 0; }, E::kBlockTooLarge},
      {"stored block past the end", [&](Patch& p) { p.set32(p.record(fileB(p), 2) + 8, 0x7FFFFFFF); },
       E::kBlockOutsideArchive},
      {"data offset past the end", [&](Patch& p) { p.header.dataOffset = 0xFFFFFF00; }, E::kBlockOutsideArchive},
      {"unknown filter kind", [&](Patch& p) { p.set16(p.filter(fileC(p)) + 12, 4); }, E::kBadFilter},
      {"empty XOR key", [&](Patch& p) { p.set16(p.filter(fileC(p)) + 4, 0); }, E::kBadFilter},
      {"XOR key outside", [&](Patch& p) { p.set32(p.filter(fileC(p)) + 8, 0x00FFFFF0); }, E::kBadFilter},
      {"filter list in a loop",
       [&](Patch& p) { p.set32(p.filter(fileC(p)), Patch::ref(p.filter(fileC(p)))); }, E::kSharedTable},
      {"filter outside", [&](Patch& p) { p.set32(fileC(p) + 20, 0x00FFFFF0); }, E::kBadReference},
  };
  for (const auto& c : cases) {
    Patch p(good);
    c.change(p);
    expectRefused(p.commit(), c.error, c.what);
  }
}

TEST_F(MalformedTest, AnUnsortedFolderIsRefusedOnlyWithCase) {
  Patch p(good);
  // Swapping the name references leaves the root's entries out of order, c.bin before a, and gives
  // each the other's name; a then names the file entry and reads back as bin.
  std::uint32_t a = folderA(p), c = fileC(p);
  std::uint32_t nameA = p.u32(a);
  p.set32(a, p.u32(c));
  p.set32(c, nameA);
  std::string swapped = p.commit();
  expectRefused(swapped, ga::LoadError::kUnsorted, "unsorted with case", true);
  // Without case the folder is sorted at load; the entries keep what they held.
  auto d = load(swapped, false, "b.ga");
  ASSERT_TRUE(d->ready());
  EXPECT_EQ(readAll(d.get(), "a"), bin);
}

TEST_F(MalformedTest, AMalformedBlockFailsItsReadOnly) {
  const struct {
    const char* what;
    std::function<void(Patch&, std::string&)> change;
  } cases[] = {
      {"output beyond the block",
       [&](Patch& p, std::string& s) {
         std::uint32_t at = p.stored(fileB(p), 1);
         // Each pair FF 'x' decodes to 63 bytes, so 17 of them give 1071 and overrun the block's
         // 1024. The mask takes the stored size from the low 28 bits.
         for (std::uint32_t i = 0; i < (p.u32(p.record(fileB(p), 1)) & 0xFFFFFFF); ++i) s[at + i] = i % 2 ? 'x' : '\xFF';
       }},
      {"input cut short",
       [&](Patch& p, std::string&) {
         std::uint32_t r = p.record(fileB(p), 1);
         // The size sits in the low bits, so this takes one byte off without touching the kind,
         // and the input ends before the block is full.
         p.set32(r, p.u32(r) - 1);
       }},
      {"input left over",
       [&](Patch& p, std::string&) {
         std::uint32_t r = p.record(fileB(p), 1);
         // Now one byte is still unread when the block is full.
         p.set32(r, p.u32(r) + 1);
       }},
  };
  for (const auto& c : cases) {
    Patch p(good);
    std::string bytes = p.bytes;
    c.change(p, bytes);
    p.bytes = bytes;
    auto d = load(p.commit());
    ASSERT_TRUE(d->ready()) << c.what;
    EXPECT_EQ(readAll(d.get(), "a/b.txt"), "<failed>") << c.what;
    EXPECT_EQ(readAll(d.get(), "c.bin"), bin) << c.what;
    // Block 0 of the damaged file still reads, as only block 1 was changed.
    fs::async::File* f = d->open("a/b.txt");
    std::string first(kBlock, '\0');
    EXPECT_TRUE(f->readSync(0, kBlock, first.data())) << c.what;
    EXPECT_EQ(first, text.substr(0, kBlock));
    f->close();
  }
}

}  // namespace
