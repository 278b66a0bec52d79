/*
 * Checks that a handle, made of a slot index and a generation, stops working once its entry is
 * removed.
 */
#include "platform/gpu/handle_table.h"

#include <gtest/gtest.h>

namespace {

using platform::gpu::HandleTable;

TEST(HandleTable, AStaleHandleFindsNothingEvenWhenItsSlotIsReused) {
  HandleTable<int> table;
  std::uint32_t first = table.add(7);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(*table.find(first), 7);
  EXPECT_TRUE(table.remove(first));
  std::uint32_t second = table.add(8);
  EXPECT_NE(second, first);
  // Equal index bits show that the slot was reused, so only the generation tells the two handles
  // apart.
  EXPECT_EQ(second & HandleTable<int>::kIndexMask, first & HandleTable<int>::kIndexMask);
  EXPECT_EQ(table.find(first), nullptr);
  EXPECT_EQ(*table.find(second), 8);
  EXPECT_FALSE(table.remove(first));
  EXPECT_EQ(table.size(), 1u);
}

TEST(HandleTable, NullAndForeignHandlesFindNothing) {
  HandleTable<int> table;
  table.add(1);
  // The last value pairs index 1 with generation 5, which this table never handed out.
  for (std::uint32_t h : {0u, 2u, 0xFFFFFFFFu, 1u | (5u << HandleTable<int>::kIndexBits)})
    EXPECT_EQ(table.find(h), nullptr) << h;
}

TEST(HandleTable, GenerationsWrapWithoutReachingNull) {
  HandleTable<int> table;
  // Runs mask + 2 rounds, enough to take one slot past its last generation.
  for (std::uint32_t i = 0; i <= HandleTable<int>::kGenerationMask + 1; ++i) {
    std::uint32_t h = table.add(static_cast<int>(i));
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(table.remove(h));
  }
}

}  // namespace
