/*
 * Checks the functions that build pools in a buffer or in one block of a host pool, and wrap them
 * in debug and monitor pools as the command line asks. Each test sets its arguments through an
 * Args object and passes Args::read to the factory; a recording host then shows which blocks were
 * requested and returned. The pool chain, its names and the placement of its objects are checked
 * from outside. Debug pools report to standard error when they end, so their release is wrapped in
 * a capture. The general and system default pools are tested last.
 */
#include "core/mem/pool_factory.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <string>

#include "core/mem/address_poisoning.h"
#include "core/mem/allocation.h"
#include "core/mem/pools/buffer_pool.h"
#include "core/mem/pools/debug_pool.h"
#include "core/mem/pools/dlmalloc_pool.h"
#include "core/mem/pools/fixed_size_pool.h"
#include "core/mem/pools/monitor_pool.h"
#include "pool_test_support.h"

namespace {

using mem::pools::BufferPool;
using mem::pools::DebugPool;
using mem::pools::FixedSizePool;
using mem::pools::MonitorPool;
using testsupport::Args;
using testsupport::RecordingHost;

// The classes of a chain, outermost first.
std::string chainOf(mem::Pool* p) {
  std::string out;
  while (p) {
    if (!out.empty()) out += " > ";
    out += p->getClassName();
    // A pool that wraps nothing gives null here, which ends the walk after its name has been
    // added.
    auto* w = p->asWrappingPool();
    p = w ? w->getWrappedPool().get() : nullptr;
  }
  return out;
}

// Held as std::string so that the expected chains can be put together with +.
const std::string kBuffer = BufferPool::kClassName;
const std::string kDebug = DebugPool::kClassName;
const std::string kMonitor = MonitorPool::kClassName;

// Takes the options from the Args object the calling test has set up, so that object must exist
// before the pool is made.
mem::PoolRef buffered(const char* name, std::size_t size, const mem::PoolRef& host, bool locked = true) {
  return mem::detail::createBufferPool(name, size, host, locked, Args::read, 0);
}

struct OptionCase {
  std::vector<std::string> args;
  const char* name;
  bool monitor;
  bool debug;
};

// A bare -md or -mm applies to each name, even a null one; text after it must match the start of
// the pool's name. So -mdsys selects "sys-datamng-common" but not "tus_pool", and a null name
// matches no prefix. The long forms follow the same rule, and -membreak, though it starts with
// "-mem", switches on neither wrapper.
const OptionCase kOptionCases[] = {
    {{}, "sys-veldefault", false, false},
    {{"-md"}, "sys-veldefault", false, true},
    {{"-md"}, "tus_pool", false, true},
    {{"-mdsys"}, "sys-veldefault", false, true},
    {{"-mdsys"}, "sys-datamng-common", false, true},
    {{"-mdsys"}, "tus_pool", false, false},
    {{"-mdnothing"}, "sys-veldefault", false, false},
    {{"-memdebugtus"}, "tus_pool", false, true},
    {{"-mm"}, "lobby pool", true, false},
    {{"-memmonitorlob"}, "lobby pool", true, false},
    {{"-mmlob"}, "tus_pool", false, false},
    {{"-mm", "-mdgame"}, "game-sound-Bank", true, true},
    {{"-mdx", "-mdgame"}, "game-sound-Bank", false, true},
    {{"-md"}, nullptr, false, true},
    {{"-mdx"}, nullptr, false, false},
    {{"-dev", "-membreak(x;size=1)"}, "x", false, false},
};

class PoolOptionsTest : public testing::TestWithParam<OptionCase> {};

TEST_P(PoolOptionsTest, NamePrefixesSelectThePools) {
  Args args(GetParam().args);
  mem::detail::PoolOptions o = mem::detail::findPoolOptions(GetParam().name, Args::read);
  EXPECT_EQ(o.monitor, GetParam().monitor);
  EXPECT_EQ(o.debug, GetParam().debug);
}

INSTANTIATE_TEST_SUITE_P(Args, PoolOptionsTest, testing::ValuesIn(kOptionCases));

// One argument with the state it should leave in the debug pool and the exact text it should write
// to standard error.
struct BreakCase {
  std::string arg;
  std::uint32_t conditions;
  std::uintptr_t address;
  std::uint32_t size;
  std::uint32_t number;
  const char* message;
};

// Numbers follow the C prefixes: 0x20 is 32 and 010 is 8. A number of 0 sets no condition, so that
// row keeps the size alone. Settings for another pool's name are passed over silently, while a
// malformed argument is reported with its position and leaves all conditions clear.
const BreakCase kBreakCases[] = {
    {"-membreak(sys-veldefault;number=0x20)", DebugPool::kBreakNumber, 0, 0, 32, ""},
    {"-membreak(sys-veldefault;size=010,address=0x1000)", DebugPool::kBreakSize | DebugPool::kBreakAddress, 0x1000,
     8, 0, ""},
    {"-membreak(sys-veldefault;number=0,size=12)", DebugPool::kBreakSize, 0, 12, 0, ""},
    {"-membreak(tus_pool;number=5)", 0, 0, 0, 0, ""},
    {"-membreak(sys-veldefault;number=0x20", 0, 0, 0, 0, "missing ')' in argument 1\n"},
    {"-membreak[sys-veldefault;number=1)", 0, 0, 0, 0, "missing '(' in argument 1\n"},
    {"-membreak", 0, 0, 0, 0, "missing '(' in argument 1\n"},
    {"-membreak(sys-veldefault)", 0, 0, 0, 0, "destination not closed by ';' in argument 1\n"},
};

class BreakOptionsTest : public testing::TestWithParam<BreakCase> {};

TEST_P(BreakOptionsTest, SettingsReachTheNamedPoolsDebugPool) {
  const BreakCase& c = GetParam();
  RecordingHost host;
  Args args({c.arg});
  testsupport::InPlace<DebugPool> debug(host.ref, "sys-veldefault-debug");
  testing::internal::CaptureStderr();
  // The name to match is passed separately, without the "-debug" suffix that the pool object
  // carries.
  mem::detail::applyBreakOptions(*debug, "sys-veldefault", Args::read);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
  EXPECT_EQ(debug->breakConditions(), c.conditions);
  EXPECT_EQ(debug->breakAddress(), c.address);
  EXPECT_EQ(debug->breakSize(), c.size);
  EXPECT_EQ(debug->breakNumber(), c.number);
  // The pool writes its leak report as it is destroyed; the capture keeps that out of the test
  // output and apart from the messages compared above.
  testing::internal::CaptureStderr();
  debug.ref.reset();
  testing::internal::GetCapturedStderr();
}

INSTANTIATE_TEST_SUITE_P(Args, BreakOptionsTest, testing::ValuesIn(kBreakCases));

TEST(PoolFactoryTest, DebuggedBufferSizesFollowTheTable) {
  // The factor falls as the size grows: 2 up to 4096, 1.7 up to 10240, 1.5 up to 51200, 1.3 up to
  // 102400 and 1.1 at 102401. Fractions are cut, so 4097 * 1.7 = 6964.9 gives 6964. Each pair of
  // neighbours sits on both sides of a limit, where the larger request gets the smaller buffer.
  const std::pair<std::size_t, std::size_t> cases[] = {{80, 160},        {4096, 8192},     {4097, 6964},
                                                       {10240, 17408},   {10241, 15361},   {51200, 76800},
                                                       {51201, 66561},   {102400, 133120}, {102401, 112641}};
  for (auto [size, scaled] : cases) EXPECT_EQ(mem::debuggedBufferSize(size), scaled) << size;
}

TEST(PoolFactoryTest, ADebuggedBufferPoolAsksTheHostForTheScaledBuffer) {
  RecordingHost host;
  Args args({"-md"});
  std::size_t request[2];
  std::size_t sizes[2] = {4096, 4097};
  for (int i = 0; i < 2; ++i) {
    mem::PoolRef pool = buffered("scaled", sizes[i], host.ref);
    ASSERT_TRUE(pool);
    // The latest host request covers the pool objects and the scaled buffer together.
    request[i] = host.pool.allocations.back().size;
    testing::internal::CaptureStderr();
    pool.reset();
    testing::internal::GetCapturedStderr();
  }
  // Same objects in both blocks: the difference is the buffers', 8192 and 6964 bytes.
  EXPECT_EQ(request[0] - request[1], 8192u - 6964u);
  Args plain({});
  mem::PoolRef big = buffered("scaled", 8192, host.ref);
  // The lambda confines -md to this one pool. A debugged request for 4096 bytes should then have
  // the same free space as a plain one for 8192.
  mem::PoolRef debugged = [&] {
    Args md({"-md"});
    return buffered("scaled", 4096, host.ref);
  }();
  EXPECT_EQ(mem::Pool::findBaseBufferPool(debugged.get())->getFreeBytes(),
            mem::Pool::findBaseBufferPool(big.get())->getFreeBytes());
  testing::internal::CaptureStderr();
  debugged.reset();
  testing::internal::GetCapturedStderr();
}

TEST(PoolFactoryTest, MonitorDebugAndPoolShareOneHostBlockAndOneRelease) {
  RecordingHost host;
  Args args({"-mm", "-md"});
  mem::PoolRef pool = buffered("game-sound-System", 4096, host.ref);
  ASSERT_TRUE(pool);
  // The monitor is outermost, so it sees the caller's requests before the debug pool does.
  EXPECT_EQ(chainOf(pool.get()), kMonitor + " > " + kDebug + " > " + kBuffer);
  EXPECT_STREQ(pool->name(), "game-sound-System-monitor");
  EXPECT_STREQ(pool->asWrappingPool()->getWrappedPool()->name(), "game-sound-System-debug");
  EXPECT_STREQ(mem::Pool::findBaseBufferPool(pool.get())->name(), "game-sound-System-buffer");
  EXPECT_TRUE(mem::Pool::isDebugPoolInChain(pool));
  ASSERT_EQ(host.pool.allocations.size(), 1u);
  EXPECT_EQ(host.pool.allocations[0].kind, mem::kKindBufferHost);
  // Every pool object lies in the host block.
  auto inBlock = [&](const void* p) {
    // The addresses are compared as integers over a half-open range: the block's start is inside,
    // the byte after its end is not.
    auto a = reinterpret_cast<std::uintptr_t>(p);
    auto b = reinterpret_cast<std::uintptr_t>(host.pool.allocations[0].block);
    return a >= b && a < b + host.pool.allocations[0].size;
  };
  EXPECT_TRUE(inBlock(pool.get()));
  EXPECT_TRUE(inBlock(mem::Pool::findBaseBufferPool(pool.get())));
  void* p = pool->allocate(100, 16, 0, mem::kKindObject);
  EXPECT_TRUE(inBlock(p));
  // Must come before the reset, because the report expected below says that no leaks were found.
  pool->free(p, 0, mem::kKindObject);

  testing::internal::CaptureStderr();
  pool.reset();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "No memory leaks found in pool 'game-sound-System-debug'\n");
  // Dropping the one reference takes down all three pools, yet the host gets a single free, with
  // the address and kind of the original request.
  ASSERT_EQ(host.pool.frees.size(), 1u);
  EXPECT_EQ(host.pool.frees[0].block, host.pool.allocations[0].block);
  EXPECT_EQ(host.pool.frees[0].kind, mem::kKindBufferHost);
}

TEST(PoolFactoryTest, NamesWithSuffixesAreCutTo47Characters) {
  RecordingHost host;
  Args args({"-mm"});
  // 45 characters leave room for two of the suffix, so "-monitor" shrinks to "-m" and "-buffer" to
  // "-b". A null name counts as empty and leaves the bare suffix.
  std::string name(45, 'n');
  mem::PoolRef pool = buffered(name.c_str(), 1024, host.ref, false);
  EXPECT_EQ(std::string(pool->name()), name + "-m");
  EXPECT_EQ(std::string(mem::Pool::findBaseBufferPool(pool.get())->name()), name + "-b");
  mem::PoolRef unnamed = buffered(nullptr, 1024, host.ref, false);
  EXPECT_STREQ(unnamed->name(), "-monitor");
}

TEST(PoolFactoryTest, BufferPoolFailuresGiveNullAndBuildNothing) {
  RecordingHost host;
  Args args({});
  EXPECT_FALSE(buffered("small", BufferPool::kMinBufferSize - 1, host.ref));
  EXPECT_FALSE(buffered("nohost", 4096, mem::PoolRef()));
  // Makes the host refuse its next allocation. The empty list checked afterwards also shows that
  // the two earlier failures took nothing from it.
  host.pool.failAllocations = 1;
  EXPECT_FALSE(buffered("failing", 4096, host.ref));
  EXPECT_TRUE(host.pool.allocations.empty());
  mem::PoolRef least = buffered("least", BufferPool::kMinBufferSize, host.ref, false);
  ASSERT_TRUE(least);
  EXPECT_NE(least->allocate(8, 8, 0, mem::kKindRaw), nullptr);
}

TEST(PoolFactoryTest, BufferPoolsInTheCallersBufferFreeNothing) {
  Args args({"-md", "-mm"});
  alignas(16) std::uint8_t buffer[4096];
  mem::PoolRef pool = mem::detail::createBufferPoolInBuffer("inbuffer", buffer, sizeof buffer, true, Args::read);
  ASSERT_TRUE(pool);
  EXPECT_EQ(chainOf(pool.get()), kMonitor + " > " + kDebug + " > " + kBuffer);
  BufferPool* base = mem::Pool::findBaseBufferPool(pool.get());
  EXPECT_NE(base->lock(), nullptr);
  auto* p = static_cast<std::uint8_t*>(pool->allocate(200, 16, 0, mem::kKindObject));
  ASSERT_NE(p, nullptr);
  // The pool object lies at a lower address than the memory it hands out, and both have to fit in
  // the caller's buffer.
  EXPECT_GT(p, reinterpret_cast<std::uint8_t*>(base));
  EXPECT_LT(p + 200, buffer + sizeof buffer);
  pool->free(p, 0, mem::kKindObject);
  testing::internal::CaptureStderr();
  // The chain lives inside the buffer, so it must be gone before the "plain" pool is built over
  // the same bytes.
  pool.reset();
  testing::internal::GetCapturedStderr();

  Args none({});
  EXPECT_FALSE(mem::detail::createBufferPoolInBuffer("null", nullptr, 4096, true, Args::read));
  // 64 bytes beyond the pool object are too few to build on.
  EXPECT_FALSE(mem::detail::createBufferPoolInBuffer("tiny", buffer, sizeof(BufferPool) + 64, true, Args::read));
  mem::PoolRef plain = mem::detail::createBufferPoolInBuffer("plain", buffer, sizeof buffer, false, Args::read);
  ASSERT_TRUE(plain);
  // The locked argument decides whether the base pool has a lock: the pool above, made with true,
  // has one and this one has none.
  EXPECT_EQ(mem::Pool::findBaseBufferPool(plain.get())->lock(), nullptr);
}

TEST(PoolFactoryTest, BufferPoolForACallersBufferTakesOnlyItsObjectsFromTheHost) {
  RecordingHost host;
  Args args({"-md"});
  alignas(16) std::uint8_t buffer[2048];
  mem::PoolRef pool =
      mem::detail::createBufferPoolForBuffer("forbuffer", host.ref, buffer, sizeof buffer, true, Args::read, 0);
  ASSERT_TRUE(pool);
  ASSERT_EQ(host.pool.allocations.size(), 1u);
  // A host block smaller than the buffer can hold the pool objects but not a second copy of the
  // storage; the allocation below must therefore come from the caller's array.
  EXPECT_LT(host.pool.allocations[0].size, sizeof buffer);
  auto* p = static_cast<std::uint8_t*>(pool->allocate(100, 8, 0, mem::kKindObject));
  EXPECT_GE(p, buffer);
  EXPECT_LT(p, buffer + sizeof buffer);
  pool->free(p, 0, mem::kKindObject);
  testing::internal::CaptureStderr();
  pool.reset();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(host.pool.frees.size(), 1u);
  EXPECT_FALSE(mem::detail::createBufferPoolForBuffer("null", host.ref, nullptr, 2048, true, Args::read, 0));
}

TEST(PoolFactoryTest, WrapPoolAddsOnlyWhatTheChainLacks) {
  RecordingHost host;
  {
    Args args({});
    // With no options set the given reference comes back as it was, with no wrapper around it.
    EXPECT_TRUE(mem::detail::wrapPoolFromHost("wrapped", host.ref, host.ref, Args::read) == host.ref);
  }
  Args args({"-md"});
  mem::PoolRef debugged = mem::detail::wrapPoolFromHost("wrapped", host.ref, host.ref, Args::read);
  EXPECT_EQ(chainOf(debugged.get()), kDebug + " > test::RecordingPool");
  EXPECT_EQ(host.pool.allocations.back().kind, mem::kKindWrapperHeader);
  // A chain that has a debug pool gets none again.
  EXPECT_TRUE(mem::detail::wrapPoolFromHost("wrapped", debugged, host.ref, Args::read) == debugged);
  {
    Args both({"-md", "-mm"});
    // The debug pool is already in the chain, so -md adds nothing and just the monitor goes on
    // top.
    mem::PoolRef monitored = mem::detail::wrapPoolFromHost("wrapped", debugged, host.ref, Args::read);
    EXPECT_EQ(chainOf(monitored.get()), kMonitor + " > " + kDebug + " > test::RecordingPool");
  }
  // Counted after the monitored reference has left its block, so that whatever its release freed
  // does not enter the difference below.
  std::size_t frees = host.pool.frees.size();
  testing::internal::CaptureStderr();
  debugged.reset();
  testing::internal::GetCapturedStderr();
  // The header block went back to the wrapped pool itself.
  EXPECT_EQ(host.pool.frees.size(), frees + 1);
  EXPECT_EQ(host.pool.frees.back().kind, mem::kKindWrapperHeader);
  EXPECT_FALSE(mem::detail::wrapPoolFromHost("wrapped", mem::PoolRef(), host.ref, Args::read));
}

TEST(PoolFactoryTest, FixedSizePoolInABuffer) {
  alignas(64) std::uint8_t buffer[4096];
  {
    Args args({});
    mem::PoolRef pool = mem::detail::createFixedSizePool("nodes", buffer, sizeof buffer, 24, Args::read);
    ASSERT_TRUE(pool);
    EXPECT_STREQ(pool->name(), "nodes-fixed");
    // The cast is valid because no option is set, which leaves the fixed size pool itself as the
    // outermost one.
    auto* fixed = static_cast<FixedSizePool*>(pool.get());
    // 4096 / 24 allows 170 blocks at most, and the pool object takes its share of the same buffer.
    EXPECT_GT(fixed->blockCount(), 100u);
    EXPECT_NE(pool->allocate(24, 8, 0, mem::kKindRaw), nullptr);
    // The 8 bytes left after the pool object cannot hold one block of 24.
    EXPECT_FALSE(mem::detail::createFixedSizePool("tight", buffer, sizeof(FixedSizePool) + 8, 24, Args::read));
  }
  // Debugged, its blocks still hold a whole request with the debug pool's header and trailer.
  Args args({"-md"});
  // The earlier pool ended with its block, so the buffer is free to be used again.
  mem::PoolRef pool = mem::detail::createFixedSizePool("nodes", buffer, sizeof buffer, 24, Args::read);
  EXPECT_EQ(chainOf(pool.get()), kDebug + " > " + FixedSizePool::kClassName);
  void* p = pool->allocate(24, 8, 0, mem::kKindRaw);
  EXPECT_NE(p, nullptr);
  pool->free(p, 0, mem::kKindRaw);
  testing::internal::CaptureStderr();
  pool.reset();
  testing::internal::GetCapturedStderr();
}

TEST(PoolFactoryTest, FixedSizePoolFromAHostIsOneBlock) {
  RecordingHost host;
  {
    Args args({"-mm"});
    mem::PoolRef pool = mem::detail::createFixedSizePoolFromHost("names", 10, 20, host.ref, Args::read, 0);
    ASSERT_TRUE(pool);
    EXPECT_EQ(chainOf(pool.get()), kMonitor + " > " + FixedSizePool::kClassName);
    ASSERT_EQ(host.pool.allocations.size(), 1u);
    EXPECT_EQ(host.pool.allocations[0].kind, mem::kKindFixedSizeHost);
    // The loop takes blocks until the pool answers null, which has to happen after exactly the 10
    // asked for.
    std::vector<void*> blocks;
    while (void* p = pool->allocate(20, 8, 0, mem::kKindRaw)) blocks.push_back(p);
    EXPECT_EQ(blocks.size(), 10u);
    for (void* p : blocks) pool->free(p, 0, mem::kKindRaw);
  }
  // The pool ended at the brace above, and its single host block went back with it.
  EXPECT_EQ(host.pool.frees.size(), 1u);
  // A block size whose alignment is large puts the storage first, aligned.
  Args args({});
  mem::PoolRef big = mem::detail::createFixedSizePoolFromHost("pages", 3, 256, host.ref, Args::read, 0);
  EXPECT_EQ(host.pool.allocations.back().align, 256u);
  // The first block handed out has the host block's own address, so nothing lies ahead of the
  // storage.
  EXPECT_EQ(host.pool.allocations.back().block, big->allocate(256, 256, 0, mem::kKindRaw));
  EXPECT_FALSE(mem::detail::createFixedSizePoolFromHost("none", 0, 16, host.ref, Args::read, 0));
  // 2^40 blocks of 16 bytes would need 2^44 bytes; such a request, like a count of zero, gives a
  // null reference.
  EXPECT_FALSE(mem::detail::createFixedSizePoolFromHost("huge", std::size_t{1} << 40, 16, host.ref, Args::read, 0));
}

struct BlockSetCase {
  std::size_t count;
  std::size_t blockSize;
  // Equals blockSize / 64, the distance between blocks in 64-byte lines: 1024 gives 16 and 256
  // gives 4.
  std::size_t period;  // first-level cache sets (of 64) between the blocks' first lines
};

// Blocks a large power of two apart use few cache sets; the pool object after
// them keeps out of those, each block size and count giving another distance.
const BlockSetCase kBlockSetCases[] = {{4096, 1024, 16}, {64, 4096, 64}, {100, 512, 8}, {7, 256, 4}, {1000, 2048, 32}};

class FixedSizePoolLayoutTest : public testing::TestWithParam<BlockSetCase> {};

TEST_P(FixedSizePoolLayoutTest, ThePoolLiesOffTheBlocksCacheSets) {
  const BlockSetCase& c = GetParam();
  RecordingHost host;
  Args args({});
  mem::PoolRef pool = mem::detail::createFixedSizePoolFromHost("sets", c.count, c.blockSize, host.ref, Args::read, 0);
  ASSERT_TRUE(pool);
  auto first = reinterpret_cast<std::uintptr_t>(host.pool.allocations.back().block);
  auto at = reinterpret_cast<std::uintptr_t>(pool.get());
  // The storage comes first, so the pool object must start at or after the end of the last block.
  ASSERT_GE(at, first + c.count * c.blockSize);
  // A remainder of 0 would put the line in a set used by the blocks' first lines. For 100 blocks
  // of 512 bytes the storage ends 800 lines in, and 800 % 8 is 0, so a pool placed directly there
  // would fail. The pool's first two lines are both checked, as the second could fall on such a
  // set when the first does not.
  for (std::uintptr_t line : {at, at + 64}) EXPECT_NE((line - first) / 64 % c.period, 0u) << line - first;
  std::vector<void*> blocks;
  while (void* p = pool->allocate(c.blockSize, 8, 0, mem::kKindRaw)) blocks.push_back(p);
  // Moving the pool object away must not cost any blocks.
  EXPECT_EQ(blocks.size(), c.count);
  for (void* p : blocks) pool->free(p, 0, mem::kKindRaw);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FixedSizePoolLayoutTest, testing::ValuesIn(kBlockSetCases));

TEST(PoolFactoryTest, ChainQueriesHandleNullAndPlainPools) {
  // A null reference, a null pointer and a pool that wraps nothing are all valid questions and get
  // a plain "no".
  EXPECT_FALSE(mem::Pool::isDebugPoolInChain(mem::PoolRef()));
  EXPECT_EQ(mem::Pool::findBaseBufferPool(nullptr), nullptr);
  RecordingHost host;
  EXPECT_EQ(mem::Pool::findBaseBufferPool(host.ref.get()), nullptr);
  EXPECT_FALSE(mem::Pool::isDebugPoolInChain(host.ref));
}

TEST(DLMallocPoolTest, AlignsReallocatesAndKeepsTheData) {
  testsupport::InPlace<mem::pools::DLMallocPool> pool("general");
  // An alignment of 256 is more than malloc promises by itself, and it has to hold again after the
  // block grows.
  auto* p = static_cast<std::uint8_t*>(pool->allocate(100, 256, 0, mem::kKindRaw));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 256, 0u);
  std::memset(p, 7, 100);
  p = static_cast<std::uint8_t*>(pool->reallocate(p, 5000, 256, 0, mem::kKindRaw));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 256, 0u);
  // Index 99 is the last byte of the original 100, so the whole old content was carried over. The
  // shrink to 50 is checked in the same way at index 49.
  EXPECT_EQ(p[99], 7);
  p = static_cast<std::uint8_t*>(pool->reallocate(p, 50, 8, 0, mem::kKindRaw));
  EXPECT_EQ(p[49], 7);
  pool->free(p, 0, mem::kKindRaw);
  // A request of 4 GiB less one byte is answered with null.
  EXPECT_EQ(pool->allocate(0xFFFFFFFFu, 8, 0, mem::kKindRaw), nullptr);
}

// A large block freed does not send the next ones to the heap, where the
// space they leave behind stays resident.
TEST(DLMallocPoolTest, LargeBlocksKeepMappingsOfTheirOwn) {
#ifdef MEM_ADDRESS_POISONING
  GTEST_SKIP() << "the sanitizer's allocator serves the blocks";
#else
  testsupport::InPlace<mem::pools::DLMallocPool> pool("general");
  struct Case {
    std::size_t size;
    int mappings;  // of its own while it lives
  };
  // 64 KiB is expected to come from the heap, while the sizes from 256 KiB up should each get one
  // mapping.
  const Case cases[] = {{64 * 1024, 0}, {256 * 1024, 1}, {1024 * 1024, 1}, {8 * 1024 * 1024, 1}};
  void* big = pool->allocate(16 * 1024 * 1024, 8, 0, mem::kKindRaw);
  ASSERT_NE(big, nullptr);
  // By default glibc raises its mapping threshold when a mapped block is freed. This free would
  // then send the smaller sizes below to the heap, so it has to come before they are measured.
  pool->free(big, 0, mem::kKindRaw);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // The counter covers the whole process, so each case compares it with its own starting value.
    // The casts keep the subtraction signed.
    const int before = mallinfo2().hblks;
    void* p = pool->allocate(c.size, 8, 0, mem::kKindRaw);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<int>(mallinfo2().hblks) - before, c.mappings);
    pool->free(p, 0, mem::kKindRaw);
    EXPECT_EQ(static_cast<int>(mallinfo2().hblks), before);
  }
#endif
}

TEST(SystemDefaultPoolTest, IsTheGeneralPoolNamedSysVeldefault) {
  mem::PoolRef pool = mem::getSystemDefaultPool();
  EXPECT_EQ(pool.get(), mem::systemDefaultPool());
  EXPECT_STREQ(pool->name(), "sys-veldefault");
  // The outermost class is the general pool's own, so neither a monitor nor a debug pool is
  // wrapped around it here.
  EXPECT_STREQ(pool->getClassName(), mem::pools::DLMallocPool::kClassName);
  // Creating it a second time must keep the existing pool, since references to it are already
  // held.
  mem::createSystemDefaultPool();
  EXPECT_EQ(mem::systemDefaultPool(), pool.get());
}

}  // namespace
