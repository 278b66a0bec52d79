// Race calls over one link: the bytes of a call, and what a receiver drops.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "core/tests/log_capture.h"
#include "net/race/rpc_game_controller.h"
#include "net/race/tests/race_peer.h"

namespace racenet {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An independent reference for the name hash: the CRC-32 of the name's bytes without the
// terminating null.
std::uint32_t zlibCrc(const char* text) {
  return static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(text), std::strlen(text)));
}

// onVehiclePlaceChanged(7, 3, 1500) from owner 1.
const Bytes kPlaceCall = {0x01, 0x29, 0x9F, 0xF1, 0x9C, 0x04, 0x5B, 0x4C, 0xD6,
                          0x71, 0x00, 0x00, 0x00, 0x07, 0x03, 0x00, 0x00, 0x05, 0xDC};

// A member that takes an address: only calls inside the process may carry one.
class Addressed : public net::rpc::Addressable<Addressed> {
 public:
  void take(net::rpc::RawPointer p) { taken.push_back(p.address); }
  net::rpc::Method1<Addressed, net::rpc::RawPointer> rpcTake{"take", &Addressed::take};
  std::vector<void*> taken;
};

class ViaSingleLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    net::core::drivers::Local::create(local, 2, 4096, mem::getSystemDefaultPool());
    local->createPair(near, far);
    far->addPacketsProcessor(&received);
  }
  // The recorder is a member that is destroyed ahead of the link, so it has to be taken off the
  // link first.
  void TearDown() override { far->removePacketsProcessor(&received); }

  net::rpc::Manager rpc{4, 4096};
  net::rpc::ManagerBuffer& buffer = net::rpc::ManagerBuffer::instance();
  cstl::RefPtr<net::core::drivers::Local> local;
  net::core::LinkRef near, far;
  nettest::Recorder received;
};

TEST_F(ViaSingleLinkTest, ACallIsOnePacketOfHeaderAndArguments) {
  net::rpc::groups::ViaSingleLink group(10, near, true);
  rk7net::RpcGameController controller(0);
  ASSERT_TRUE(controller.joinGroup(group));
  EXPECT_EQ(controller.findMethod(4)->nameHash(), zlibCrc("onVehiclePlaceChanged"));
  ASSERT_TRUE(controller.onVehiclePlaceChanged.call(7, 3, 1500, buffer));
  ASSERT_EQ(received.packets.size(), 1u);
  // 19 bytes: owner id, signature, method index, method hash and then the arguments, most
  // significant byte first, so 1500 = 0x5DC ends the packet as 05 DC.
  EXPECT_EQ(received.packets[0], kPlaceCall);

  // The other direction, from far to near, over a group without signatures: the signature and the
  // method hash drop out, 4 bytes each, and 19 - 8 = 11 bytes are left.
  net::rpc::groups::ViaSingleLink plain(10, far, false);
  PeerController peer;
  ASSERT_TRUE(peer.joinGroup(plain));
  EXPECT_EQ(peer.signature(), controller.signature()) << "the peer's class speaks the same calls";
  nettest::Recorder back;
  near->addPacketsProcessor(&back);
  // The signed group still listens on near and gets this unsigned packet too, so its complaint is
  // caught here.
  testing_output::LogCapture log("net");
  ASSERT_TRUE(peer.onVehiclePlaceChanged.call(7, 3, 1500, buffer));
  near->removePacketsProcessor(&back);
  EXPECT_EQ(back.packets.at(0), (Bytes{0x01, 0x04, 0x00, 0x00, 0x00, 0x07, 0x03, 0x00, 0x00, 0x05, 0xDC}))
      << "without signatures";
}

TEST_F(ViaSingleLinkTest, AReceiverRunsOnlyACallMeantForOneOfItsMembersMethods) {
  auto with = [](Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
  };
  const struct Case {
    const char* what;
    Bytes packet;
    bool runs;
  } cases[] = {
      {"the call", kPlaceCall, true},
      {"a changed signature byte", with(kPlaceCall, 2, 0x00), false},
      {"a changed method hash byte", with(kPlaceCall, 8, 0x00), false},
      {"owner id 0", with(kPlaceCall, 0, 0x00), false},
      {"an owner id past the slots", with(kPlaceCall, 0, 11), false},
      {"an empty slot", with(kPlaceCall, 0, 2), false},
      {"a method index past the methods", with(kPlaceCall, 5, 16), false},
      {"arguments cut short", Bytes(kPlaceCall.begin(), kPlaceCall.end() - 1), false},
      {"a header cut short", Bytes(kPlaceCall.begin(), kPlaceCall.begin() + 3), false},
      {"an endless owner id", Bytes(12, 0xFF), false},
      {"nothing", Bytes{}, false},
  };
  // The group has 10 slots and ids start at 1, so the peer has owner id 1, slot 2 is empty and 11
  // is past the end.
  net::rpc::groups::ViaSingleLink group(10, far, true);
  PeerController peer;
  ASSERT_TRUE(peer.joinGroup(group));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_output::LogCapture log("net");
    peer.calls.clear();
    near->send(c.packet.data(), static_cast<unsigned>(c.packet.size()));
    EXPECT_EQ(peer.calls, c.runs ? std::vector<std::string>{"onVehiclePlaceChanged 7 3 1500"}
                                 : std::vector<std::string>{});
    // Each drop, even that of an empty packet, is told once in the log, and a call that runs logs
    // nothing.
    EXPECT_EQ(log.lines.size(), c.runs ? 0u : 1u) << log.text();
  }
}

TEST_F(ViaSingleLinkTest, APeerNeverSendsAnAddress) {
  net::rpc::groups::ViaSingleLink group(4, far, false);
  Addressed member;
  ASSERT_TRUE(member.joinGroup(group));
  // Owner 1, method 0, then the address in the byte order of this process. It points to a live
  // object, so nothing but the refusal keeps it from being taken.
  Bytes call = {0x01, 0x00};
  void* address = &member;
  const auto* p = reinterpret_cast<const std::uint8_t*>(&address);
  call.insert(call.end(), p, p + sizeof address);
  testing_output::LogCapture log("net");
  near->send(call.data(), static_cast<unsigned>(call.size()));
  EXPECT_TRUE(member.taken.empty());
  EXPECT_EQ(log.lines.size(), 1u);

  net::rpc::groups::ViaSingleLink sending(4, near, false);
  Addressed caller;
  ASSERT_TRUE(caller.joinGroup(sending));
  EXPECT_FALSE(caller.rpcTake.call({address}, buffer)) << "nor writes one";
}

TEST_F(ViaSingleLinkTest, ALinkNoLongerOpenSendsNothingAndAGoneGroupHearsNothing) {
  PeerController peer;
  {
    // The group dies while its member lives on, so it has to clear the member's pointer to it and
    // stop listening on far; otherwise the send below would reach a destroyed group.
    net::rpc::groups::ViaSingleLink group(10, far, true);
    ASSERT_TRUE(peer.joinGroup(group));
  }
  EXPECT_EQ(peer.group(), nullptr);
  near->send(kPlaceCall.data(), static_cast<unsigned>(kPlaceCall.size()));
  EXPECT_TRUE(peer.calls.empty());

  net::rpc::groups::ViaSingleLink group(10, near, true);
  rk7net::RpcGameController controller(0);
  ASSERT_TRUE(controller.joinGroup(group));
  // Drops the packet recorded from the send above, so the check below stands for the failed call
  // alone.
  received.packets.clear();
  // Closing the far end is enough for a call from near to fail and return false.
  far->close();
  EXPECT_FALSE(controller.onVehicleWrongWay.call(7, buffer));
  EXPECT_TRUE(received.packets.empty());
}

}  // namespace
}  // namespace racenet
