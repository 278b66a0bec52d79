/*
 * Runs the qo transport in its writing modes and checks the bytes it produces. Most tests go
 * through stream(), which starts the transport on a MemoryPipe, lets a callback emit events, shuts
 * the transport down and returns the captured bytes; a StreamReader then decodes these into a
 * header and records to compare. The transport and the captured bytes are shared by the whole
 * process, so one run has to be shut down before the next begins. The last tests look at option
 * parsing, file naming and a pipe whose file cannot be opened.
 */
#include <gtest/gtest.h>

#include <limits.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "log_capture.h"
#include "core/qo/events.h"
#include "core/qo/profile_scope.h"
#include "core/qo/record_writer.h"
#include "core/qo/transport/file_pipe.h"
#include "core/qo/transport/transport.h"
#include "core/sys/identity.h"
#include "core/sys/image_base.h"
#include "core/thread/thread_object.h"
#include "core/timer/clock.h"
#include "qo_stream_reader.h"
#include "thread_helpers.h"

namespace {

namespace transport = qo::transport;
using testing_qo::Bytes;
using testing_qo::MemoryPipe;
using testing_qo::Record;
using testing_qo::StreamReader;

std::uint32_t self() { return thread::ThreadObject::getCurrentThreadId(); }
// Scope records are expected to hold the offset from the image base, not the full address, so a
// test can pass a loop index here and read the same number back.
mem::CodeAddress codeAt(std::uintptr_t offset) { return sys::getImageBase() + offset; }

// Gives the low n bytes of v, lowest first: le(0x0102, 2) is 02 01. n may be at most 8, as a wider
// shift of a 64-bit value is undefined.
Bytes le(std::uint64_t v, int n) {
  Bytes out;
  for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return out;
}
// One length byte matches the stream for strings of up to 127 bytes. Longer ones carry a length of
// several bytes, as the 40000-byte name further down shows.
Bytes str(const std::string& s) {
  Bytes out = le(s.size(), 1);
  out.insert(out.end(), s.begin(), s.end());
  return out;
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Needs eight bytes from at onwards, since the indexing is unchecked.
std::uint64_t readLe(const Bytes& b, std::size_t at) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= std::uint64_t{b[at + i]} << (8 * i);
  return v;
}

// Runs one stream into memory and gives its bytes.
Bytes stream(transport::Mode mode, const std::function<void()>& writes) {
  // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void. The bytes
  // are fetched after shutdown so that the closing records are among them.
  EXPECT_TRUE(transport::initialize(mode, MemoryPipe::make()));
  writes();
  transport::shutdown();
  return MemoryPipe::bytes();
}

// The name serves three times: in the log line expected at start, in the test's name and in
// failure output. The format is expected in both format bytes of the header, and 2 also marks the
// modes whose stream numbers are checked.
struct ModeCase {
  const char* name;
  transport::Mode mode;
  std::uint8_t format;
};
// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

const ModeCase kModes[] = {
    {"bif", transport::kModeBif, 1}, {"bi", transport::kModeBi, 1}, {"ai", transport::kModeAi, 2},
    {"aa", transport::kModeAa, 2}};

class TransportModeTest : public testing::TestWithParam<ModeCase> {};

std::string modeCaseName(const testing::TestParamInfo<ModeCase>& info) { return info.param.name; }

TEST_P(TransportModeTest, StreamOpensAndClosesWithTheStartersRecords) {
  // Must exist before the stream starts, or the initialization message would be missed.
  testing_output::LogCapture log;
  // The ticks taken before and after the run bracket it: the start tick and the records' ticks
  // have to fall between them.
  std::uint64_t before = timer::getTicks();
  Bytes bytes = stream(GetParam().mode, [] {});
  std::uint64_t after = timer::getTicks();
  EXPECT_NE(log.text().find(std::string("qo subsystem initialized (mode ") + GetParam().name + ")\n"),
            std::string::npos);

  StreamReader r(bytes);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.header.platform, "linux");
  EXPECT_EQ(r.header.computer, sys::getComputerName());
  EXPECT_EQ(r.header.user, sys::getUserName());
  EXPECT_EQ(r.header.codeBytes, 8);
  EXPECT_EQ(r.header.blockBytes, 8);
  EXPECT_EQ(r.header.tickRate, timer::getTicksPerSecond());
  EXPECT_GE(r.header.startTick, before);
  EXPECT_EQ(r.header.format[0], GetParam().format);
  EXPECT_EQ(r.header.format[1], GetParam().format);

  const void* base = reinterpret_cast<const void*>(sys::getImageBase());
  ASSERT_EQ(r.records.size(), 4u);
  const std::uint8_t types[] = {qo::events::kThreadNamed, qo::events::kModuleLoaded, qo::events::kModuleUnloaded,
                                qo::events::kThreadEnded};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(r.records[i].type, types[i]);
    EXPECT_EQ(r.records[i].thread, self());
    // The first record is held against the header's start tick and each later one against its
    // predecessor, so ticks may repeat but not go back.
    EXPECT_GE(r.records[i].tick, i ? r.records[i - 1].tick : r.header.startTick);
    EXPECT_LE(r.records[i].tick, after);
  }
  EXPECT_EQ(r.records[0].payload, cat({{0}, str("qo-starter-thread")}));
  EXPECT_EQ(r.records[1].payload, cat({{0}, le(reinterpret_cast<std::uintptr_t>(base), 8),
                                       str(sys::getModulePath()), str(sys::getBuildId())}));
  EXPECT_EQ(r.records[2].payload, cat({{0}, le(reinterpret_cast<std::uintptr_t>(base), 8)}));
  // With the four records checked above that makes 1 + 4 + 1 = 6 flushes, against 1 + 1 = 2.
  EXPECT_TRUE(r.records[3].payload.empty());
  // "bif" flushes the header, every record and the end; the others the header and the end.
  EXPECT_EQ(MemoryPipe::flushes(), GetParam().mode == transport::kModeBif ? 6 : 2);
  EXPECT_FALSE(qo::transport::isRunning());
}

// Records of different threads may interleave freely, so they are first grouped by thread id and
// order is then checked within each group.
TEST_P(TransportModeTest, RecordsOfSeveralThreadsKeepEachThreadsOrder) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 6000;  // several times round the ring
  std::vector<std::uint32_t> ids(kThreads);
  Bytes bytes = stream(GetParam().mode, [&] {
    std::atomic<bool> go{false};
    std::vector<std::unique_ptr<testing_threads::FnThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.push_back(std::make_unique<testing_threads::FnThread>(
          [&go] {
            // Holds the writers back until all of them have been started, so that their writing
            // overlaps. A writer whose wait fails writes no scopes, which the record count below
            // reports.
            if (!testing_threads::waitUntil([&go] { return go.load(); })) return;
            for (int i = 0; i < kPerThread; ++i) qo::profile::enterScope(codeAt(static_cast<std::uintptr_t>(i)));
          },
          "qo-test-writer"));
      threads.back()->start();
      ids[t] = threads.back()->getThreadId();
    }
    go = true;
    // The writers have to be finished before this callback returns: they refer to the local flag,
    // and stream() shuts the transport down right after.
    threads.clear();
  });

  StreamReader r(bytes);
  ASSERT_EQ(r.error, "");
  std::map<std::uint32_t, std::vector<const Record*>> byThread;
  for (const Record& rec : r.records) byThread[rec.thread].push_back(&rec);
  std::set<std::uint32_t> numbers;
  for (std::uint32_t id : ids) {
    const auto& own = byThread[id];
    // Named first, ended last, and the scopes in the order they were entered.
    ASSERT_EQ(own.size(), static_cast<std::size_t>(kPerThread + 2));
    EXPECT_EQ(own.front()->type, qo::events::kThreadNamed);
    EXPECT_EQ(own.back()->type, qo::events::kThreadEnded);
    // own[0] is the naming record, so scope i sits at own[i + 1] and own[i] is the record just
    // before it.
    for (int i = 0; i < kPerThread; ++i) {
      const Record& rec = *own[i + 1];
      ASSERT_EQ(rec.type, qo::events::kScopeEntered);
      ASSERT_EQ(readLe(rec.payload, 0), static_cast<std::uint64_t>(i));
      ASSERT_GE(rec.tick, own[i]->tick);
    }
    // In this format a thread keeps one stream number for all its records, and the set gathers one
    // number per writer.
    if (GetParam().format == 2) {
      for (const Record* rec : own) EXPECT_EQ(rec->stream, own.front()->stream);
      numbers.insert(own.front()->stream);
    }
  }
  if (GetParam().format == 2) {
    // The starting thread wrote first; every thread has a number of its own.
    EXPECT_EQ(r.records.front().stream, 1u);
    EXPECT_EQ(numbers.size(), static_cast<std::size_t>(kThreads));
    EXPECT_EQ(numbers.count(1), 0u);
    // The starter holds 1, so four writers fit into 2 to 5; a number above 4 + 1 = 5 would mean
    // that one had been skipped.
    EXPECT_LE(*numbers.rbegin(), static_cast<std::uint32_t>(kThreads + 1));
  }
}

TEST_P(TransportModeTest, ARecordLargerThanTheBufferIsLostAlone) {
  std::string fits(40000, 'f');
  std::string tooLarge(70000, 'x');
  Bytes bytes = stream(GetParam().mode, [&] {
    // Each oversized record stands between two that fit. Three names and three leave records must
    // survive, which shows that the loss does not touch its neighbours.
    for (int i = 0; i < 3; ++i) {
      qo::events::enterNamedScope(fits.c_str());
      qo::events::enterNamedScope(tooLarge.c_str());
      qo::profile::leaveScope();
    }
  });
  StreamReader r(bytes);
  ASSERT_EQ(r.error, "");
  auto named = r.ofType(qo::events::kNamedScopeEntered);
  ASSERT_EQ(named.size(), 3u);
  // The three leading bytes are the length in groups of seven bits, lowest first, with the top bit
  // meaning that more follow: 0x40 + 0x38 * 128 + 2 * 16384 = 64 + 7168 + 32768 = 40000.
  for (const Record& rec : named) EXPECT_EQ(rec.payload, cat({{0xC0, 0xB8, 0x02}, Bytes(fits.begin(), fits.end())}));
  EXPECT_EQ(r.ofType(qo::events::kScopeLeft).size(), 3u);
}

// Room comes free slot by slot: a record longer than three slots might never
// find it while a slot is partly filled, so it is lost at once.
TEST(TransportAaTest, ARecordLongerThanThreeSlotsIsRefusedRatherThanWaitedFor) {
  // Three slots of 16384 bytes make 49152. This text has 49112 bytes and still fits with what
  // surrounds it, while the 50000 bytes of the next one exceed three slots by themselves.
  std::string threeSlots(49152 - 40, 't');  // within three slots with its header and lengths
  std::string longer(50000, 'l');
  Bytes bytes = stream(transport::kModeAa, [&] {
    // Leaves a slot partly filled, the state in which the longer record could wait without end.
    qo::events::enterNamedScope("fills part of a slot");
    qo::events::enterNamedScope(longer.c_str());
    qo::events::enterNamedScope(threeSlots.c_str());
  });
  StreamReader r(bytes);
  ASSERT_EQ(r.error, "");
  auto named = r.ofType(qo::events::kNamedScopeEntered);
  ASSERT_EQ(named.size(), 2u);
  // named[0] is the short text. A length of 49112 needs three groups of seven bits, hence the 3
  // extra bytes.
  EXPECT_EQ(named[1].payload.size(), threeSlots.size() + 3);
}

// Both late calls must return without effect: the captured bytes are compared with the copy taken
// at shutdown.
TEST_P(TransportModeTest, NothingFlowsAfterTheStop) {
  Bytes bytes = stream(GetParam().mode, [] {});
  qo::profile::enterScope(codeAt(1));
  qo::events::currentThreadNamed("late", 0);
  EXPECT_FALSE(qo::transport::isRunning());
  EXPECT_EQ(MemoryPipe::bytes(), bytes);
}

INSTANTIATE_TEST_SUITE_P(Modes, TransportModeTest, testing::ValuesIn(kModes), modeCaseName);

// The thread byte is 0 when a record introduces its thread, and otherwise counts back over the
// introductions, with 1 for the latest. After 254 other ids thread 7 is 255 back, the most a byte
// can hold; one more id puts it at 256, so it has to be introduced afresh.
TEST(TransportThreadReferenceTest, AThreadIsReferredBackOverAtMost255Introductions) {
  constexpr std::uint32_t kOther = 100000;
  Bytes bytes = stream(transport::kModeBi, [] {
    qo::events::threadNamed("a", 7, 0);  // introduced
    qo::events::threadNamed("a", 7, 0);  // the last introduced: 1
    // Every id is a new one, so each call adds one introduction.
    for (std::uint32_t i = 0; i < 254; ++i) qo::events::threadNamed("o", kOther + i, 0);
    qo::events::threadNamed("a", 7, 0);  // 255 back
    qo::events::threadNamed("o", kOther + 254, 0);
    qo::events::threadNamed("a", 7, 0);  // 256 back: introduced again
    qo::events::threadNamed("a", 7, 0);
  });
  StreamReader r(bytes);
  ASSERT_EQ(r.error, "");
  std::vector<std::uint8_t> refs;
  for (const Record& rec : r.records)
    if (rec.thread == 7) refs.push_back(rec.threadByte);
  EXPECT_EQ(refs, (std::vector<std::uint8_t>{0, 1, 255, 0, 1}));
  // The starter's module record follows its introduction directly.
  EXPECT_EQ(r.records[1].threadByte, 1);
  EXPECT_EQ(r.records[1].thread, self());
}

// In these modes the thread byte only says whether the id equals that of the record before: 0 for
// a change, 1 for the same. The first expected pair is the starter's own naming record. Id 77
// interrupts the run, so "back" has to introduce the starting thread again.
TEST(TransportStreamNumberTest, AThreadIntroducesEachIdItWritesForAfterAnother) {
  for (transport::Mode mode : {transport::kModeAi, transport::kModeAa}) {
    Bytes bytes = stream(mode, [] {
      qo::events::currentThreadNamed("again", 0);
      qo::events::threadNamed("other", 77, 0);
      qo::events::currentThreadNamed("back", 0);
      qo::events::currentThreadNamed("same", 0);
    });
    StreamReader r(bytes);
    ASSERT_EQ(r.error, "");
    std::vector<std::pair<std::uint32_t, std::uint8_t>> seen;
    for (const Record& rec : r.ofType(qo::events::kThreadNamed)) seen.push_back({rec.thread, rec.threadByte});
    std::vector<std::pair<std::uint32_t, std::uint8_t>> expected = {
        {self(), 0}, {self(), 1}, {77, 0}, {self(), 0}, {self(), 1}};
    EXPECT_EQ(seen, expected) << transport::getModeName(mode);
    // The stream number follows the thread that writes, not the id it writes for, so the record
    // for 77 is in stream 1 too.
    for (const Record& rec : r.records) EXPECT_EQ(rec.stream, 1u);
  }
}

// The position of a name is the value readOption returns for it, so the order matters: "bi" gives
// 2 and "aa" gives 4.
const char* const kModeNames[] = {"nop", "bif", "bi", "ai", "aa"};

TEST(TransportSettingsTest, ReadOptionTakesExactValuesAndKeepsTheOneInForce) {
  struct Case {
    const char* argument;
    std::uint32_t inForce;
    std::uint32_t expected;
    bool logged;
  };
  // Values must match whole and in the same case, so an empty value, a trailing space or "aaa"
  // keeps the mode in force and is logged. An argument without the full prefix, such as
  // "-qo.modebi" with no equals sign, is a different option and is passed over silently.
  const Case cases[] = {
      {"-qo.mode=bi", 4, 2, false},   {"-qo.mode=nop", 4, 0, false}, {"-qo.mode=aa", 2, 4, false},
      {"-qo.mode=", 2, 2, true},      {"-qo.mode=BI", 4, 4, true},   {"-qo.mode=aaa", 3, 3, true},
      {"-qo.mode=bi ", 4, 4, true},   {"-qo.modebi", 4, 4, false},   {"-qo.pipe=ts", 4, 4, false},
      {"qo.mode=bi", 4, 4, false},
  };
  for (const Case& c : cases) {
    testing_output::LogCapture capture;
    EXPECT_EQ(transport::readOption(c.argument, "-qo.mode=", kModeNames, 5, c.inForce), c.expected) << c.argument;
    std::string log = capture.text();
    if (!c.logged) {
      EXPECT_EQ(log, "") << c.argument;
      continue;
    }
    // The prefix "-qo.mode=" is nine characters long, so this leaves the refused value.
    std::string rest = std::string(c.argument).substr(9);
    EXPECT_EQ(log, "qo.transport: invalid command-line argument value for -qo.mode=: " + rest + ", defaulting to " +
                       kModeNames[c.inForce] + "\n")
        << c.argument;
  }
}

std::string fileBesideExecutable() {
  char name[PATH_MAX];
  // A null time leaves out the bracketed time part.
  transport::detail::composeFileName(name, sizeof name, nullptr);
  return name;
}

TEST(TransportFileNameTest, SfIsTheSameEveryRunAndNfAddsTheTime) {
  std::string exe = sys::getModulePath();
  std::string names = std::string("(") + sys::getComputerName() + "){" + sys::getUserName() + "}.qoraw";
  EXPECT_EQ(fileBesideExecutable(), exe + names);
  EXPECT_EQ(fileBesideExecutable(), fileBesideExecutable());
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so 124 and 1 come out as 2024-02.
  t.tm_year = 2024 - 1900;
  t.tm_mon = 1;
  t.tm_mday = 3;
  t.tm_hour = 4;
  t.tm_min = 5;
  t.tm_sec = 6;
  char name[PATH_MAX];
  transport::detail::composeFileName(name, sizeof name, &t);
  EXPECT_EQ(std::string(name), exe + "[2024-02-03+04-05-06]" + names);
  // Cut to the buffer, never past it.
  char shortName[8];
  transport::detail::composeFileName(shortName, sizeof shortName, &t);
  // Eight bytes hold seven characters and the terminator.
  EXPECT_EQ(std::string(shortName), exe.substr(0, 7));
}

TEST(TransportFileNameTest, AFileThatCannotBeOpenedDropsTheStream) {
  testing_output::LogCapture capture;
  alignas(transport::FilePipe) unsigned char storage[sizeof(transport::FilePipe)];
  // The transport is handed a pointer into this storage, so the storage has to outlive the
  // shutdown below.
  auto* pipe = new (storage) transport::FilePipe("/nonexistent-folder/x.qoraw");
  EXPECT_FALSE(pipe->isOpen());
  EXPECT_NE(capture.text().find("qo.transport.file: cannot open /nonexistent-folder/x.qoraw"), std::string::npos);
  // A pipe that failed to open does not make initialization fail. What is asked of the rest is
  // that writing and stopping run through without a file.
  ASSERT_TRUE(transport::initialize(transport::kModeBi, pipe));
  qo::profile::enterScope(codeAt(1));
  transport::shutdown();
}

}  // namespace
