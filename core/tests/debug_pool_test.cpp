/*
 * Tests the two pools that wrap another pool: DebugPool, which surrounds each block with a header,
 * guards and a trailer, and MonitorPool, which emits an event per request. A RecordingHost stands
 * beneath them, noting what reaches the wrapped pool and failing requests when told to. Most tests
 * allocate through a DebugFixture, inspect the raw memory or the counters, and compare the text
 * printed on stderr. Code addresses are built from the image base so that the relative form in
 * reports can be predicted.
 */
#include "core/mem/pools/debug_pool.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstring>
#include <string>

#include "core/mem/pools/monitor_pool.h"
#include "core/qo/events.h"
#include "core/sys/image_base.h"
#include "pool_test_support.h"

namespace {

using mem::pools::DebugPool;
using mem::pools::MonitorPool;
using testsupport::InPlace;
using testsupport::RecordingHost;
constexpr std::size_t H = DebugPool::kHeaderSize;
constexpr std::size_t T = DebugPool::kTrailerSize;

// Reports subtract the load base again, so the offset given here is the number they print.
mem::CodeAddress codeAt(std::uintptr_t offset) { return sys::getImageBase() + offset; }
std::uint8_t* bytes(void* p) { return static_cast<std::uint8_t*>(p); }

// Owns a DebugPool over a recording host. The pool lives on the heap so that a test can end it
// early and read what its destructor printed.
struct DebugFixture {
  RecordingHost host;
  std::string output;  // what the pool printed when it went
  InPlace<DebugPool>* debug = new InPlace<DebugPool>(host.ref, "dbg");
  // One dereference reaches the InPlace, the second the pool inside it. The reference must not be
  // used after destroy().
  DebugPool& pool = **debug;

  ~DebugFixture() { destroy(); }
  // Runs once: a second call, such as the destructor's after an explicit one, finds null and
  // leaves output as it was. Capturing around the delete also keeps the closing report out of the
  // test log.
  void destroy() {
    if (!debug) return;
    testing::internal::CaptureStderr();
    delete debug;
    debug = nullptr;
    output = testing::internal::GetCapturedStderr();
  }
  void* alloc(std::size_t size, std::size_t align = 8, std::uintptr_t code = 0x100) {
    return pool.allocate(size, align, codeAt(code), mem::kKindObject);
  }
  void free(void* p) { pool.free(p, codeAt(0x200), mem::kKindObject); }
  // For frees whose report matters; an empty result means that header and guards were found
  // intact.
  std::string freeAndCapture(void* p) {
    testing::internal::CaptureStderr();
    free(p);
    return testing::internal::GetCapturedStderr();
  }
};

struct LayoutCase {
  std::size_t size;
  std::size_t align;
  std::size_t rawSize;     // asked of the wrapped pool
  std::size_t frontGuard;  // bytes in front of the header
};

// Header and trailer around the user data rounded up to a pointer; an
// alignment above the header's size puts a guard of (alignment - header) in front.
const LayoutCase kLayouts[] = {
    {5, 4, H + 8 + T, 0},
    {5, 8, H + 8 + T, 0},
    {5, 32, H + 8 + T, 0},
    {5, 64, 8 + 64 + T, 64 - H},
    {24, 128, 24 + 128 + T, 128 - H},
};

class DebugLayoutTest : public testing::TestWithParam<LayoutCase> {};

// With size 5 and alignment 64 the user data starts 64 bytes into the raw block: a front guard of
// 64 - H, then the header. The 3 bytes that round 5 up to 8 form the back guard, and the trailer
// follows.
TEST_P(DebugLayoutTest, GuardsHeaderAndTrailerSurroundTheBlock) {
  const LayoutCase& c = GetParam();
  DebugFixture f;
  std::uint8_t* user = bytes(f.alloc(c.size, c.align));
  ASSERT_NE(user, nullptr);
  ASSERT_EQ(f.host.pool.allocations.size(), 1u);
  const auto& raw = f.host.pool.allocations[0];
  EXPECT_EQ(raw.size, c.rawSize);
  EXPECT_EQ(DebugPool::rawSize(c.size, c.align), c.rawSize);
  // The wrapped pool is never asked for less than pointer alignment, so 4 becomes 8.
  EXPECT_EQ(raw.align, c.align < 8 ? 8 : c.align);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(user) % c.align, 0u);
  EXPECT_EQ(user - H - bytes(raw.block), static_cast<std::ptrdiff_t>(c.frontGuard));
  EXPECT_TRUE(DebugPool::isGuardIntact(raw.block, user - H));
  // For 5 this is 8 - 5 = 3, for 24 it is 0. An empty range counts as intact, as it does for a
  // front guard of length 0.
  std::size_t back = ((c.size + 7) & ~std::size_t{7}) - c.size;
  EXPECT_TRUE(DebugPool::isGuardIntact(user + c.size, user + c.size + back));
  // The guard holds the first bytes of the pattern, so 3 bytes read "mem".
  EXPECT_EQ(std::string(reinterpret_cast<char*>(user + c.size), back), std::string("memDbgTstPattern", back));
  for (std::size_t i = 0; i < c.size; ++i) EXPECT_EQ(user[i], DebugPool::kNewFill);
  // Header and rounded size are counted, while trailer and front guard are not.
  EXPECT_EQ(f.pool.bytesInUse(), H + ((c.size + 7) & ~std::size_t{7}));
  f.free(user);
  EXPECT_EQ(f.pool.bytesInUse(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DebugLayoutTest, testing::ValuesIn(kLayouts));

// Byte 5 is the first one past the user data and belongs to the guard. The damage is reported, yet
// the block still goes back to the wrapped pool.
TEST(DebugPoolTest, AnOverrunDamagesTheGuardAndIsReportedOnFree) {
  DebugFixture f;
  std::uint8_t* user = bytes(f.alloc(5));
  user[5] = 'X';
  EXPECT_FALSE(DebugPool::isGuardIntact(user + 5, user + 8));
  std::string out = f.freeAndCapture(user);
  EXPECT_NE(out.find("memory guard damaged in pool 'dbg' (free)"), std::string::npos) << out;
  EXPECT_NE(out.find("userSize 5"), std::string::npos) << out;
  EXPECT_EQ(f.host.pool.frees.size(), 1u);
}

TEST(DebugPoolTest, FreedBlocksAreFilledAndMarkedDeleted) {
  DebugFixture f;
  // Keeps the block's memory with the host after the free, so that the test can read what was
  // written into it.
  f.host.pool.holdFrees = true;
  std::uint8_t* user = bytes(f.alloc(20, 64));
  std::uint8_t* raw = bytes(f.host.pool.allocations[0].block);
  EXPECT_EQ(f.freeAndCapture(user), "");
  for (int i = 0; i < 20; ++i) EXPECT_EQ(user[i], DebugPool::kFreedFill);
  std::string marked(reinterpret_cast<char*>(raw), static_cast<std::size_t>(user - raw));
  // Alignment 64 puts the user data 64 bytes in, which is four times the 16-character mark,
  // covering front guard and header.
  EXPECT_EQ(marked, std::string("already_deleted_already_deleted_already_deleted_already_deleted_"));
  // 20 rounds up to 24, so 4 guard bytes and the trailer carry the mark, which begins anew behind
  // the user data.
  std::string tail(reinterpret_cast<char*>(user + 20), 4 + T);
  EXPECT_EQ(tail, std::string("already_deleted_already_deleted_").substr(0, 4 + T));
  // A second free of the same block is reported and goes no further.
  std::string again = f.freeAndCapture(user);
  EXPECT_NE(again.find("is already deleted (free)"), std::string::npos) << again;
  EXPECT_EQ(f.host.pool.frees.size(), 1u);
}

// The same line comes twice, once on request and once from the destructor.
TEST(DebugPoolTest, ReportWithoutLiveBlocksIsOneLine) {
  DebugFixture f;
  f.free(f.alloc(10));
  EXPECT_FALSE(f.pool.hasLeaks());
  testing::internal::CaptureStderr();
  f.pool.reportLeaks();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "No memory leaks found in pool 'dbg'\n");
  f.destroy();
  EXPECT_EQ(f.output, "No memory leaks found in pool 'dbg'\n");
}

TEST(DebugPoolTest, LeakReportListsLiveBlocksNewestFirstWithRelativeCodeAddresses) {
  DebugFixture f;
  void* first = f.alloc(10, 8, 0x1111);
  void* second = f.alloc(300, 16, 0x2222);
  // Takes number 2 but is gone before the report, so the list shows numbers 1 and 0 alone.
  f.free(f.alloc(7));
  EXPECT_TRUE(f.pool.hasLeaks());
  f.destroy();
  const std::string rule(79, '=');
  char rows[256];
  // The rows run from the newest block to the oldest, with the offsets passed to alloc as code
  // addresses. The width of 8 is a minimum, so longer user addresses print in full.
  std::snprintf(rows, sizeof rows,
                " 0x%08" PRIxPTR " | 0x%08" PRIxPTR " | %10d | %11d | %d \n"
                " 0x%08" PRIxPTR " | 0x%08" PRIxPTR " | %10d | %11d | %d \n",
                std::uintptr_t{0x2222}, reinterpret_cast<std::uintptr_t>(second), 300, 1, 1, std::uintptr_t{0x1111},
                reinterpret_cast<std::uintptr_t>(first), 10, 0, 1);
  std::string expected = rule + "\n= MEMORY LEAKS FOUND IN POOL 'dbg':\n" +
                         "= codeAddr is relative to the executable's load base: addr2line -f -C -e <executable> "
                         "<codeAddr>\n" +
                         "   codeAddr |   userAddr |   userSize | allocNumber | type \n" + rows + rule + "\n";
  EXPECT_EQ(f.output, expected);
  // The leaked blocks stay with the wrapped pool: the report only names them.
  EXPECT_EQ(f.host.pool.live.size(), 2u);
  // The pool is gone, so the raw blocks are released directly. Clearing the list then keeps the
  // host from holding dangling pointers.
  for (auto [block, size] : f.host.pool.live) std::free(block);
  f.host.pool.live.clear();
}

// 5 counts as 8 and 16 stays 16, giving 2 * H + 24. The peak keeps that value after the first
// free.
TEST(DebugPoolTest, StatisticsCountHeadersAndRoundedSizes) {
  DebugFixture f;
  void* a = f.alloc(5);
  void* b = f.alloc(16);
  EXPECT_EQ(f.pool.bytesInUse(), 2 * H + 8 + 16);
  f.free(a);
  EXPECT_EQ(f.pool.bytesInUse(), H + 16);
  EXPECT_EQ(f.pool.peakBytes(), 2 * H + 8 + 16);
  f.free(b);
}

// Copies each block's description, so that the tests can check the values after the visit has
// ended.
struct Collect : DebugPool::LiveBlockVisitor {
  std::vector<DebugPool::LiveBlock> blocks;
  void visitLiveBlock(const DebugPool::LiveBlock& b) override { blocks.push_back(b); }
};

// The text with its terminator fills all 12 bytes. The grown block takes the next number, 1, and
// the reallocation's code address, and the counters replace H + 16 by H + 104 instead of adding to
// it.
TEST(DebugPoolTest, ReallocationKeepsTheDataAndRenumbersTheBlock) {
  DebugFixture f;
  std::uint8_t* p = bytes(f.alloc(12));
  std::memcpy(p, "hello world", 12);
  std::uint8_t* q = bytes(f.pool.reallocate(p, 100, 8, codeAt(0x300), mem::kKindObject));
  ASSERT_NE(q, nullptr);
  EXPECT_STREQ(reinterpret_cast<char*>(q), "hello world");
  EXPECT_TRUE(DebugPool::isGuardIntact(q + 100, q + 104));
  Collect c;
  f.pool.visitLiveBlocks(c);
  ASSERT_EQ(c.blocks.size(), 1u);
  EXPECT_EQ(c.blocks[0].user, q);
  EXPECT_EQ(c.blocks[0].userSize, 100u);
  EXPECT_EQ(c.blocks[0].allocNumber, 1u);
  EXPECT_EQ(c.blocks[0].codeAddress, codeAt(0x300));
  EXPECT_EQ(c.blocks[0].rawBytes, H + 104 + T);
  EXPECT_EQ(c.blocks[0].kind, mem::kKindObject);
  EXPECT_EQ(f.pool.bytesInUse(), H + 104);
  f.free(q);
}

// The old block must remain fully usable: same data, number 0, guard in place and still in the
// live list. The silent free at the end confirms that its header is valid too.
TEST(DebugPoolTest, AFailedReallocationLeavesTheBlockIntactAndLive) {
  DebugFixture f;
  std::uint8_t* p = bytes(f.alloc(12));
  std::memcpy(p, "hello world", 12);
  f.host.pool.failReallocations = 1;
  EXPECT_EQ(f.pool.reallocate(p, 4000, 8, codeAt(0x300), mem::kKindObject), nullptr);
  EXPECT_STREQ(reinterpret_cast<char*>(p), "hello world");
  EXPECT_EQ(f.pool.bytesInUse(), H + 16);
  EXPECT_TRUE(DebugPool::isGuardIntact(p + 12, p + 16));
  Collect c;
  f.pool.visitLiveBlocks(c);
  ASSERT_EQ(c.blocks.size(), 1u);
  EXPECT_EQ(c.blocks[0].allocNumber, 0u);
  EXPECT_EQ(f.freeAndCapture(p), "");
}

// The counters and the live list may change only after the wrapped pool has delivered a block.
TEST(DebugPoolTest, AFailedWrappedAllocationChangesNothing) {
  DebugFixture f;
  f.host.pool.failAllocations = 1;
  EXPECT_EQ(f.alloc(10), nullptr);
  EXPECT_FALSE(f.pool.hasLeaks());
  EXPECT_EQ(f.pool.bytesInUse(), 0u);
}

// Both conditions must hold together. The first block has the size but number 0, the third has
// number 2 and size 41, and just the second matches both.
TEST(DebugPoolTest, ABreakConditionIsReportedWhenTheBlockIsHandedOut) {
  DebugFixture f;
  f.pool.setBreakNumber(1);
  f.pool.setBreakSize(40);
  EXPECT_EQ(f.pool.breakConditions(), DebugPool::kBreakNumber | DebugPool::kBreakSize);
  testing::internal::CaptureStderr();
  void* a = f.alloc(40);  // number 0
  void* b = f.alloc(40);  // number 1
  void* c = f.alloc(41);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("memory break in pool 'dbg'"), std::string::npos);
  // Equal first and last positions mean that the text occurs exactly once.
  EXPECT_EQ(out.find("memory break"), out.rfind("memory break"));
  f.free(a);
  f.free(b);
  f.free(c);
}

// The outer monitor reports a request and sets a flag in the kind it passes down. The inner one
// sees the flag and stays silent, so a stack of monitors does not count a block twice.
TEST(MonitorPoolTest, StackedMonitorsReportEachRequestOnce) {
  // Set up before the monitors, because their announcements at construction are counted at the
  // end.
  testsupport::RecordCapture capture;
  RecordingHost host;
  InPlace<MonitorPool> inner(host.ref, "inner");
  InPlace<MonitorPool> outer(inner.ref, "outer");
  void* p = outer->allocate(24, 8, codeAt(0x10), mem::kKindObject);
  void* q = outer->reallocate(p, 48, 8, codeAt(0x20), mem::kKindObject);
  outer->free(q, codeAt(0x30), mem::kKindObject);
  EXPECT_EQ(host.pool.allocations[0].kind, mem::kKindObject | mem::kKindReportedFlag);
  // Collects the pool id from every record of one type, so comparing with a one-element list
  // checks both the sender and the number of records.
  auto ids = [&](std::uint8_t type) {
    std::vector<std::uint64_t> out;
    for (const auto& r : capture.ofType(type)) {
      std::size_t pos = 8;  // the pool id follows the code address
      out.push_back(testsupport::readVarint(r.payload, pos));
    }
    return out;
  };
  std::vector<std::uint64_t> outerId{outer->id()};
  EXPECT_EQ(ids(qo::events::kBlockAllocated), outerId);
  EXPECT_EQ(ids(qo::events::kBlockReallocated), outerId);
  EXPECT_EQ(ids(qo::events::kBlockFreed), outerId);
  // Both monitors announced themselves as wrapping pools.
  EXPECT_EQ(capture.ofType(qo::events::kPoolEvent).size(), 2u);
}

// The event follows a successful request, so a null result leaves no record of a block that does
// not exist.
TEST(MonitorPoolTest, AFailedRequestIsNotReported) {
  testsupport::RecordCapture capture;
  RecordingHost host;
  InPlace<MonitorPool> monitor(host.ref, "m");
  host.pool.failAllocations = 1;
  EXPECT_EQ(monitor->allocate(24, 8, 0, mem::kKindObject), nullptr);
  EXPECT_TRUE(capture.ofType(qo::events::kBlockAllocated).empty());
}

}  // namespace
