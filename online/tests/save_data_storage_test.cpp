/*
 * Checks how the storage guards its buffers, ties entries to keys and moves data between an
 * entry's two buffers. The tests write through the raw pointers that getCurrentBuffer() hands out,
 * damage single bytes on purpose and then ask isValid() for a key. Each storage is built with
 * active key 2, which decides the entries that the copy and clear calls touch.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "online/saveload/save_data_storage.h"

namespace {

using saveload::SaveDataStorage;

constexpr std::int32_t kActive = 2;

TEST(SaveDataStorage, AnInternalBufferIsZeroedAndGuarded) {
  SaveDataStorage storage(kActive, 1);
  EXPECT_EQ(storage.getValue(), 1);
  saveload::SaveDataEntry* entry = storage.addEntry("block", nullptr, 64, true, SaveDataStorage::kEveryKey, true);
  ASSERT_EQ(storage.findEntry("block"), entry);
  auto* data = static_cast<std::uint8_t*>(SaveDataStorage::getCurrentBuffer(entry));
  ASSERT_NE(data, nullptr);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(data[i], 0);
  std::uint32_t guard;
  std::memcpy(&guard, data + 64, sizeof guard);
  EXPECT_EQ(guard, SaveDataStorage::kGuardWord);
  EXPECT_TRUE(storage.isValid(kActive));
  // Index 63 is the last data byte, so the guard word stays whole.
  data[63] = 0xFF;
  EXPECT_TRUE(storage.isValid(kActive));
  // One byte past the data: every key that the entry belongs to is damaged.
  data[64] ^= 1;
  EXPECT_FALSE(storage.isValid(kActive));
  EXPECT_FALSE(storage.isValid(7));
}

TEST(SaveDataStorage, ValidityFollowsTheEntriesOfTheKey) {
  SaveDataStorage storage(kActive, 1);
  auto* other = static_cast<std::uint8_t*>(
      SaveDataStorage::getCurrentBuffer(storage.addEntry("other", nullptr, 8, true, 3, false)));
  // Invalid by its flag alone, with an untouched guard word.
  storage.addEntry("broken", nullptr, 8, false, 4, false);
  std::uint8_t outside[8] = {};
  // The caller's memory carries no guard word, so nothing past its eight bytes counts against key
  // 2.
  storage.addEntry("outside", outside, sizeof outside, true, kActive, false);
  EXPECT_EQ(storage.count(), 3u);
  // Overwrites the first guard byte, which is 0x0D or 0xBA depending on byte order, so writing 0
  // changes it either way.
  other[8] = 0;
  EXPECT_TRUE(storage.isValid(kActive));
  EXPECT_FALSE(storage.isValid(3));
  EXPECT_FALSE(storage.isValid(4));
  EXPECT_EQ(SaveDataStorage::getCurrentBuffer(storage.findEntry("outside")), outside);
}

TEST(SaveDataStorage, AMissingEntryIsTheSharedEmptyOne) {
  SaveDataStorage storage(kActive, 1);
  saveload::SaveDataEntry* missing = storage.findEntry("nothing");
  EXPECT_EQ(missing, storage.findEntry(nullptr));
  EXPECT_EQ(SaveDataStorage::getCurrentBuffer(missing), nullptr);
  EXPECT_TRUE(storage.isValid(kActive));
}

TEST(SaveDataStorage, DoubleBuffersCopyAndClearOnlyForTheActiveKey) {
  SaveDataStorage storage(kActive, 1);
  saveload::SaveDataEntry* mine = storage.addDoubleBufferedEntry("mine", 4, true, kActive, false);
  saveload::SaveDataEntry* theirs = storage.addDoubleBufferedEntry("theirs", 4, true, 5, false);
  ASSERT_EQ(mine->bufferCount, 2u);
  auto* current = static_cast<std::uint8_t*>(SaveDataStorage::getCurrentBuffer(mine));
  // Index 0 is current, so (0 + 1) % 2 = 1 is the next buffer.
  auto* next = static_cast<std::uint8_t*>(mine->buffers[1]);
  auto* theirCurrent = static_cast<std::uint8_t*>(SaveDataStorage::getCurrentBuffer(theirs));
  auto* theirNext = static_cast<std::uint8_t*>(theirs->buffers[1]);
  std::memcpy(current, "abcd", 4);
  std::memcpy(theirCurrent, "wxyz", 4);
  storage.copyCurrentToNext();
  EXPECT_EQ(std::memcmp(next, "abcd", 4), 0);
  // Key 5 is not the active one, so its next buffer keeps its zeros.
  EXPECT_EQ(std::memcmp(theirNext, "\0\0\0\0", 4), 0);
  std::memcpy(next, "efgh", 4);
  storage.copyNextToCurrent();
  EXPECT_EQ(std::memcmp(current, "efgh", 4), 0);
  storage.clearCurrentBuffers();
  EXPECT_EQ(std::memcmp(current, "\0\0\0\0", 4), 0);
  EXPECT_EQ(std::memcmp(next, "efgh", 4), 0);
  storage.clearNextBuffers();
  EXPECT_EQ(std::memcmp(next, "\0\0\0\0", 4), 0);
  EXPECT_EQ(std::memcmp(theirCurrent, "wxyz", 4), 0);
  // The four-byte copies and clears must stop short of the guard word.
  EXPECT_TRUE(storage.isValid(kActive));
}

}  // namespace
