/*
 * Supplies repeatable test contents, shorthands for building archives and a fixture that serves
 * them from memory. A test writes an archive and turns it into bytes; load puts those bytes into
 * the fake root driver before an archive driver is created on top, and readAll reads files back
 * through it. The mount in SetUp has to come before any load.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fs/archive/archive_format.h"
#include "fs/archive/game_archive_random_access_driver.h"
#include "fs/async/file.h"
#include "fs/async/mount_table.h"
#include "fs/tests/fake_driver.h"
#include "tools/archive/archive_writer.h"

namespace ga = fs::async::gamearchive;
namespace ta = tools::archive;

// Contents that exercise the encoders differently.
inline std::string randomBytes(std::size_t n, std::uint32_t seed) {
  // A fixed seed gives the same bytes on every run and platform, as the standard fully specifies
  // mt19937.
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

inline std::string textLike(std::size_t n) {
  static const char* words[] = {"wheel ", "car ", "race ", "lap ", "boost\n", "finish ", "track ", "~~"};
  std::mt19937 gen(7);
  std::string s;
  while (s.size() < n) s += words[gen() % 8];
  s.resize(n);
  return s;
}

inline std::string runs(std::size_t n) {
  std::string s;
  // Stepping by 37 visits all 256 values, and run lengths span 1 to 90, so some exceed the 63 a
  // run-length pair can hold: value 74 gives 75 bytes.
  for (int v = 0; s.size() < n; v = (v + 37) % 256) s.append(1 + v % 90, static_cast<char>(v));
  s.resize(n);
  return s;
}

inline ta::Encoding encoding(std::uint32_t decoder, std::vector<ta::FilterSpec> filters = {}) {
  return ta::Encoding{decoder, std::move(filters)};
}

inline std::vector<ta::FilterSpec> everyFilter() {
  // Listed in reading order: the writer applies the swap first and the XOR last.
  return {{ga::kFilterXorKey, {0x13, 0x37, 0xA5}}, {ga::kFilterInvert, {}}, {ga::kFilterReverse, {}},
          {ga::kFilterSwapPairs, {}}};
}

inline std::string bytesOf(ta::ArchiveWriter& w) {
  std::vector<std::uint8_t> out;
  // On failure the test goes on with an empty string.
  EXPECT_TRUE(w.write(&out)) << w.error();
  return std::string(out.begin(), out.end());
}

// A mount table whose root is an in-memory driver serving archive bytes on
// the calling thread.
class ArchiveTest : public ::testing::Test {
 public:
  static constexpr std::uint32_t kBlock = 1024;
  static constexpr std::uint32_t kUnit = 64;

 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::async::MountTable::create());
    source = new FakeDriver("source", nullptr, 8);
    fs::async::MountTable::get()->mount(source, "/");
  }
  void TearDown() override { fs::async::MountTable::destroy(); }

  static ta::WriterOptions small() { return {kBlock, kUnit}; }

  cstl::RefPtr<ga::GameArchiveRandomAccessDriver> load(const std::string& bytes, bool caseSensitive = false,
                                                       const std::string& name = "a.ga") {
    source->files[name] = bytes;
    auto d = ga::createRandomAccessDriver(8, ("/" + name).c_str(), caseSensitive);
    // Drops the reads made while loading, so a test sees just its own.
    source->reads.clear();
    return d;
  }

  // The whole file through readSync, or "<none>" when it is not found, or
  // "<failed>" when the read fails.
  static std::string readAll(fs::async::Driver* d, const char* path) {
    fs::async::File* f = d->open(path);
    if (!f) return "<none>";
    std::string s(f->getSize(), '\0');
    // An empty file counts as read without a call to readSync.
    bool ok = s.empty() || f->readSync(0, f->getSize(), s.data());
    f->close();
    return ok ? s : "<failed>";
  }

  cstl::RefPtr<FakeDriver> source;
};
