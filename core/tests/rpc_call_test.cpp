/*
 * Sends remote calls through an in-memory group and feeds the bytes back to receiveCall, checking
 * the exact encoding and the refusal of damaged packets. A call has the group write the header,
 * adds its arguments and ends in deliver, which keeps the bytes. On the other side the id picks
 * the member, signature and name hash are compared when in use, and the index picks the method to
 * run. Ids follow the order of joining, so both sides must join the same kinds of member in the
 * same order.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <bit>
#include <cstring>
#include <vector>

#include "core/net/rpc/addressable_base.h"
#include "core/net/rpc/bound_method.h"
#include "core/net/rpc/call_header.h"
#include "core/net/rpc/group.h"
#include "core/tests/rpc_test_support.h"

namespace {

using namespace net::rpc;
using Bytes = std::vector<std::uint8_t>;

// The checksum comes from zlib itself, which gives the expected hashes a source apart from the
// code under test.
std::uint32_t zlibCrc(const char* text) {
  return static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(text), std::strlen(text)));
}

// A group over a link: the header goes first and the bytes are kept as sent.
class LinkGroup : public Group {
 public:
  LinkGroup(std::uint32_t slots, bool signatures) : Group(slots), signatures_(signatures) {}
  // The receiver is told by receiveCall's last argument whether signatures are present, so that
  // argument must match `signatures_`.
  void beginCall(const Method& method, PacketWriter& writer, void*) override {
    writeCallHeader(writer, method, signatures_);
  }
  // The bytes are copied because the caller's buffer serves the next call too. `sent` holds the
  // latest call only.
  bool deliver(const Method&, PacketWriter& writer, void*) override {
    sent.assign(writer.begin(), writer.cursor());
    return true;
  }
  Bytes sent;

 private:
  bool signatures_;
};

// The position in this table matters twice: it is the method index in a packet, 4 for
// onVehiclePlaceChanged, and the rotation of that name's checksum in the signature.
const char* const kControllerMethods[] = {"setClientID",
                                          "signalClientIsLoaded",
                                          "signalAllMachinesAreLoaded",
                                          "onVehicleDistanceChanged",
                                          "onVehiclePlaceChanged",
                                          "onVehicleLapChanged",
                                          "onVehicleFinished",
                                          "onVehicleWrongWay",
                                          "onVehicleRightWay",
                                          "onVehicleAcquiredBomb",
                                          "onVehicleReleasedBomb",
                                          "onVehicleExploded",
                                          "onPlayerVirusStatsUpdate",
                                          "onAnimCameraFinished",
                                          "readyToRestartVirusRun",
                                          "allAreReadyToRestartVirusRun"};

// The multiplayer race controller's methods, in its order; only one does anything here.
class Controller : public Addressable<Controller> {
 public:
  void nothing() {}
  void placeChanged(std::uint32_t vehicle, std::uint8_t place, std::uint32_t time) {
    calls.push_back({vehicle, place, time});
  }

  // The declaration order must match the table, since a method's place among its neighbours is its
  // index. Those bound to `nothing` still count towards indexes and signature.
  Method0<Controller> m0{kControllerMethods[0], &Controller::nothing};
  Method0<Controller> m1{kControllerMethods[1], &Controller::nothing};
  Method0<Controller> m2{kControllerMethods[2], &Controller::nothing};
  Method0<Controller> m3{kControllerMethods[3], &Controller::nothing};
  Method3<Controller, std::uint32_t, std::uint8_t, std::uint32_t> onVehiclePlaceChanged{kControllerMethods[4],
                                                                                        &Controller::placeChanged};
  Method0<Controller> m5{kControllerMethods[5], &Controller::nothing};
  Method0<Controller> m6{kControllerMethods[6], &Controller::nothing};
  Method0<Controller> m7{kControllerMethods[7], &Controller::nothing};
  Method0<Controller> m8{kControllerMethods[8], &Controller::nothing};
  Method0<Controller> m9{kControllerMethods[9], &Controller::nothing};
  Method0<Controller> m10{kControllerMethods[10], &Controller::nothing};
  Method0<Controller> m11{kControllerMethods[11], &Controller::nothing};
  Method0<Controller> m12{kControllerMethods[12], &Controller::nothing};
  Method0<Controller> m13{kControllerMethods[13], &Controller::nothing};
  Method0<Controller> m14{kControllerMethods[14], &Controller::nothing};
  Method0<Controller> m15{kControllerMethods[15], &Controller::nothing};

  struct Call {
    std::uint32_t vehicle;
    std::uint8_t place;
    std::uint32_t time;
  };
  std::vector<Call> calls;
};

// Has no methods. It takes slot 1 so that the controller gets id 2, and gives the tests a member
// whose signature differs.
class Other : public Addressable<Other> {};

void appendBigEndian(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Each name's checksum is rotated left by its index before the XOR. Without the rotation, two
// classes with the same names in another order would share a signature.
std::uint32_t expectedSignature() {
  std::uint32_t s = 0;
  for (std::uint32_t i = 0; i < 16; ++i) s ^= std::rotl(zlibCrc(kControllerMethods[i]), static_cast<int>(i));
  return s;
}

class RpcCallTest : public ::testing::Test {
 protected:
  // The controller holds slot 2 of each group, on both sides.
  void SetUp() override {
    ASSERT_TRUE(first.joinGroup(sending));
    ASSERT_TRUE(sender.joinGroup(sending));
    ASSERT_TRUE(otherFirst.joinGroup(receiving));
    ASSERT_TRUE(receiver.joinGroup(receiving));
  }

  Bytes send(std::uint32_t vehicle, std::uint8_t place, std::uint32_t time) {
    // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(sender.onVehiclePlaceChanged.call(vehicle, place, time, buffer));
    return sending.sent;
  }

  // Four slots with two members leave id 3 free for the corruption test. The groups are declared
  // ahead of the members, so they are destroyed after the members that joined them.
  LinkGroup sending{4, true};
  LinkGroup receiving{4, true};
  Other first, otherFirst;
  Controller sender, receiver;
  rpctest::LocalBuffer buffer{256};
};

TEST_F(RpcCallTest, EncodesTheExampleCallWithSignatures) {
  // The header is ten bytes: id 2, four of signature, index 4 and four of name hash. Numbers of
  // fixed size go high byte first.
  Bytes want = {0x02};
  appendBigEndian(want, expectedSignature());
  want.push_back(0x04);
  appendBigEndian(want, zlibCrc("onVehiclePlaceChanged"));
  // The arguments follow without padding: vehicle 7 in four bytes, place 3 in one, and time 1500,
  // which is 0x5DC, in four.
  for (std::uint8_t b : {0x00, 0x00, 0x00, 0x07, 0x03, 0x00, 0x00, 0x05, 0xDC}) want.push_back(b);
  EXPECT_EQ(sender.signature(), expectedSignature());
  EXPECT_EQ(send(7, 3, 1500), want);
}

TEST_F(RpcCallTest, EncodesTheExampleCallWithoutSignatures) {
  LinkGroup plain(4, false);
  Other o;
  Controller c;
  ASSERT_TRUE(o.joinGroup(plain));
  ASSERT_TRUE(c.joinGroup(plain));
  ASSERT_TRUE(c.onVehiclePlaceChanged.call(7, 3, 1500, buffer));
  // Without signatures both the signature and the name hash are left out, so the header shrinks to
  // id and index and the packet from 19 bytes to 11.
  EXPECT_EQ(plain.sent, (Bytes{0x02, 0x04, 0x00, 0x00, 0x00, 0x07, 0x03, 0x00, 0x00, 0x05, 0xDC}));

  PacketReader reader(plain.sent.data(), plain.sent.size());
  LinkGroup peer(4, false);
  Other po;
  Controller pc;
  ASSERT_TRUE(po.joinGroup(peer));
  ASSERT_TRUE(pc.joinGroup(peer));
  EXPECT_EQ(receiveCall(peer, reader, false), CallStatus::kRun);
  ASSERT_EQ(pc.calls.size(), 1u);
  EXPECT_EQ(pc.calls[0].time, 1500u);
}

TEST_F(RpcCallTest, DecodedCallRunsOnTheRightMember) {
  Bytes bytes = send(9, 2, 0xDEADBEEF);
  PacketReader reader(bytes.data(), bytes.size());
  EXPECT_EQ(receiveCall(receiving, reader, true), CallStatus::kRun);
  ASSERT_EQ(receiver.calls.size(), 1u);
  EXPECT_EQ(receiver.calls[0].vehicle, 9u);
  EXPECT_EQ(receiver.calls[0].place, 2u);
  EXPECT_EQ(receiver.calls[0].time, 0xDEADBEEFu);
  // Nothing may be left over once the arguments have been read.
  EXPECT_EQ(reader.remaining(), 0u);
}

TEST_F(RpcCallTest, CorruptedCallsAreDroppedUnrun) {
  const Bytes good = send(7, 3, 1500);
  // These offsets hold because id 2 and index 4 each fit a one-byte varint.
  const std::size_t kSignature = 1, kIndex = 5, kNameHash = 6;
  struct Case {
    const char* what;
    std::size_t at;
    std::uint8_t value;
    CallStatus status;
  };
  // Each case changes one byte of a good packet, so its new value must differ from the old one. Id
  // 1 reaches the other member, whose signature doesn't match; index 0x10 is one past the last of
  // 16 methods; index 5 exists, but the hash still names method 4.
  const Case cases[] = {
      {"id of a free slot", 0, 0x03, CallStatus::kNoMember},
      {"id 0", 0, 0x00, CallStatus::kNoMember},
      {"id of another kind of member", 0, 0x01, CallStatus::kBadSignature},
      {"signature", kSignature + 3, 0x00, CallStatus::kBadSignature},
      {"index past the methods", kIndex, 0x10, CallStatus::kNoMethod},
      {"index of another method", kIndex, 0x05, CallStatus::kBadNameHash},
      {"name hash", kNameHash, 0x00, CallStatus::kBadNameHash},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    bad[c.at] = c.value;
    PacketReader reader(bad.data(), bad.size());
    EXPECT_EQ(receiveCall(receiving, reader, true), c.status) << c.what;
  }
  EXPECT_TRUE(receiver.calls.empty());
}

TEST_F(RpcCallTest, TruncatedCallsAreDroppedUnrun) {
  const Bytes good = send(7, 3, 1500);
  const std::size_t headerSize = 10;
  for (std::size_t size = 0; size < good.size(); ++size) {
    // Copied so that the sanitizer sees any read past the end.
    Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    PacketReader reader(cut.data(), cut.size());
    // Sizes 0 to 9 end inside the header; sizes 10 to 18 have a full header but are short of
    // arguments. The full 19 bytes are left out of the loop.
    CallStatus want = size < headerSize ? CallStatus::kTruncated : CallStatus::kBadArguments;
    EXPECT_EQ(receiveCall(receiving, reader, true), want) << size;
  }
  EXPECT_TRUE(receiver.calls.empty());
}

TEST_F(RpcCallTest, OverlongIdAndIndexAreRefused) {
  // Cut to 32 bits this id would be 2, the controller's own, and index 4 its real method, so the
  // decoder must refuse the value instead of narrowing it.
  Bytes bad = {0x82, 0x80, 0x80, 0x80, 0x80, 0x01, 0x04};  // id 2 + 2^35, index 4
  PacketReader reader(bad.data(), bad.size());
  EXPECT_EQ(receiveCall(receiving, reader, false), CallStatus::kNoMember);

  // The same for the index: 4 + 2^35 would narrow to 4.
  Bytes hugeIndex = {0x02, 0x84, 0x80, 0x80, 0x80, 0x80, 0x01};
  PacketReader r2(hugeIndex.data(), hugeIndex.size());
  EXPECT_EQ(receiveCall(receiving, r2, false), CallStatus::kNoMethod);
}

class Pointers : public Addressable<Pointers> {
 public:
  void take(RawPointer p) { got = p.address; }
  Method1<Pointers, RawPointer> m{"take", &Pointers::take};
  void* got = nullptr;
};

TEST(RpcCallLinkTest, RawPointersNeverLeaveOrEnterTheProcess) {
  LinkGroup link(1, false);
  Pointers p;
  ASSERT_TRUE(p.joinGroup(link));
  rpctest::LocalBuffer buffer(64);
  // A raw pointer argument makes the call itself fail on a group that is a link.
  EXPECT_FALSE(p.m.call({&p}, buffer));

  // Id 1 and index 0 are valid and the argument has the full size of a pointer, so the refusal
  // must come from its type and not from missing bytes.
  Bytes forged = {0x01, 0x00};
  for (std::size_t i = 0; i < sizeof(void*); ++i) forged.push_back(0x41);
  PacketReader reader(forged.data(), forged.size());
  EXPECT_EQ(receiveCall(link, reader, false), CallStatus::kBadArguments);
  EXPECT_EQ(p.got, nullptr);
}

}  // namespace
