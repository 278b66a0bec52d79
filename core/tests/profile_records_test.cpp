/*
 * Checks the bytes that profiling events produce. A RecordCapture sets itself as the process-wide
 * record hook and hands the writer a flat buffer, an event call fills it, and the commit stores
 * type, thread and payload for the test to compare with bytes worked out by hand. The hook and the
 * list of records are static, so a capture must be alive around the calls under test, and only one
 * at a time. The last test covers the argument that turns frame profiling on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sys/image_base.h"
#include "core/qo/events.h"
#include "core/qo/profile_scope.h"
#include "core/qo/profile_sentinel.h"
#include "core/qo/record_writer.h"
#include "core/thread/thread_object.h"
#include "pool_test_support.h"

namespace {

using testsupport::cat;
using testsupport::le;
using testsupport::RecordCapture;
using testsupport::text;
using Bytes = std::vector<std::uint8_t>;

// Such addresses point at nothing, so they suit only calls that record the pointer's value without
// reading through it.
const void* fakeBlock(std::uintptr_t a) { return reinterpret_cast<const void*>(a); }
// Records carry code addresses relative to the image base. Adding the base here makes the expected
// payload the bare offset, wherever the image was loaded.
mem::CodeAddress codeAt(std::uintptr_t offset) { return sys::getImageBase() + offset; }

TEST(RecordWriterTest, VarintSizesFollowTheSevenBitBounds) {
  struct Case {
    std::uint64_t value;
    unsigned size;
  };
  // A varint byte holds seven bits, so the size steps up at each power of 2^7: 127 fits one byte,
  // 128 needs two. Nine bytes hold 63 bits, which is why 2^63 takes a tenth.
  const Case cases[] = {{0, 1},           {127, 1},          {128, 2},          {(1u << 14) - 1, 2},
                        {1u << 14, 3},    {1u << 21, 4},     {1u << 28, 5},     {std::uint64_t{1} << 35, 6},
                        {std::uint64_t{1} << 42, 7}, {std::uint64_t{1} << 49, 8}, {std::uint64_t{1} << 56, 9},
                        {(std::uint64_t{1} << 63) - 1, 9}, {std::uint64_t{1} << 63, 10}, {~std::uint64_t{0}, 10}};
  for (const Case& c : cases) EXPECT_EQ(qo::transport::varintSize(c.value), c.size) << c.value;
  EXPECT_EQ(qo::transport::varintSize(std::uint32_t{0xFFFFFFFF}), 5u);
}

TEST(RecordWriterTest, PutsLittleEndianFieldsAndWrapsAtTheRingEnd) {
  std::uint8_t ring[8] = {};
  qo::transport::RecordWriter w;
  w.ringStart = ring;
  w.ringEnd = ring + sizeof ring;
  // Starting at index 5 of 8, put32 stores 1, 2, 3 in the last three bytes and wraps to store 4 at
  // index 0. put16 goes on with 5 and 6, which leaves the cursor at 3 and indexes 3 and 4 still
  // zero.
  w.cursor = ring + 5;
  w.put32(0x04030201);
  w.put16(0x0605);
  EXPECT_EQ(Bytes(ring, ring + 8), (Bytes{4, 5, 6, 0, 0, 1, 2, 3}));
  EXPECT_EQ(w.cursor, ring + 3);

  std::uint8_t line[32];
  // The reset drops the ring bounds, so the 17 bytes below run straight on through `line`.
  w = {};
  w.cursor = line;
  w.put64(0x0807060504030201);
  w.putVarint(5, 3);       // padded to the counted size
  w.putVarint(300);        // minimal
  // A null string is written as length 0 with no bytes after it.
  w.putString(nullptr);
  w.putString("ab");
  EXPECT_EQ(Bytes(line, w.cursor), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0x85, 0x80, 0x00, 0xAC, 0x02, 0, 2, 'a', 'b'}));
}

TEST(ProfileRecordsTest, NothingIsWrittenWhileNoTransportRuns) {
  RecordCapture capture;
  // The capture has just set its hook; removing it again leaves the state without a transport,
  // with an empty list that shows any stray record.
  qo::transport::setRecordBegin(nullptr);
  EXPECT_FALSE(qo::transport::isRunning());
  qo::transport::RecordWriter w;
  EXPECT_FALSE(qo::transport::beginRecord(w, qo::events::kFrameBegins, 0));
  qo::events::blockAllocated(codeAt(1), 1, fakeBlock(16), 8);
  qo::events::currentThreadNamed("main", 0);
  qo::events::poolDestroyed(3);
  qo::profile::frameBegin();
  { qo::profile::Scope scope(codeAt(1), 1); }
  EXPECT_TRUE(capture.records().empty());
}

// `write` is a plain function pointer, so the lambdas can't capture and what they use must be
// constant or at namespace scope. `name` becomes part of the test's name and must be unique, with
// letters and digits only.
struct EncodingCase {
  const char* name;
  void (*write)();
  std::uint8_t type;
  Bytes payload;
};

const std::string kLongName(200, 'n');

// The expected payloads don't go through RecordWriter, so a mistake there can't cancel itself out.
// Addresses are eight bytes, low byte first; string lengths and most other numbers are varints, so
// the 300 of BlockAllocated is AC 02 and its 200 is C8 01. Type 10 serves four pool events, told
// apart by the first payload byte, 0 to 3.
std::vector<EncodingCase> encodingCases() {
  return {
      {"ScopeEntered", [] { qo::profile::enterScope(codeAt(0x1234)); }, 1, le(0x1234, 8)},
      {"ScopeLeft", [] { qo::profile::leaveScope(); }, 2, {}},
      {"ThreadNamed", [] { qo::events::currentThreadNamed("main", 0); }, 3, cat({{0, 4}, text("main")})},
      // A 200-character name has a 2-byte count: payload 1 + 2 + 200.
      {"LongThreadName", [] { qo::events::currentThreadNamed(kLongName.c_str(), 0); }, 3,
       cat({{0, 0xC8, 0x01}, text(kLongName)})},
      {"NullThreadName", [] { qo::events::currentThreadNamed(nullptr, 0); }, 3, {0, 0}},
      {"ThreadEnded", [] { qo::events::currentThreadExited(); }, 4, {}},
      {"BlockAllocated", [] { qo::events::blockAllocated(codeAt(0x401000), 300, fakeBlock(0x7F0011223344), 200); }, 5,
       cat({le(0x401000, 8), {0xAC, 0x02}, le(0x7F0011223344, 8), {0xC8, 0x01}})},
      {"BlockReallocated",
       [] { qo::events::blockReallocated(codeAt(0x10), 2, fakeBlock(0x5000), 129, fakeBlock(0x4000)); }, 6,
       cat({le(0x10, 8), {2}, le(0x5000, 8), {0x81, 0x01}, le(0x4000, 8)})},
      {"BlockFreed", [] { qo::events::blockFreed(codeAt(0x20), 127, fakeBlock(0x6000)); }, 8,
       cat({le(0x20, 8), {127}, le(0x6000, 8)})},
      {"PoolDestroyed", [] { qo::events::poolDestroyed(128); }, 10, {0, 0x80, 0x01}},
      {"BufferPoolCreated",
       [] { qo::events::bufferPoolCreated(7, fakeBlock(0x9000), 4096, "mem::pools::BufferPool", "tus_pool-buffer"); },
       10,
       cat({{1, 7}, le(0, 4), le(0x9000, 8), {0x80, 0x20}, {22}, text("mem::pools::BufferPool"), {15},
            text("tus_pool-buffer")})},
      {"WrappingPoolCreated", [] { qo::events::wrappingPoolCreated(9, 7, "mem::pools::DebugPool", "x-debug"); }, 10,
       cat({{2, 9}, le(0, 4), {7}, {21}, text("mem::pools::DebugPool"), {7}, text("x-debug")})},
      {"DLMallocPoolCreated", [] { qo::events::dlmallocPoolCreated(1, "sys-veldefault"); }, 10,
       cat({{3, 1}, le(0, 4), le(0, 8), le(0xFFFFFFFF, 4), {24}, text("mem::pools::DLMallocPool"), {14},
            text("sys-veldefault")})},
      {"ModuleLoaded", [] { qo::events::moduleLoaded(0, fakeBlock(0x400000), "/bin/game", "gnu:ab"); }, 11,
       cat({{0}, le(0x400000, 8), {9}, text("/bin/game"), {6}, text("gnu:ab")})},
      {"ModuleUnloaded", [] { qo::events::moduleUnloaded(0, fakeBlock(0x400000)); }, 13, cat({{0}, le(0x400000, 8)})},
      {"FrameBegins", [] { qo::profile::frameBegin(); }, 15, {}},
      {"FrameEnds", [] { qo::profile::frameEnd(); }, 16, {}},
      {"NamedScope", [] { qo::events::enterNamedScope("/scripts/main.lua"); }, 17,
       cat({{17}, text("/scripts/main.lua")})},
  };
}

class RecordEncodingTest : public testing::TestWithParam<EncodingCase> {};

TEST_P(RecordEncodingTest, PayloadMatchesHandComputedBytes) {
  RecordCapture capture;
  GetParam().write();
  ASSERT_EQ(capture.records().size(), 1u);
  const auto& r = capture.records()[0];
  EXPECT_EQ(r.type, GetParam().type);
  EXPECT_EQ(r.payload, GetParam().payload);
  // These events take no thread id, so the record must carry that of the calling thread.
  EXPECT_EQ(r.thread, thread::ThreadObject::getCurrentThreadId());
}

INSTANTIATE_TEST_SUITE_P(AllTypes, RecordEncodingTest, testing::ValuesIn(encodingCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileRecordsTest, RecordsNameTheGivenThread) {
  RecordCapture capture;
  qo::events::threadNamed("worker", 4242, 0);
  qo::events::threadExited(4242);
  ASSERT_EQ(capture.records().size(), 2u);
  EXPECT_EQ(capture.records()[0].thread, 4242u);
  EXPECT_EQ(capture.records()[1].thread, 4242u);
  EXPECT_EQ(capture.records()[1].type, qo::events::kThreadEnded);
}

TEST(ProfileRecordsTest, OnlyLevelOneScopesAreRecorded) {
  RecordCapture capture;
  { qo::profile::Scope scope(codeAt(0x40), 1); }
  ASSERT_EQ(capture.records().size(), 2u);
  EXPECT_EQ(capture.records()[0].type, qo::events::kScopeEntered);
  EXPECT_EQ(capture.records()[1].type, qo::events::kScopeLeft);
  // The list outlives each scope, so it is emptied to let the last check see only levels 2 and 3.
  capture.records().clear();
  { qo::profile::Scope scope(codeAt(0x40), 2); }
  { qo::profile::Scope scope(codeAt(0x40), 3); }
  EXPECT_TRUE(capture.records().empty());
}

TEST(ProfileRecordsTest, ARefusedRecordWritesNothing) {
  RecordCapture capture;
  // The capture refuses payloads beyond its buffer, as a transport refuses records larger than its ring.
  std::string huge(1 << 17, 'x');
  // The 131072 characters need a three-byte count, so the payload is 131075 bytes and the
  // capture's begin returns false before anything is written.
  qo::events::enterNamedScope(huge.c_str());
  EXPECT_TRUE(capture.records().empty());
}

}  // namespace

namespace {

// Each row ends in a null, where a reader must stop since readArg checks no bounds. The near
// misses are an added value, a shortened name and no argument.
const char* const kProfileArgs[][3] = {
    {"program", "-qo.profile", nullptr},
    {"program", "-qo.profile=1", nullptr},
    {"program", "-qo.prof", nullptr},
    {"program", nullptr, nullptr},
};
// readArg receives only an index, so the row under test reaches it through this global.
const char* const* gArgs;
const char* readArg(std::uint32_t i) { return gArgs[i]; }

TEST(ProfileSentinelTest, OnlyTheExactArgumentTurnsFrameProfilingOn) {
  const bool expected[] = {true, false, false, false};
  for (int i = 0; i < 4; ++i) {
    gArgs = kProfileArgs[i];
    EXPECT_EQ(qo::profile::detail::hasProfileArgument(readArg), expected[i]) << i;
  }
  // The static start runs it; this process has no such argument.
  EXPECT_TRUE(qo::profile::Sentinel::isRunning());
  EXPECT_FALSE(qo::profile::isFrameProfilingOn());
}

}  // namespace
