/*
 * Pushes the script pool to its limit, first through a whole Lua state and then by calling the
 * allocator directly. The fixture tests fill a 256 KiB pool with a runaway table and check that
 * the state goes on working and gives its memory back. The direct tests pass realloc the pointer,
 * old size and new size that Lua's allocator callback receives.
 */
#include <cstring>
#include <vector>

#include "script/lua/vm/buffer_allocator.h"
#include "script_fixture.h"

namespace {

using lua::vm::BufferAllocator;
using scripttest::ScriptTest;

constexpr std::size_t kSmallPool = 256 * 1024;
constexpr char kGrowTable[] = "grown = {} for i = 1, 1e7 do grown[i] = i end";

class AllocatorTest : public ScriptTest {};

TEST_F(AllocatorTest, AStateSurvivesRunningOutOfMemory) {
  start(kSmallPool);
  captureLogMessage();
  EXPECT_FALSE(run(kGrowTable));
  EXPECT_EQ(eval("#logged"), "0");
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0], "not enough memory");
  ASSERT_TRUE(run("grown = nil collectgarbage()"));
  ASSERT_TRUE(run("local t = {} for i = 1, 100 do t[i] = tostring(i) end answer = #t"));
  EXPECT_EQ(eval("answer"), "100");
}

TEST_F(AllocatorTest, ThePoolIsEmptyAfterTheInterpreterCloses) {
  ASSERT_TRUE(lua::vm::createBufferAllocator(kSmallPool));
  BufferAllocator* allocator = lua::vm::getAllocator();
  // Taken after the pool exists and before any state does, so whatever usedBytes reports for an
  // empty pool cancels out in the comparison below.
  std::size_t empty = allocator->usedBytes();
  {
    lua::vm::State state(lua::system::kScriptRoot);
    ASSERT_TRUE(state.valid());
    ASSERT_EQ(luaL_loadstring(state.luaState(), kGrowTable), 0);
    EXPECT_FALSE(state.pcall(state.luaState(), 0, 0));
  }
  allocator->trim();
  EXPECT_EQ(allocator->usedBytes(), empty);
  lua::vm::destroyBufferAllocator();
  EXPECT_EQ(lua::vm::getAllocator(), nullptr);
}

TEST(BufferAllocator, FollowsLuasAllocationContract) {
  BufferAllocator a(64 * 1024);
  ASSERT_TRUE(a.valid());
  EXPECT_EQ(a.realloc(nullptr, 0, 0), nullptr);
  auto* p = static_cast<char*>(a.realloc(nullptr, 0, 100));
  ASSERT_NE(p, nullptr);
  std::memset(p, 'x', 100);
  auto* q = static_cast<char*>(a.realloc(p, 100, 3000));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(std::string(q, 100), std::string(100, 'x'));
  EXPECT_EQ(a.realloc(q, 3000, 0), nullptr);
}

TEST(BufferAllocator, AShrinkInAnExhaustedPoolKeepsTheBlock) {
  BufferAllocator a(64 * 1024);
  ASSERT_TRUE(a.valid());
  std::vector<std::pair<void*, std::size_t>> taken;
  // Ever smaller requests fill the gaps that larger ones can no longer use. At the end not even 16
  // bytes can be had, so the shrink below cannot rely on getting a fresh block.
  for (std::size_t size : {4000u, 2000u, 1100u, 512u, 64u, 16u}) {
    while (void* p = a.realloc(nullptr, 0, size)) taken.emplace_back(p, size);
  }
  auto [block, size] = taken.front();
  std::memset(block, 'k', size);
  EXPECT_EQ(a.realloc(block, size, size - 100), block);
  EXPECT_EQ(std::string(static_cast<char*>(block), size - 100), std::string(size - 100, 'k'));
  // Growing fails, and the block stays as it was.
  EXPECT_EQ(a.realloc(block, size - 100, size * 2), nullptr);
  EXPECT_EQ(static_cast<char*>(block)[0], 'k');
  // The caller keeps track of the size and must hand the current one back on freeing: 3900 for a
  // block of 4000 after the shrink.
  taken.front().second = size - 100;
  for (auto [p, n] : taken) a.realloc(p, n, 0);
}

}  // namespace
