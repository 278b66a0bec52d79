// Sessions against a peer that speaks raw packets: the bytes of calls,
// replies and releases, the reference tables, closing, and bad packets.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/net/rpc/packet_writer.h"
#include "core/tests/log_capture.h"
#include "net/remote_operations/packet_reader.h"
#include "net/remote_operations/pending_call.h"
#include "net/remote_operations/session_reply_reader.h"
#include "net/remote_operations/shared_block.h"
#include "net/remote_operations/tests/session_fixture.h"

namespace remoptest {
namespace {

using net::core::LINK_BROKEN;
using net::core::LINK_OPEN;
using remop::PendingCall;

struct SessionTest : SessionFixture {
  // Sends one-way calls until the next request id is `id`.
  void burnRequestIdsBefore(std::uint32_t id, remop::InterfaceBase* stub) {
    // Ids start at 1 on a new session, so id - 1 calls are needed: six of them make 7 the next
    // one.
    for (std::uint32_t i = 1; i < id; ++i) {
      // A writer without storage stands for an empty argument list; nothing is written to it, so
      // it has not failed.
      net::rpc::PacketWriter none(nullptr, 0);
      session->sendCall(stub, 0, nullptr, none);
    }
    // Lets a test index the recorded packets from its own first one.
    peer.packets.clear();
  }

  // Blocks until the call is final, then frees it, so a call may be finished once. The status is
  // copied out first because destroy ends the call's life.
  std::int32_t finish(PendingCall* call) {
    call->wait();
    const std::int32_t status = call->status.load();
    PendingCall::destroy(call, session->pool());
    return status;
  }
};

TEST_F(SessionTest, CallsAndOneWayCallsCarryTheirHeaderBeforeTheArguments) {
  InterfaceRef stub = stubFor(kTallyKey);
  burnRequestIdsBefore(7, stub.get());
  std::uint8_t argBytes[2];
  net::rpc::PacketWriter args(argBytes, sizeof argBytes);
  args.writeU8(0xAB);
  args.writeU8(0xCD);
  TotalReader reader;
  PendingCall* call = session->sendCall(stub.get(), 5, &reader, args);
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->status.load(), PendingCall::kOutstanding);
  // A null reader makes the call one-way: operation 3 in place of 2, no PendingCall to wait on,
  // but a request id of its own all the same.
  EXPECT_EQ(session->sendCall(stub.get(), 5, nullptr, args), nullptr);
  ASSERT_EQ(peer.packets.size(), 2u);
  // Operation 2, request id 7 in three bytes, instance id 0x10 (the key 0x1000 without its low 8
  // bits), method 5, then the two argument bytes.
  EXPECT_EQ(peer.packets[0], (Bytes{0x02, 0x00, 0x00, 0x07, 0x00, 0x00, 0x10, 0x05, 0xAB, 0xCD}));
  EXPECT_EQ(peer.packets[1], (Bytes{0x03, 0x00, 0x00, 0x08, 0x00, 0x00, 0x10, 0x05, 0xAB, 0xCD}));

  // A reply is operation 0, the request id and a status byte. With status 0 the rest goes to the
  // reader, here a four-byte total of 0x102.
  fromPeer({0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x01, 0x02});
  EXPECT_EQ(finish(call), 0);
  EXPECT_EQ(reader.value, 0x102u);
}

TEST_F(SessionTest, ArgumentsThatDidNotFitTheirWriterAreNotSent) {
  testing_output::LogCapture log("net");
  InterfaceRef stub = stubFor(kTallyKey);
  std::uint8_t small[2];
  net::rpc::PacketWriter args(small, sizeof small);
  // Four bytes into a writer of two marks it as failed, and sendCall refuses its contents.
  args.writeU32(5);
  ASSERT_FALSE(args.ok());
  TotalReader reader;
  // The two-way call still returns a PendingCall, already final with status 3, so a caller can
  // wait on it and destroy it as usual. The session stays open because nothing wrong went over the
  // link.
  PendingCall* call = session->sendCall(stub.get(), kAdd, &reader, args);
  EXPECT_EQ(session->sendCall(stub.get(), kAdd, nullptr, args), nullptr);
  EXPECT_EQ(call->status.load(), 3);
  EXPECT_EQ(finish(call), 3);
  EXPECT_TRUE(peer.packets.empty());
  EXPECT_FALSE(session->isClosed());
  EXPECT_NE(log.text().find("do not fit"), std::string::npos);
}

TEST_F(SessionTest, TheHostAnswersTwoWayCallsOnlyAndUnknownMethodsWithAnError) {
  // Exports tally under the key whose instance id, 0x10, the packets below carry.
  endPoint->setInstance([](remop::InterfaceInfoRecord& r) { r = {kTallyKey, nullptr, 0}; }, &tally);
  struct Case {
    Bytes call;
    std::vector<Bytes> answers;
  };
  const Bytes errorReply = {0x00, 0x00, 0x00, 0x07, 0x03, 0x05, 0x65, 0x72, 0x72, 0x6F, 0x72};
  // Method 5 is unknown to tally: the two-way call gets status 3 and the counted text "error", the
  // one-way call gets silence. Method 0 adds its argument, and the two-way form answers with
  // status 0 and the new total. The cases share one tally, so the total of 5 holds because that
  // case is the first to add.
  const Case cases[] = {
      {{0x02, 0x00, 0x00, 0x07, 0x00, 0x00, 0x10, 0x05}, {errorReply}},
      {{0x03, 0x00, 0x00, 0x07, 0x00, 0x00, 0x10, 0x05}, {}},
      {{0x02, 0x00, 0x00, 0x07, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x05},
       {{0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x05}}},
      {{0x03, 0x00, 0x00, 0x07, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x05}, {}},
  };
  for (const Case& c : cases) {
    peer.packets.clear();
    fromPeer(c.call);
    EXPECT_EQ(peer.packets, c.answers);
  }
  // The one-way add ran as well, though nothing was sent back: 5 + 5.
  EXPECT_EQ(tally.total.load(), 10u);
  EXPECT_FALSE(session->isClosed());
}

TEST_F(SessionTest, AVoidReplyIsTheHeaderAndAZeroStatus) {
  endPoint->setInstance([](remop::InterfaceInfoRecord& r) { r = {kTallyKey, nullptr, 0}; }, &tally);
  // keep, given a reference to an object of the peer's (tag 1, id 0x20, type 7)
  fromPeer({0x02, 0x00, 0x00, 0x07, 0x00, 0x00, 0x10, 0x01, 0x01, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x07});
  ASSERT_EQ(peer.packets.size(), 1u);
  EXPECT_EQ(peer.packets[0], (Bytes{0x00, 0x00, 0x00, 0x07, 0x00}));
  // The argument became a stub, and tally holds a reference to it past the call. The id 0x20 from
  // the packet turns into the key 0x2000.
  ASSERT_TRUE(tally.kept);
  EXPECT_EQ(tally.kept->instanceKey(), 0x2000);
}

TEST_F(SessionTest, ReleasesCarryTheIdAndTheCountAsAVarint) {
  struct Case {
    int received;
    Bytes countBytes;
  };
  // 300 is 2 * 128 + 44: the low seven bits, 0x2C, go first with the continuation bit set as 0xAC,
  // then 0x02.
  const Case cases[] = {{2, {0x02}}, {300, {0xAC, 0x02}}};
  const Bytes reference = {0x01, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x07};
  for (const Case& c : cases) {
    // A new session for each case starts the request ids at 1 again and empties the reference
    // tables.
    TearDown();
    SetUp();
    InterfaceRef anchor = stubFor(-1);  // negative: its death sends nothing
    burnRequestIdsBefore(9, anchor.get());
    remop::InterfaceBase* stub = nullptr;
    for (int i = 0; i < c.received; ++i) {
      // A reader moves forward as it reads, so each round needs a new one over the same bytes.
      remop::PacketReader reader(reference.data(), reference.size());
      ASSERT_EQ(session->deserializeIface(reader, stub), 0);
    }
    // deserializeIface hands out a pointer without a count of its own. Wrapping it takes the
    // stub's first count and the reset drops it, which destroys the stub and sends the release.
    InterfaceRef(stub).reset();
    anchor.reset();
    ASSERT_EQ(peer.packets.size(), 1u) << c.received;
    // A release is operation 4 with a request id from the same sequence as calls, then the
    // instance id. The count follows as a varint.
    Bytes expected = {0x04, 0x00, 0x00, 0x09, 0x00, 0x00, 0x10};
    expected.insert(expected.end(), c.countBytes.begin(), c.countBytes.end());
    EXPECT_EQ(peer.packets[0], expected);
  }
}

TEST_F(SessionTest, OneStubPerReceivedReferenceAndOneReleaseOfTheWholeCount) {
  const int madeBefore = TallyStub::made.load();
  const Bytes reference = {0x01, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x07};
  remop::InterfaceBase* first = nullptr;
  remop::InterfaceBase* second = nullptr;
  // Two readers over the same bytes stand for the same reference arriving twice.
  remop::PacketReader a(reference.data(), reference.size()), b(reference.data(), reference.size());
  ASSERT_EQ(session->deserializeIface(a, first), 0);
  ASSERT_EQ(session->deserializeIface(b, second), 0);
  EXPECT_EQ(first, second);
  EXPECT_EQ(TallyStub::made.load(), madeBefore + 1);
  InterfaceRef(first).reset();
  ASSERT_EQ(peer.packets.size(), 1u);
  // Both arrivals are given back in one packet, with a count of 2.
  EXPECT_EQ(peer.packets[0], (Bytes{0x04, 0x00, 0x00, 0x01, 0x00, 0x00, 0x20, 0x02}));

  // A key with bit 31 set is never released.
  const Bytes negative = {0x01, 0x80, 0x00, 0x20, 0x00, 0x00, 0x00, 0x07};
  // The id 0x800020 shifted up by 8 is 0x80002000, which is negative as a 32-bit key.
  remop::PacketReader c(negative.data(), negative.size());
  ASSERT_EQ(session->deserializeIface(c, first), 0);
  const int destroyedBefore = TallyStub::destroyed.load();
  InterfaceRef(first).reset();
  // The stub is gone, yet the packet count has not moved.
  EXPECT_EQ(TallyStub::destroyed.load(), destroyedBefore + 1);
  EXPECT_EQ(peer.packets.size(), 1u);
}

TEST_F(SessionTest, AnExportedObjectLivesWhileThePeerHoldsACount) {
  // Keeps the count above zero, so the session's own reference can be seen to come and go.
  InterfaceRef held(&tally);
  std::uint8_t buffer[64];
  net::rpc::PacketWriter writer(buffer, sizeof buffer);
  for (int i = 0; i < 3; ++i) session->serializeIface(writer, &tally, kTallyType);
  ASSERT_TRUE(writer.ok());
  EXPECT_EQ(Bytes(buffer, buffer + 8), (Bytes{0x01, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x07}));
  // Three exports raise the peer's count to 3, but the session takes a single reference to the
  // object: one for held, one for the table.
  EXPECT_EQ(tally.refCount(), 2);

  // Gives back 2 of the 3, which leaves the entry and its reference in place. The later release of
  // 1 brings the peer's count to 0 and drops them.
  fromPeer({0x04, 0x00, 0x00, 0x01, 0x00, 0x00, 0x10, 0x02});
  EXPECT_EQ(tally.refCount(), 2);
  // Still exported: a reference back to it resolves.
  const Bytes back = {0x00, 0x00, 0x00, 0x10};
  // Tag 0 names an object that the receiver hosts, so the lookup yields tally itself and not a
  // stub.
  remop::PacketReader reader(back.data(), back.size());
  remop::InterfaceBase* found = nullptr;
  EXPECT_EQ(session->deserializeIface(reader, found), 0);
  EXPECT_EQ(found, &tally);

  fromPeer({0x04, 0x00, 0x00, 0x02, 0x00, 0x00, 0x10, 0x01});
  EXPECT_EQ(tally.refCount(), 1);
  fromPeer({0x04, 0x00, 0x00, 0x03, 0x00, 0x00, 0x10, 0x01});  // no longer exported: ignored
  EXPECT_EQ(tally.refCount(), 1);
  EXPECT_FALSE(session->isClosed());
  // A stub writes a tag-0 reference and changes no table.
  InterfaceRef stub = stubFor(0x3000);
  net::rpc::PacketWriter tag0(buffer, sizeof buffer);
  session->serializeIface(tag0, stub.get(), kTallyType);
  EXPECT_EQ(Bytes(buffer, buffer + tag0.used()), (Bytes{0x00, 0x00, 0x00, 0x30}));
}

TEST_F(SessionTest, ReplyStatusesComeFromTheStatusByteOrTheReader) {
  struct Case {
    std::uint8_t readerResult;
    Bytes reply;  // after the request id
    std::int32_t status;
  };
  // With a status byte of 0 the reader's result becomes the call's status, so the second case ends
  // with 1. Any other status byte is itself the result, and a counted text follows it, which may
  // be empty as in the last case.
  const Case cases[] = {
      {0, {0x00, 0x00, 0x00, 0x00, 0x09}, 0},
      {1, {0x00, 0x00, 0x00, 0x00, 0x09}, 1},
      {0, {0x03, 0x05, 'e', 'r', 'r', 'o', 'r'}, 3},
      {0, {0x07, 0x00}, 7},
  };
  InterfaceRef stub = stubFor(kTallyKey);
  for (const Case& c : cases) {
    TotalReader reader;
    reader.result = c.readerResult;
    net::rpc::PacketWriter none(nullptr, 0);
    PendingCall* call = session->sendCall(stub.get(), kAdd, &reader, none);
    // The cases share a session, so the ids run on; each reply is built from the id of the call it
    // answers.
    const auto id = static_cast<std::uint32_t>(call->requestId);
    Bytes reply = {0x00, static_cast<std::uint8_t>(id >> 16), static_cast<std::uint8_t>(id >> 8),
                   static_cast<std::uint8_t>(id)};
    reply.insert(reply.end(), c.reply.begin(), c.reply.end());
    fromPeer(reply);
    // The call is still alive here, as finish has not freed it, but its id no longer matches an
    // outstanding call.
    fromPeer(reply);  // a second reply for the same id is ignored
    fromPeer({0x00, 0x00, 0x7F, 0x7F, 0x00});  // and so is one for an id never sent
    EXPECT_EQ(finish(call), c.status);
  }
  EXPECT_FALSE(session->isClosed());
}

TEST_F(SessionTest, InterfaceCodeSendsWholePacketsAndNothingThatDidNotFit) {
  testing_output::LogCapture log("net");
  std::uint8_t a[4], b[2], small[2];
  net::rpc::PacketWriter first(a, sizeof a), second(b, sizeof b), cut(small, sizeof small);
  first.writeU32(0x01000001);
  second.writeU8(0x01);
  second.writeU8('x');
  // Fails for want of room: four bytes into two.
  cut.writeU32(0x01000001);
  // The two writers go out joined, as one packet of six bytes.
  session->sendPacketPair(first, second);
  session->sendPacket(first);
  session->sendPacket(cut);
  // One failed half holds back the whole pair, the good half included, so four sends leave two
  // packets.
  session->sendPacketPair(first, cut);
  ASSERT_EQ(peer.packets.size(), 2u);
  EXPECT_EQ(peer.packets[0], (Bytes{0x01, 0x00, 0x00, 0x01, 0x01, 'x'}));
  EXPECT_EQ(peer.packets[1], (Bytes{0x01, 0x00, 0x00, 0x01}));
  EXPECT_NE(log.text().find("did not fit"), std::string::npos);
}

TEST_F(SessionTest, ABoundReplyReaderKeepsItsSessionUntilReleased) {
  struct BoundTotal : remop::SessionReplyReader {
    using SessionReplyReader::SessionReplyReader;
    std::uint8_t read(remop::PacketReader& reader) override { return reader.readU8(); }
  };
  // Compared with a starting value because the fixture holds a count on the session too.
  const std::int32_t before = session->refCount();
  auto* reader = new (MEM_NEW_IN(session->pool())) BoundTotal(session.get());
  EXPECT_EQ(session->refCount(), before + 1);
  EXPECT_EQ(reader->session(), session.get());
  EXPECT_EQ(reader->endPoint(), endPoint.get());
  EXPECT_EQ(reader->sessionPool(), session->poolRef());
  EXPECT_EQ(remop::SessionReplyReader::sessionPoolOf(reader), session->poolRef());
  // Ends the reader's life, so the check after it looks at the session alone.
  reader->release();
  EXPECT_EQ(session->refCount(), before);
}

TEST_F(SessionTest, ClosingReleasesEveryWaitingCallerOnce) {
  InterfaceRef stub = stubFor(kTallyKey);
  TotalReader reader;
  net::rpc::PacketWriter none(nullptr, 0);
  PendingCall* calls[3];
  // One reader can serve all three calls, since no reply comes to be read.
  for (PendingCall*& call : calls) call = session->sendCall(stub.get(), kAdd, &reader, none);
  session->close("test");
  EXPECT_TRUE(session->isClosed());
  ASSERT_EQ(peer.stateChanges.size(), 1u);
  EXPECT_EQ(peer.stateChanges[0].state, LINK_BROKEN);
  // A second close does nothing: the peer sees no further state change.
  session->close("again");
  EXPECT_EQ(peer.stateChanges.size(), 1u);
  // No reply arrived, so it is the close that lets wait return, with status 3. A call that the
  // close left out would hang here.
  for (PendingCall* call : calls) EXPECT_EQ(finish(call), 3);

  // Nothing goes out any more, and a late call is final at once.
  peer.packets.clear();
  PendingCall* late = session->sendCall(stub.get(), kAdd, &reader, none);
  EXPECT_EQ(late->status.load(), 3);
  EXPECT_EQ(finish(late), 3);
  // The stub's death sends no release either once the session is closed.
  stub.reset();
  EXPECT_TRUE(peer.packets.empty());
}

TEST_F(SessionTest, RequestIdsSkipZeroWhenTheyWrap) {
  // On a closed session, to take ids without sending.
  session->close("test");
  InterfaceRef stub = stubFor(-1);
  net::rpc::PacketWriter none(nullptr, 0);
  // Uses up the ids 1 to 0xFFFFFF, all that three bytes can hold besides 0. The calls are one-way,
  // so there is no PendingCall to free for each. The next id would wrap to 0 and comes out as 1.
  for (std::uint32_t id = 1; id < (1u << 24); ++id) session->sendCall(stub.get(), 0, nullptr, none);
  TotalReader reader;
  PendingCall* call = session->sendCall(stub.get(), kAdd, &reader, none);
  EXPECT_EQ(call->requestId, 1);
  finish(call);
}

TEST_F(SessionTest, ASessionOnALinkThatIsNotOpenIsClosedFromTheStart) {
  net::core::LinkRef far, near;
  local->createPair(far, near);
  far->close();
  ASSERT_NE(near->getState(), LINK_OPEN);
  // Creation still yields a session when the link is broken. Its calls then end with 3 through the
  // same path as on any closed session.
  remop::SessionRef dead = remop::Session::create(near, endPoint.get());
  EXPECT_TRUE(dead->isClosed());
  InterfaceRef stub = new (MEM_NEW_IN(pool)) TallyStub(dead.get(), kTallyKey);
  TotalReader reader;
  net::rpc::PacketWriter none(nullptr, 0);
  PendingCall* call = dead->sendCall(stub.get(), kAdd, &reader, none);
  EXPECT_EQ(call->status.load(), 3);
  call->wait();
  // finish works on the fixture's session; this call was made by dead and goes back through its
  // pool.
  PendingCall::destroy(call, dead->pool());
}

TEST_F(SessionTest, UnknownOperationsAreAnsweredAndEndTheSessionErrorNoticesAreDropped) {
  testing_output::LogCapture log("net");
  // Operation 1 is an error notice with a counted text. It gets no answer and changes nothing, so
  // the session can go on to the next packet.
  fromPeer({0x01, 0x00, 0x00, 0x01, 0x03, 'a', 'b', 'c'});
  EXPECT_TRUE(peer.packets.empty());
  EXPECT_FALSE(session->isClosed());

  fromPeer({0x05, 0x00, 0x00, 0x09});
  ASSERT_EQ(peer.packets.size(), 1u);
  // The answer repeats the request id 9 and goes out before the session closes, so the peer still
  // receives it.
  EXPECT_EQ(peer.packets[0], (Bytes{0x00, 0x00, 0x00, 0x09, 0x03, 0x05, 'e', 'r', 'r', 'o', 'r'}));
  EXPECT_TRUE(session->isClosed());
  EXPECT_EQ(peerLink->getState(), LINK_BROKEN);
  EXPECT_NE(log.text().find("got unknown operation code"), std::string::npos);
}

TEST_F(SessionTest, ACallToAnObjectThatIsNotThereIsAnsweredAndEndsTheSession) {
  testing_output::LogCapture log("net");
  // The key 0x4200 belongs to no instance, as this test registers none. Unlike an unknown method
  // on an object that exists, this costs the peer its session after the error reply.
  fromPeer({0x02, 0x00, 0x00, 0x04, 0x00, 0x00, 0x42, 0x00, 0x00, 0x00, 0x00, 0x01});
  ASSERT_EQ(peer.packets.size(), 1u);
  EXPECT_EQ(peer.packets[0], (Bytes{0x00, 0x00, 0x00, 0x04, 0x03, 0x05, 'e', 'r', 'r', 'o', 'r'}));
  EXPECT_TRUE(session->isClosed());
}

TEST_F(SessionTest, BadReferencesEndTheSession) {
  struct Case {
    const char* name;
    Bytes reference;
    const char* reason;
  };
  // Tag 0 must name an exported object, and tag 1 a type with a stub factory; the fixture
  // registers type 7 but not 8. No other tag is accepted.
  const Case cases[] = {
      {"tag 0 of an object never exported", {0x00, 0x00, 0x00, 0x10}, "failed to find locally hosted object"},
      {"tag 1 of an unregistered type", {0x01, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x08}, "invalid interface version"},
      {"tag 2", {0x02, 0x00, 0x00, 0x10}, "invalid interface encoding"},
  };
  for (const Case& c : cases) {
    // Each case closes its session, so the next one needs a new one. The log capture starts after
    // the setup and holds this case's lines alone.
    TearDown();
    SetUp();
    testing_output::LogCapture log("net");
    remop::PacketReader reader(c.reference.data(), c.reference.size());
    // Starts out non-null to show that a failure clears the result.
    remop::InterfaceBase* out = &tally;
    EXPECT_EQ(session->deserializeIface(reader, out), 3) << c.name;
    EXPECT_EQ(out, nullptr) << c.name;
    EXPECT_TRUE(session->isClosed()) << c.name;
    EXPECT_NE(log.text().find(c.reason), std::string::npos) << c.name << ": " << log.text();
  }
}

TEST_F(SessionTest, EveryPacketCutShortEndsTheSessionWithoutAReadPastIt) {
  struct Case {
    const char* name;
    Bytes packet;
    bool pendingCall7;
  };
  // Each packet stops inside a different field, or carries a length or count that cannot be right.
  // The bytes 0x80 0x01 in the last one announce a text of 128 characters, with one present.
  const Case cases[] = {
      {"empty", {}, false},
      {"header cut", {0x02, 0x00, 0x00}, false},
      {"call without its word", {0x02, 0x00, 0x00, 0x07, 0x00, 0x00, 0x10}, false},
      {"one-way call without its word", {0x03, 0x00, 0x00, 0x07, 0x00}, false},
      {"call with its argument cut", {0x02, 0x00, 0x00, 0x07, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x01}, false},
      {"call with its reference cut", {0x02, 0x00, 0x00, 0x07, 0x00, 0x00, 0x10, 0x01, 0x01, 0x00, 0x00, 0x20}, false},
      {"release without its id", {0x04, 0x00, 0x00, 0x09, 0x00, 0x00}, false},
      {"release without its count", {0x04, 0x00, 0x00, 0x09, 0x00, 0x00, 0x10}, false},
      {"release with its count cut", {0x04, 0x00, 0x00, 0x09, 0x00, 0x00, 0x10, 0xAC}, false},
      {"release with an 11-byte count",
       {0x04, 0x00, 0x00, 0x09, 0x00, 0x00, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
       false},
      {"reply without its status", {0x00, 0x00, 0x00, 0x07}, true},
      {"error reply without its text", {0x00, 0x00, 0x00, 0x07, 0x03}, true},
      {"error reply with its text cut", {0x00, 0x00, 0x00, 0x07, 0x03, 0x05, 'e', 'r'}, true},
      {"reply with its result cut", {0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x01}, true},
      {"error notice without its text", {0x01, 0x00, 0x00, 0x01}, false},
      {"error notice with a text longer than the packet", {0x01, 0x00, 0x00, 0x01, 0x80, 0x01, 'a'}, false},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    // With the object in place, a cut call fails for its missing bytes and not for an unknown key.
    endPoint->setInstance([](remop::InterfaceInfoRecord& r) { r = {kTallyKey, nullptr, 0}; }, &tally);
    testing_output::LogCapture log("net");
    InterfaceRef stub = stubFor(-1);
    TotalReader reader;
    PendingCall* call = nullptr;
    // A reply to an id that is not outstanding is ignored, so the cut replies need a real call
    // with id 7 to be parsed at all. Burning the first six ids gives it that number.
    if (c.pendingCall7) {
      burnRequestIdsBefore(7, stub.get());
      net::rpc::PacketWriter none(nullptr, 0);
      call = session->sendCall(stub.get(), kAdd, &reader, none);
    }
    fromPeer(c.packet);
    EXPECT_TRUE(session->isClosed()) << c.name;
    EXPECT_EQ(peerLink->getState(), LINK_BROKEN) << c.name;
    EXPECT_NE(log.text().find("malformed packet"), std::string::npos) << c.name << ": " << log.text();
    // An argument cut to three bytes must not reach the total as a smaller number.
    EXPECT_EQ(tally.total.load(), 0u) << c.name;
    if (call) {
      // The caller is let go with status 3 when the session ends. finish comes before reader goes
      // out of scope, as the call was made with its address.
      EXPECT_EQ(finish(call), 3) << c.name;
    }
  }
}

}  // namespace
}  // namespace remoptest
