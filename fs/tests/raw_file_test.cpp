/*
 * Exercises raw file slots against real files in a temporary folder: opening, reading, writing,
 * seeking, closing and replacing. Slots come from a fixed supply that the tests share, so each
 * test closes what it opened. Failures are reported as a null slot or false.
 */
#include "fs/raw/raw_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fs/tests/temp_dir.h"

namespace {

TEST(RawFileTest, WritesReadsAndSeeks) {
  TempDir dir;
  fs::raw::Slot* out = fs::raw::openWrite((dir / "f.bin").c_str());
  ASSERT_NE(out, nullptr);
  // Both writes go to one position that moves on, so the formatted text follows the ten digits and
  // the file has 14 bytes.
  EXPECT_TRUE(fs::raw::write(out, "0123456789", 10));
  EXPECT_TRUE(fs::raw::printf(out, "%s-%d", "ab", 7));
  EXPECT_TRUE(fs::raw::sync(out));
  EXPECT_TRUE(fs::raw::close(out));
  EXPECT_EQ(dir.read("f.bin"), "0123456789ab-7");

  fs::raw::Slot* in = fs::raw::openRead((dir / "f.bin").c_str());
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(fs::raw::size(in), 14u);
  // Zeroed, so that three bytes read into it form a complete string.
  char text[4] = {};
  EXPECT_TRUE(fs::raw::seek(in, 2, fs::raw::kSeekBegin));
  EXPECT_TRUE(fs::raw::read(in, text, 3));
  EXPECT_STREQ(text, "234");
  // The read ended at offset 5, so a step of one from there leads to the digit 6.
  EXPECT_TRUE(fs::raw::seek(in, 1, fs::raw::kSeekCurrent));
  EXPECT_TRUE(fs::raw::read(in, text, 1));
  EXPECT_EQ(text[0], '6');
  EXPECT_TRUE(fs::raw::seek(in, -2, fs::raw::kSeekEnd));
  EXPECT_TRUE(fs::raw::read(in, text, 2));
  // Built with a length because the third byte of the buffer still holds an earlier digit.
  EXPECT_EQ(std::string(text, 2), "-7");
  EXPECT_FALSE(fs::raw::read(in, text, 1));  // nothing left: not every byte came
  // An origin other than the three named ones is refused.
  EXPECT_FALSE(fs::raw::seek(in, 0, 3));
  EXPECT_TRUE(fs::raw::close(in));
}

TEST(RawFileTest, FailuresAreReported) {
  TempDir dir;
  EXPECT_EQ(fs::raw::openRead((dir / "none").c_str()), nullptr);
  // A folder can be opened neither for reading nor for writing.
  EXPECT_EQ(fs::raw::openRead(dir.path().c_str()), nullptr);
  EXPECT_EQ(fs::raw::openWrite(dir.path().c_str()), nullptr);
  EXPECT_FALSE(fs::raw::close(nullptr));
  EXPECT_FALSE(fs::raw::write(nullptr, "x", 1));

  // On Linux this device opens normally and fails each write for lack of space. The failure must
  // come from the write itself, as the close afterwards succeeds.
  fs::raw::Slot* full = fs::raw::openWrite("/dev/full");
  ASSERT_NE(full, nullptr);
  EXPECT_FALSE(fs::raw::write(full, "x", 1));
  EXPECT_FALSE(fs::raw::printf(full, "%d", 1));
  EXPECT_TRUE(fs::raw::close(full));

  fs::raw::Slot* out = fs::raw::openWrite((dir / "long").c_str());
  ASSERT_NE(out, nullptr);
  // The longest text that printf formats has 4095 characters. One more is refused as a whole, and
  // the file keeps its 4095 bytes.
  std::string text(4095, 'x');
  EXPECT_TRUE(fs::raw::printf(out, "%s", text.c_str()));
  text += 'y';
  EXPECT_FALSE(fs::raw::printf(out, "%s", text.c_str()));
  fs::raw::close(out);
  EXPECT_EQ(dir.read("long").size(), 4095u);
}

TEST(RawFileTest, TheSeventeenthSlotIsRefused) {
  TempDir dir;
  dir.write("f", "x");
  std::vector<fs::raw::Slot*> slots;
  for (int i = 0; i < fs::raw::kSlotCount; ++i) {
    slots.push_back(fs::raw::openRead((dir / "f").c_str()));
    EXPECT_NE(slots.back(), nullptr) << i;
  }
  // With all slots taken both ways of getting one return null, until a close gives a slot back.
  EXPECT_EQ(fs::raw::openRead((dir / "f").c_str()), nullptr);
  EXPECT_EQ(fs::raw::allocSlot(), nullptr);
  EXPECT_TRUE(fs::raw::close(slots.back()));
  slots.pop_back();
  fs::raw::Slot* again = fs::raw::openRead((dir / "f").c_str());
  EXPECT_NE(again, nullptr);
  slots.push_back(again);
  // The supply outlives the test, so slots left open would be missing in the tests that follow.
  for (fs::raw::Slot* s : slots) fs::raw::close(s);
}

TEST(RawFileTest, ReplaceMovesAFileOverAnother) {
  TempDir dir;
  dir.write("a", "old");
  dir.write("b", "new");
  EXPECT_TRUE(fs::raw::replace((dir / "b").c_str(), (dir / "a").c_str()));
  EXPECT_EQ(dir.read("a"), "new");
  EXPECT_FALSE(dir.exists("b"));
  // The source was moved away by the first call, so the second finds nothing to move.
  EXPECT_FALSE(fs::raw::replace((dir / "b").c_str(), (dir / "a").c_str()));
}

}  // namespace
