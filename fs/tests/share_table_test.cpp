/*
 * Checks how local paths are turned into network names of the form host, share and rest, using the
 * shares added with addShare. The table belongs to the System, which the fixture creates before
 * each case and destroys after it, so shares do not pass from one case to the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/sys/identity.h"
#include "fs/drives/share_table.h"
#include "fs/drives/system.h"

namespace {

using fs::System;

// The system builds the (empty) table; each case adds its own shares.
class ShareTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(System::Create(false)); }
  void TearDown() override { System::Destroy(); }

  // Turns a refusal into a text that no path gives, so both outcomes compare as strings. The size
  // may be smaller than the buffer but not larger than its 512 bytes.
  std::string universal(const char* path, std::uint32_t size = 512) {
    char out[512] = {};
    return fs::GetUniversalName(path, out, size) ? out : "<false>";
  }
  std::string host(const std::string& rest) { return std::string("\\\\") + sys::getComputerName() + "\\" + rest; }
};

TEST_F(ShareTableTest, LocalPathsBecomeUniversal) {
  EXPECT_TRUE(fs::createShareTable());  // already there
  EXPECT_EQ(universal("/srv/shared/levels/a.sbf"), "<false>");
  // Letter case does not matter when the path is matched, and dot-dot parts are resolved before
  // the rest is appended.
  fs::addShare("/srv/Shared", "data");
  EXPECT_EQ(universal("/srv/shared/levels/a.sbf"), host("data\\levels\\a.sbf"));
  EXPECT_EQ(universal("/srv/SHARED/x/../a.sbf"), host("data\\a.sbf"));
  EXPECT_EQ(universal("/srv/sharedother/a.sbf"), "<false>");  // whole components only
}

TEST_F(ShareTableTest, TheShortestLocalPathWins) {
  fs::addShare("/srv/shared/", "data");
  // Both shares cover the path. The shorter one wins although it was added later, and the
  // remaining folder moves into the rest.
  fs::addShare("/srv", "s");
  EXPECT_EQ(universal("/srv/shared/a.sbf"), host("s\\shared\\a.sbf"));
}

TEST_F(ShareTableTest, RefusedShares) {
  // A share name ending in a dollar sign, an empty path and a null name are ignored.
  fs::addShare("/srv/hidden", "admin$");
  fs::addShare("", "empty");
  fs::addShare("/srv/none", nullptr);
  EXPECT_EQ(universal("/srv/hidden/a"), "<false>");
  // The table holds 100 shares. The refused ones above took no place, so number 99 still fits and
  // number 100 is dropped.
  for (int i = 0; i < 101; ++i) fs::addShare(("/srv/many/" + std::to_string(i)).c_str(), "m");
  EXPECT_EQ(universal("/srv/many/99/a"), host("m\\a"));
  EXPECT_EQ(universal("/srv/many/100/a"), "<false>");
}

TEST_F(ShareTableTest, AResultLongerThanTheOutputIsRefused) {
  fs::addShare("/srv", "data");
  std::string full = host("data\\a.sbf");
  // The size must cover the ending zero as well, so the bare length is one too small.
  EXPECT_EQ(universal("/srv/a.sbf", static_cast<std::uint32_t>(full.size())), "<false>");
  EXPECT_EQ(universal("/srv/a.sbf", static_cast<std::uint32_t>(full.size() + 1)), full);
}

// Uses no fixture, so no System and no table exist here.
TEST(ShareTableLifeTest, NoTableAnswersFalse) {
  char out[64];
  EXPECT_FALSE(fs::GetUniversalName("/srv/a", out, sizeof out));
}

}  // namespace
