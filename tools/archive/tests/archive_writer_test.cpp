/*
 * Checks how archives are made: which names, encodings and sizes the writer refuses, which targets
 * it will write to, and how a folder on disk is packed. Refusals show as a false return, often
 * with a message whose wording is checked in part. The packing tests go the whole way round, from
 * files on disk through packFolder and the writer to a loaded driver that reads the content back.
 */
#include "tools/archive/archive_writer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fs/tests/temp_dir.h"
#include "tools/archive/encoding_names.h"
#include "tools/archive/folder_packer.h"
#include "tools/archive/tests/archive_fixture.h"

namespace {

TEST(ArchiveWriterTest, RefusesNamesTheTreeCouldNotFindAgain) {
  // Empty names, empty or dotted parts, backslashes and a trailing slash are refused for their
  // form. A/x is well formed and fails only because a/x is already there, and the two differ in
  // nothing but case.
  const char* bad[] = {"", "/", "a//b", "a/./b", "a/../b", "a\\b", "dir/", "A/x"};
  for (const char* path : bad) {
    // A new writer for each name, so that one refusal cannot be the cause of the next.
    ta::ArchiveWriter w;
    ASSERT_TRUE(w.addFile("a/x", "1", encoding(ga::kDecodeCopy)));
    EXPECT_FALSE(w.addFile(path, "2", encoding(ga::kDecodeCopy))) << path;
    EXPECT_FALSE(w.error().empty()) << path;
  }
  ta::ArchiveWriter w;
  EXPECT_FALSE(w.addFile(std::string(300, 'n'), "x", encoding(ga::kDecodeCopy)));
  // The leading slash is not part of the stored name, so "same" is a duplicate, and so is "Same"
  // once case is ignored.
  ASSERT_TRUE(w.addFile("/same", "1", encoding(ga::kDecodeCopy)));
  EXPECT_FALSE(w.addFile("same", "2", encoding(ga::kDecodeCopy)));
  EXPECT_FALSE(w.addFile("Same", "2", encoding(ga::kDecodeCopy)));
}

TEST(ArchiveWriterTest, RefusesEncodingsTheFormatLacks) {
  ta::ArchiveWriter w;
  // The kind counts are one past the last valid number, which makes them the smallest values that
  // have to be refused.
  EXPECT_FALSE(w.addFile("a", "x", encoding(ga::kDecoderKinds)));
  EXPECT_FALSE(w.addFile("a", "x", encoding(ga::kDecodeCopy, {{ga::kFilterKinds, {}}})));
  // This filter cannot work without a key, so an empty one is refused when the file is added.
  EXPECT_FALSE(w.addFile("a", "x", encoding(ga::kDecodeCopy, {{ga::kFilterXorKey, {}}})));
  std::vector<std::uint8_t> out;
  // Bad options are reported by write(), not when the writer is made, and even with no file added.
  ta::ArchiveWriter zeroUnit(ta::WriterOptions{1024, 0});
  EXPECT_FALSE(zeroUnit.write(&out));
  ta::ArchiveWriter hugeBlocks(ta::WriterOptions{ta::ArchiveWriter::kMaxBlockSize + 1, 512});
  EXPECT_FALSE(hugeBlocks.write(&out));
}

// A unit that pads one block past what the format can address fails with a
// message before anything is allocated for it.
TEST(ArchiveWriterTest, AUnitTooLargeForTheFormatIsRefused) {
  // A block of a single byte is padded to a whole unit, so with the second value it would take
  // 2147483649 bytes. Adding the file succeeds; the size is judged in write().
  for (std::uint32_t unit : {0xFFFFFFFFu, 0x80000001u}) {
    ta::ArchiveWriter w(ta::WriterOptions{1024, unit});
    ASSERT_TRUE(w.addFile("a", "x", encoding(ga::kDecodeCopy)));
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(w.write(&out)) << unit;
    EXPECT_NE(w.error().find("block unit"), std::string::npos) << w.error();
    EXPECT_TRUE(out.empty());
  }
}

// The archive replaces a regular file or takes a free name; anything else at
// the target (a device node, a FIFO, a link, a folder) is left alone.
TEST(ArchiveWriterTest, WritesOnlyIntoARegularFileOrAFreeName) {
  TempDir dir;
  dir.write("old.ga", "old");
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  std::filesystem::create_directories(dir / "folder");
  // Points at old.ga, so a write that followed the link would change that file. The check on its
  // content further down would catch it.
  std::filesystem::create_symlink(dir / "old.ga", dir / "link.ga");
  ta::ArchiveWriter w;
  ASSERT_TRUE(w.addFile("a", "x", encoding(ga::kDecodeCopy)));
  for (const char* target : {"pipe", "folder", "link.ga"}) {
    EXPECT_FALSE(w.writeFile(dir / target)) << target;
    EXPECT_NE(w.error().find("not a regular file"), std::string::npos) << w.error();
  }
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ga"));
  EXPECT_EQ(dir.read("old.ga"), "old");
  // The writer that was refused three times is used again: a failed writeFile does not spoil it,
  // and it can write more than once.
  EXPECT_TRUE(w.writeFile(dir / "old.ga")) << w.error();
  EXPECT_TRUE(w.writeFile(dir / "new.ga")) << w.error();
  EXPECT_NE(dir.read("old.ga"), "old");
  EXPECT_EQ(dir.read("old.ga"), dir.read("new.ga"));
}

TEST(ArchiveWriterTest, TheSameInputGivesTheSameBytes) {
  // Each call starts from an empty writer, so a time, an address or an unset byte in the output
  // would show up as a difference.
  auto make = [] {
    ta::ArchiveWriter w;
    w.addFile("b/z", textLike(5000), encoding(ga::kDecodeVarDictionary, everyFilter()));
    w.addFile("a", runs(3000), encoding(ga::kDecodeRunLength));
    return bytesOf(w);
  };
  EXPECT_EQ(make(), make());
}

TEST(EncodingNamesTest, DecodersAndFilters) {
  // Starts at a number that is not the expected one, so a parser that returned true without
  // storing a result would be caught.
  std::uint32_t kind = 99;
  EXPECT_TRUE(ta::parseDecoder("dict-fixed", &kind));
  EXPECT_EQ(kind, ga::kDecodeFixedDictionary);
  EXPECT_FALSE(ta::parseDecoder("zip", &kind));
  ta::FilterSpec f;
  EXPECT_TRUE(ta::parseFilter("swap", &f));
  EXPECT_EQ(f.kind, ga::kFilterSwapPairs);
  // Key digits come in pairs and in either case: 0a gives 0x0A and Ff gives 0xFF.
  EXPECT_TRUE(ta::parseFilter("xor:0aFf", &f));
  EXPECT_EQ(f.kind, ga::kFilterXorKey);
  EXPECT_EQ(f.key, (std::vector<std::uint8_t>{0x0A, 0xFF}));
  // In order: no key, an empty key, an odd number of digits, letters that are not hex digits, and
  // an unknown filter.
  for (const char* bad : {"xor", "xor:", "xor:abc", "xor:zz", "rot13"}) EXPECT_FALSE(ta::parseFilter(bad, &f)) << bad;
}

// Adds nothing to the base; it gives the packing tests their own suite name along with load() and
// readAll().
class PackFolderTest : public ArchiveTest {};

TEST_F(PackFolderTest, PacksAFolderWithAnEncodingPerPattern) {
  TempDir dir;
  dir.write("scripts/Main.lua", textLike(3000));
  dir.write("Textures/car.dds", runs(4000));
  dir.write("Textures/sub/b.DDS", randomBytes(500, 4));
  dir.write("readme.txt", "hello");
  std::filesystem::create_directories(dir / "empty");
  ta::PackOptions options;
  options.writer = small();
  options.defaults = encoding(ga::kDecodeVarDictionary);
  // The order of the rules matters. b.DDS also lies under Textures, yet the earlier *.dds rule
  // decides, whatever the case of the ending and however deep the folder.
  options.rules.push_back({"*.dds", encoding(ga::kDecodeRunLength, {{ga::kFilterInvert, {}}})});
  options.rules.push_back({"textures/*", encoding(ga::kDecodeCopy)});
  EXPECT_EQ(ta::encodingFor(options, "Textures/sub/b.DDS").decoder, ga::kDecodeRunLength);
  EXPECT_EQ(ta::encodingFor(options, "scripts/Main.lua").decoder, ga::kDecodeVarDictionary);
  ta::ArchiveWriter w(options.writer);
  std::string error;
  ASSERT_TRUE(ta::packFolder(dir.path(), options, &w, &error)) << error;
  // The empty folder is not counted as a file.
  EXPECT_EQ(w.fileCount(), 4u);
  // The archive goes into the folder it was made from. Packing is over by then, so it does not
  // contain itself.
  std::string out = dir / "out.ga";
  ASSERT_TRUE(w.writeFile(out)) << w.error();
  // A name beginning with out.ga. would be a working file left over from the write.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find("out.ga."), std::string::npos) << entry.path();
  auto d = load(dir.read("out.ga"));
  ASSERT_TRUE(d->ready());
  EXPECT_EQ(readAll(d.get(), "scripts/main.lua"), textLike(3000));
  EXPECT_EQ(readAll(d.get(), "textures/CAR.dds"), runs(4000));
  EXPECT_EQ(readAll(d.get(), "textures/sub/b.dds"), randomBytes(500, 4));
  EXPECT_EQ(readAll(d.get(), "readme.txt"), "hello");
  EXPECT_EQ(readAll(d.get(), "empty"), "<none>");
}

// A link to a file is stored under the link's own name; what cannot be stored
// is named in the skipped list, not dropped in silence.
TEST_F(PackFolderTest, LinksAreNamedByThemselvesAndSkippedEntriesSaySo) {
  TempDir dir;
  dir.write("data/real.txt", "content");
  std::filesystem::create_directories(dir / "data/sub");
  std::filesystem::create_symlink(dir / "data/real.txt", dir / "data/alias.txt");
  // The target does not exist, so there is no content to store under this name.
  std::filesystem::create_symlink("missing.txt", dir / "data/dangling.txt");
  std::filesystem::create_directory_symlink(dir / "data/sub", dir / "data/subLink");
  ASSERT_EQ(mkfifo((dir / "data/pipe").c_str(), 0600), 0);
  ta::PackOptions options;
  ta::ArchiveWriter w(small());
  std::string error;
  std::vector<std::string> skipped;
  // The trailing slash must not end up in the stored names, which are read back below as plain
  // alias.txt and real.txt.
  ASSERT_TRUE(ta::packFolder(dir / "data/", options, &w, &error, &skipped)) << error;
  EXPECT_EQ(w.fileCount(), 2u);
  // A folder is listed in no fixed order, so the messages are sorted before they are compared.
  std::sort(skipped.begin(), skipped.end());
  EXPECT_EQ(skipped, (std::vector<std::string>{"dangling.txt: a dangling symbolic link", "pipe: a FIFO",
                                               "subLink: a symbolic link to a folder, not followed"}));
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(w.write(&bytes)) << w.error();
  auto d = load(std::string(bytes.begin(), bytes.end()));
  ASSERT_TRUE(d->ready());
  EXPECT_EQ(readAll(d.get(), "alias.txt"), "content");
  EXPECT_EQ(readAll(d.get(), "real.txt"), "content");
}

TEST_F(PackFolderTest, NamesThatDifferOnlyInCaseAreRefused) {
  TempDir dir;
  dir.write("a.txt", "1");
  dir.write("A.txt", "2");
  // Where the file system ignores case, the second write replaced the first, so a.txt now holds
  // "2" and there is no clash to test.
  if (dir.read("a.txt") != "1") GTEST_SKIP() << "the temporary folder ignores case";
  ta::PackOptions options;
  ta::ArchiveWriter w;
  std::string error;
  EXPECT_FALSE(ta::packFolder(dir.path(), options, &w, &error));
  EXPECT_NE(error.find("letter case"), std::string::npos) << error;
  // A folder that does not exist is an error, not an empty archive.
  EXPECT_FALSE(ta::packFolder(dir / "missing", options, &w, &error));
}

}  // namespace
