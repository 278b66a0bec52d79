// What the drivers vouch for: manifests as sha256sum writes them, the cache
// of checked files and the loopback rule.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/tests/log_capture.h"
#include "net/file_drivers/manifest.h"
#include "net/file_drivers/verified_files.h"
#include "platform/crypto/sha256.h"

namespace {

using namespace fs::async::networking;

// The process id keeps test processes that run at the same time apart. The folder is created here,
// the named entry in it is not.
std::filesystem::path scratch(const char* name) {
  auto dir = std::filesystem::temp_directory_path() / ("netfs_manifest_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir / name;
}

void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Returns standard output only; the exit status is dropped. A popen that fails and a command that
// prints nothing both give an empty string, so the caller has to check for that.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

TEST(Manifest, DigestsOfCoreutilsSha256sumAreOurs) {
  auto folder = scratch("tree");
  std::filesystem::create_directories(folder / "sub");
  writeText(folder / "sub" / "a.lua", "print('a')\n");
  writeText(folder / "b c.txt", std::string(1000, 'x'));
  // Three lines for two files: sub/a.lua is listed once with a leading "./" in text mode and once
  // in binary mode, and the other name holds a space. Both spellings must come down to one entry,
  // hence the size of 2 below.
  std::string text = run("cd " + folder.string() + " && sha256sum ./sub/a.lua 'b c.txt' && sha256sum -b sub/a.lua");
  ASSERT_FALSE(text.empty());
  auto manifest = Manifest::parse(text, "sums");
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->size(), 2u);
  const auto* a = manifest->find("/sub/a.lua");
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, platform::crypto::sha256("print('a')\n", 11));
  std::string x(1000, 'x');
  ASSERT_TRUE(manifest->find("b c.txt"));
  EXPECT_EQ(*manifest->find("b c.txt"), platform::crypto::sha256(x.data(), x.size()));
  // Names in the manifest keep their letter case, and a lookup has to match it.
  EXPECT_FALSE(manifest->find("sub/A.lua"));
  std::filesystem::remove_all(folder.parent_path());
}

TEST(Manifest, StreamedDigestEqualsOneShot) {
  std::string text = "the quick brown fox";
  platform::crypto::Sha256 hash;
  // Split after 4 of the 19 bytes, so the second update has to carry on from a partly filled
  // block.
  hash.update(text.data(), 4);
  hash.update(text.data() + 4, text.size() - 4);
  EXPECT_EQ(hash.finish(), platform::crypto::sha256(text.data(), text.size()));
}

TEST(Manifest, EscapedNamesAndMalformedLines) {
  const std::string digest(64, 'a');
  // A leading backslash marks a line whose name is escaped: in it a doubled backslash stands for
  // one backslash, and a backslash with an n for a line feed.
  auto escaped = Manifest::parse("\\" + digest + "  back\\\\slash\\nline\n", "sums");
  ASSERT_TRUE(escaped);
  EXPECT_TRUE(escaped->find("back\\slash\nline"));
  const std::string bad[] = {
      "zz  x",                              // too short
      std::string(63, 'a') + "  short",     // digest one digit short
      digest + " -x",                       // neither blank nor "*" after the blank
      std::string(64, 'g') + "  x",         // not hex
      digest + "  ./",                      // no path
      "\\" + digest + "  bad\\qescape",  // an escape sha256sum never writes
  };
  for (const std::string& line : bad) {
    testing_output::LogCapture log("netfs");
    EXPECT_FALSE(Manifest::parse(line + "\n", "sums")) << line;
    EXPECT_NE(log.text().find("sums:1"), std::string::npos);
  }
  testing_output::LogCapture log("netfs");
  // A good first line does not save the manifest: one bad line and nothing is returned, with the
  // report counting lines from 1.
  EXPECT_FALSE(Manifest::parse(digest + "  ok\n" + std::string(64, 'g') + "  bad\n", "sums"));
  EXPECT_NE(log.text().find("sums:2"), std::string::npos);
}

TEST(Manifest, WithoutAReadableFileThereAreNoVerifiedFiles) {
  testing_output::LogCapture log("netfs");
  EXPECT_FALSE(VerifiedFiles::create(NetfsRules{}));
  // The path from scratch() is a temporary that lives to the end of the full expression, long
  // enough for the pointer in the rules.
  EXPECT_FALSE(VerifiedFiles::create(NetfsRules{scratch("missing").c_str(), false}));
  EXPECT_NE(log.text().find("cannot read the manifest"), std::string::npos);
}

TEST(VerifiedFilesTest, OnlyMatchingBytesAreHandedOutAndKept) {
  std::string good = "local data";
  auto digest = platform::crypto::sha256(good.data(), good.size());
  std::string hex;
  for (std::uint8_t b : digest) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  VerifiedFiles files(Manifest::parse(hex + "  data/file.bin\n", "sums"), 1024);
  EXPECT_TRUE(files.listed("data/file.bin"));
  EXPECT_FALSE(files.listed("data/other.bin"));
  int fetches = 0;
  // As long as the good text, 10 bytes, with only the last one changed, so the size cannot give it
  // away and the digest must.
  std::string served = "local dat!";
  // Counts its calls, which shows whether get() went to the source or to the cache.
  auto fetch = [&](std::uint8_t* buffer) {
    ++fetches;
    std::memcpy(buffer, served.data(), served.size());
    return true;
  };
  {
    testing_output::LogCapture log("netfs");
    EXPECT_FALSE(files.get("data/file.bin", 10, fetch));
    EXPECT_NE(log.text().find("netfs: data/file.bin does not match the manifest"), std::string::npos);
  }
  // Rejected bytes must not stay behind, or the next get would hand them out without a fetch.
  EXPECT_EQ(files.cache().bytesHeld(), 0u);
  served = good;
  auto bytes = files.get("data/file.bin", 10, fetch);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), good);
  EXPECT_TRUE(files.get("data/file.bin", 10, fetch));
  EXPECT_EQ(fetches, 2);  // the second get came from the cache
  // A name that is not listed is refused before the fetch, so the count stays at 2.
  EXPECT_FALSE(files.get("data/other.bin", 10, fetch));
  EXPECT_EQ(fetches, 2);
}

TEST(FileCacheTest, StaysWithinItsBoundDroppingTheLeastRecentlyUsed) {
  FileCache cache(100);
  auto bytes = [](std::size_t n) { return std::make_shared<const std::vector<std::uint8_t>>(n); };
  cache.insert("a", bytes(40));
  cache.insert("b", bytes(40));
  EXPECT_TRUE(cache.find("a"));  // b is now the least recently used
  // 40 + 40 + 40 = 120 is over the bound of 100, so one entry has to go. The find above counted as
  // a use of a, which leaves b as the one to drop, and 80 bytes stay.
  cache.insert("c", bytes(40));
  EXPECT_LE(cache.bytesHeld(), 100u);
  EXPECT_TRUE(cache.find("a"));
  EXPECT_FALSE(cache.find("b"));
  EXPECT_TRUE(cache.find("c"));
  // 101 bytes can never fit into 100, so the entry is not kept at all.
  cache.insert("huge", bytes(101));
  EXPECT_FALSE(cache.find("huge"));
  // Replaces the 40 bytes held under the same key instead of adding to them. The new 100 fill the
  // bound exactly, so c has to go.
  cache.insert("a", bytes(100));
  EXPECT_EQ(cache.bytesHeld(), 100u);
  EXPECT_FALSE(cache.find("c"));
}

TEST(LoopbackRule, OnlyLoopbackServersWithoutTheLanOption) {
  struct Case {
    const char* address;
    bool loopback;
  };
  const Case cases[] = {{"127.0.0.1", true},     {"127.1.2.3:20123", true}, {"localhost", true},
                        {"LocalHost:80", true},  {"128.0.0.1", false},      {"10.0.0.7:80", false},
                        {"localhost.evil", false}, {"127.0.0.1.evil.org", false}, {"example.org", false},
                        {"", false},             {"0.0.0.0", false}};
  // With default rules the answer follows the loopback check, and a refusal is logged while a pass
  // is silent. With the second flag set every address in the table passes, even the empty one.
  // Names that merely start like a loopback address must be refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(isLoopbackAddress(c.address), c.loopback);
    testing_output::LogCapture log("netfs");
    EXPECT_EQ(addressAllowed(c.address, NetfsRules{}, "Test"), c.loopback);
    EXPECT_EQ(log.text().empty(), c.loopback);
    EXPECT_TRUE(addressAllowed(c.address, NetfsRules{nullptr, true}, "Test"));
  }
  EXPECT_FALSE(isLoopbackAddress(nullptr));
}

}  // namespace
