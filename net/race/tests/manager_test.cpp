// The race manager against peers that speak its protocol, over loopback
// pairs through the race's link stack.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/vels/options.h"
#include "core/crc/crc32.h"
#include "core/tests/log_capture.h"
#include "core/timer/clock.h"
#include "game/level/level.h"
#include "net/race/tests/race_peer.h"
#include "net/time/synchronizer_server.h"

namespace racenet {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Calls = std::vector<std::string>;
using rk7net::PlayerId;

// Drives one race manager through opening, updating and closing, and looks at what comes out at
// three places: the state packets and race calls a Peer at the far end of a link has received, the
// events the hub has logged, and the state packets read back by test objects. ManagerTest makes
// the link pairs and keeps the peers in the order they were made, so an index means the same
// client throughout a test. Calls made on either side wait for the next state packet, so a test
// makes its calls, runs frames and only then compares. Objects and players are both found by the
// crc32 of a text, which lets an object named "client-0" stand for the player with that online id.
std::uint32_t idOf(const std::string& text) { return crc::crc32(text.c_str()); }
std::string idText(const std::string& text) { return std::to_string(idOf(text)); }

// A networked object that sends a record of one repeated byte and keeps what it reads.
class TestObject : public rk7net::NetObject {
 public:
  TestObject(const char* name, bool send, std::uint8_t fill) : NetObject(name), send_(send), fill_(fill) {}
  bool wantsToSend() override { return send_; }
  // Writes exactly kCarStateRecordSize bytes, because a reader that doesn't know the id steps over
  // the record by that fixed size. A shorter or longer record would shift every id behind it.
  void writeState(rk7net::ByteStream& out) override {
    Bytes record(rk7net::kCarStateRecordSize, fill_);
    out.write(record.data(), rk7net::kCarStateRecordSize);
  }
  // Takes all that remains in the stream, so the tests also see where the manager ends it: a
  // stream running on into the next record would give more than the 36 bytes they expect.
  void readState(rk7net::ByteStream& in) override {
    Bytes record(in.remaining());
    in.read(record.data(), static_cast<std::uint32_t>(record.size()));
    read.push_back(record);
  }
  std::vector<Bytes> read;

 private:
  bool send_;
  std::uint8_t fill_;
};

// A state-packet record: the id little-endian, then the record.
Bytes record(std::uint32_t id, std::uint8_t fill, std::uint32_t size = rk7net::kCarStateRecordSize) {
  // The low byte goes first: id 0x01020304 becomes 04 03 02 01. A size below kCarStateRecordSize
  // makes a record that is cut short.
  Bytes out = {static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id >> 16),
               static_cast<std::uint8_t>(id >> 24)};
  out.insert(out.end(), size, fill);
  return out;
}

// The left side is taken by value, so it can be extended and returned while the caller's records
// stay as they were.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ManagerTest : public ::testing::Test, public RaceNetFixture {
 protected:
  // The driver has to exist before the first newPeer(), which asks it for a pair.
  void SetUp() override { net::core::drivers::Local::create(local, 16, 16384, mem::getSystemDefaultPool()); }

  // Client i of the server is peers[i], online id "client-i".
  void openServer(std::uint32_t clients) {
    // pairs, ids and peers grow together, so one index names the same client in all three. This
    // holds only if no peer was made before the call.
    std::vector<rk7net::LinkPair> pairs;
    std::vector<PlayerId> ids;
    for (std::uint32_t i = 0; i < clients; ++i) {
      pairs.push_back(newPeer());
      ids.push_back(PlayerId::fromText(("client-" + std::to_string(i)).c_str()));
    }
    ASSERT_TRUE(manager().open(1, clients, "host", pairs, ids, PlayerId::fromText("host-id")));
  }
  // The server is peers[0], online id "server-id"; this machine is "me-id".
  void openClient() {
    rk7net::LinkPair pair = newPeer();
    PlayerId server = PlayerId::fromText("server-id");
    ASSERT_TRUE(manager().open(2, 0, "me", {&pair, 1}, {&server, 1}, PlayerId::fromText("me-id")));
  }
  // Keeps the far end in a Peer and returns the near end under the same stack of drivers. Both
  // ends need that stack to understand each other. The new peer is the last in peers, whether or
  // not the manager then accepts the pair.
  rk7net::LinkPair newPeer() {
    net::core::LinkRef ours, theirs;
    local->createPair(ours, theirs);
    peers.push_back(std::make_unique<Peer>(theirs));
    return raceLinksOver(ours);
  }

  // The manager's frame, then every peer's: what a peer says reaches the manager a frame later.
  void frames(int count = 2) {
    // The order sets how many frames a test needs. A call by the manager arrives within one frame.
    // A call by a peer leaves at the end of frame 1 and is heard in the update of frame 2, and a
    // call the manager makes in answer arrives in frame 3.
    for (int i = 0; i < count; ++i) {
      manager().update(0.016f);
      for (auto& peer : peers) peer->frame();
    }
  }
  // Empties the list as it reads it, so each step of a test compares only the calls that came
  // since the last look.
  Calls takeCalls(std::size_t peer) {
    Calls out = peers[peer]->controller.calls;
    peers[peer]->controller.calls.clear();
    return out;
  }

  cstl::RefPtr<net::core::drivers::Local> local;
  std::vector<std::unique_ptr<Peer>> peers;
};

TEST_F(ManagerTest, OpenTakesAServerOfUpToSixClientsOrAClientOfOneServer) {
  // clientCount is what open is asked for and clients what it should settle on: eight asked for
  // with eight pairs gives six. For a client the count stays 0, as its one pair leads to the
  // server.
  const struct Case {
    const char* what;
    std::int32_t mode;
    std::uint32_t clientCount;
    std::uint32_t pairs;
    bool opens;
    std::uint32_t clients;
  } cases[] = {
      {"a client over one pair", 2, 0, 1, true, 0},
      {"a server of eight pairs opens six", 1, 8, 8, true, 6},
      {"a server of two", 1, 2, 2, true, 2},
      {"mode 3", 3, 1, 1, false, 0},
      {"mode 0", 0, 1, 1, false, 0},
      {"a client without a pair", 2, 0, 0, false, 0},
      {"a server given fewer pairs than clients", 1, 3, 2, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_output::LogCapture log("net");
    std::vector<rk7net::LinkPair> pairs;
    std::vector<PlayerId> ids;
    for (std::uint32_t i = 0; i < c.pairs; ++i) {
      pairs.push_back(newPeer());
      ids.push_back(PlayerId::fromText(("peer-" + std::to_string(i)).c_str()));
    }
    EXPECT_EQ(manager().open(c.mode, c.clientCount, "me", pairs, ids, PlayerId::fromText("me-id")), c.opens);
    // Mode 0 means closed. A refused open shows 0 here only because the case before it was closed
    // at the end of the loop.
    EXPECT_EQ(manager().mode(), c.opens ? c.mode : 0);
    EXPECT_EQ(manager().clientCount(), c.clients);
    EXPECT_EQ(manager().getLocalPlayerId(), c.opens ? idOf("me-id") : 0u);
    EXPECT_STREQ(manager().getLocalPlayerName(), c.opens ? "me" : "");
    for (std::uint32_t i = 0; i < c.clients; ++i) EXPECT_TRUE(manager().connected(i)) << i;
    // The index just past the last client is not connected. For a client machine that is index 0,
    // although its link to the server is open.
    EXPECT_FALSE(manager().connected(c.clients));
    // Without this close a refused open in the next case would find the previous game still
    // running, and the checks for mode 0 would fail.
    manager().close();
    peers.clear();
  }
}

TEST_F(ManagerTest, ASecondOpenClosesTheFirstAndABadOneLeavesItOpen) {
  openServer(1);
  testing_output::LogCapture log("net");
  // The same spare pair goes through two refused opens and then the good one, so the last check
  // also shows that a refusal leaves the links it was given open.
  rk7net::LinkPair spare = newPeer();
  PlayerId id = PlayerId::fromText("x");
  EXPECT_FALSE(manager().open(3, 1, "me", {&spare, 1}, {&id, 1}, id));
  EXPECT_FALSE(manager().open(1, 1, std::string(128, 'n').c_str(), {&spare, 1}, {&id, 1}, id)) << "a name too long";
  EXPECT_EQ(manager().mode(), 1);
  EXPECT_EQ(peers[0]->links.master->getState(), net::core::LINK_OPEN);

  // 127 characters is the longest name accepted; the 128 above are one too many.
  EXPECT_TRUE(manager().open(2, 0, std::string(127, 'n').c_str(), {&spare, 1}, {&id, 1}, id));
  EXPECT_EQ(manager().mode(), 2);
  EXPECT_EQ(manager().clientCount(), 0u);
  // The state is read at the peer's end, so this shows that closing the manager's side reaches the
  // other machine.
  EXPECT_NE(peers[0]->links.master->getState(), net::core::LINK_OPEN) << "the first game's links are closed";
  EXPECT_EQ(peers[1]->links.master->getState(), net::core::LINK_OPEN);
}

TEST_F(ManagerTest, EveryUpdateSendsEachClientOneStatePacketOfTheObjectsThatSend) {
  openServer(2);
  frames(3);
  // With no object made yet, three updates still send three packets of zero bytes each.
  for (auto& peer : peers) EXPECT_EQ(peer->states.packets, (std::vector<Bytes>(3, Bytes{}))) << "empty ones";

  // Constructing an object puts it in the manager's list, and the packet follows that order. The
  // quiet one between the two senders must leave no gap.
  TestObject a("car-a", true, 0xA1), quiet("quiet", false, 0x11), b("car-b", true, 0xB2);
  for (auto& peer : peers) peer->states.packets.clear();
  frames(1);
  // Two records of 4 id bytes and 36 state bytes, 80 bytes in one packet.
  const Bytes want = record(idOf("car-a"), 0xA1) + record(idOf("car-b"), 0xB2);
  for (auto& peer : peers) EXPECT_EQ(peer->states.packets, std::vector<Bytes>{want});
}

TEST_F(ManagerTest, ReceivedRecordsReachTheObjectsOfTheirIds) {
  const Bytes junk(40, 0x77);
  // a and b are what each object should have read. A zero id ends the packet, so the junk behind
  // it is ignored without a warning. An unknown id costs 4 + 36 bytes, which puts the next id at
  // offset 40. A known id with only 10 bytes behind it gives its object nothing and logs one
  // warning, while two stray bytes, too few for an id, end the packet silently.
  const struct Case {
    const char* what;
    Bytes packet;
    std::vector<Bytes> a, b;
    std::size_t warnings;
  } cases[] = {
      {"a record and a zero id", record(idOf("car-a"), 1) + Bytes(4, 0) + junk, {Bytes(36, 1)}, {}, 0},
      {"an unknown id is skipped by the record size",
       record(idOf("nobody"), 2) + record(idOf("car-b"), 3),
       {},
       {Bytes(36, 3)},
       0},
      {"a record cut short", record(idOf("car-a"), 4) + record(idOf("car-b"), 5, 10), {Bytes(36, 4)}, {}, 1},
      {"fewer bytes than an id", record(idOf("car-b"), 6) + Bytes{1, 2}, {}, {Bytes(36, 6)}, 0},
  };
  openClient();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_output::LogCapture log("net");
    // Made anew for each case, so read starts empty and the objects of the last case have left the
    // manager's list before the same names come again.
    TestObject a("car-a", false, 0), b("car-b", false, 0);
    // The peer sends before the manager updates, so a single update is enough here.
    peers[0]->frame(c.packet);
    manager().update(0.016f);
    EXPECT_EQ(a.read, c.a);
    EXPECT_EQ(b.read, c.b);
    EXPECT_EQ(log.lines.size(), c.warnings) << log.text();
  }
}

TEST_F(ManagerTest, TheServerTakesFromAClientOnlyTheRecordOfItsOwnPlayer) {
  openServer(2);
  TestObject own("client-0", false, 0), other("client-1", false, 0);
  // The foreign record comes first on purpose: the server has to step over it and still find the
  // client's own record behind it.
  peers[0]->frame(record(idOf("client-1"), 9) + record(idOf("client-0"), 8));
  peers[1]->frame(record(idOf("client-0"), 7));
  manager().update(0.016f);
  EXPECT_EQ(own.read, std::vector<Bytes>{Bytes(36, 8)});
  EXPECT_TRUE(other.read.empty());
}

TEST_F(ManagerTest, AllMachinesAreSignalledLoadedOnceEachHasLoadedAsOftenAsTheServer) {
  openServer(2);
  struct Step {
    const char* what;
    std::function<void()> act;
    Calls events;
    Calls toClients;
  };
  // Builds the action without running it; the call goes out when the loop below reaches the step.
  auto signal = [this](std::size_t peer, const char* player) {
    return [this, peer, player] {
      peers[peer]->controller.signalClientIsLoaded.call(idOf(player), net::rpc::ManagerBuffer::instance());
    };
  };
  // The steps build on each other, so their order matters. After the first two, the server and
  // client 0 stand at one load and client 1 at none. Client 1 naming client 0 counts for neither,
  // so nothing happens until client 1 speaks for itself and all stand at one. The check after that
  // finds the same counts and must not signal again, and client 0 reaching two alone is not enough
  // either.
  const Step steps[] = {
      {"the server first", [this] { manager().onLevelLoaded(); }, {}, {}},
      {"client 0", signal(0, "client-0"), {}, {}},
      {"client 1 naming client 0", signal(1, "client-0"), {}, {}},
      {"client 1", signal(1, "client-1"), {"allLoaded"}, {"signalAllMachinesAreLoaded"}},
      {"a check with the same counts", [this] { manager().checkAllMachinesLoaded(); }, {}, {}},
      {"client 0 a second time, alone", signal(0, "client-0"), {}, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    testing_output::LogCapture log("net");
    s.act();
    // Three frames let a client's signal reach the server and the server's answer come back.
    frames(3);
    EXPECT_EQ(drainEvents(), s.events);
    EXPECT_EQ(takeCalls(0), s.toClients);
    EXPECT_EQ(takeCalls(1), s.toClients);
  }
}

TEST_F(ManagerTest, LostClientsNoLongerHoldTheLoadingBack) {
  openServer(2);
  // Closes the bare loopback end beneath the peer's stack, as a lost connection would; the manager
  // finds out in its next update.
  peers[1]->end->close();
  frames(1);
  EXPECT_EQ(drainEvents(), (Calls{"disconnect client-1"})) << "and not loaded: the server has loaded nothing yet";
  EXPECT_FALSE(manager().connected(1));
  manager().onLevelLoaded();
  peers[0]->controller.signalClientIsLoaded.call(idOf("client-0"), net::rpc::ManagerBuffer::instance());
  frames(3);
  EXPECT_EQ(drainEvents(), (Calls{"allLoaded"}));
  EXPECT_EQ(takeCalls(0), (Calls{"signalAllMachinesAreLoaded"}));

  peers[0]->end->close();
  frames(1);
  EXPECT_EQ(drainEvents(), (Calls{"disconnect client-0"}));
  manager().onLevelLoaded();
  // No frame is run in between: the event is already queued in the hub's group when onLevelLoaded
  // returns, and drainEvents runs it.
  EXPECT_EQ(drainEvents(), (Calls{"allLoaded"})) << "with every client gone the server signals at once";
}

TEST_F(ManagerTest, AClientReportsItsLoadsAndHearsThatAllAreLoaded) {
  openClient();
  manager().onLevelLoaded();
  frames(2);
  EXPECT_EQ(takeCalls(0), (Calls{"signalClientIsLoaded " + idText("me-id")}));
  peers[0]->controller.signalAllMachinesAreLoaded.call(net::rpc::ManagerBuffer::instance());
  peers[0]->controller.allAreReadyToRestartVirusRun.call(net::rpc::ManagerBuffer::instance());
  frames(2);
  // The order is the reverse of the sending. allReady is logged during the update itself, while
  // allLoaded waits in the deferred group until drainEvents dispatches it.
  EXPECT_EQ(drainEvents(), (Calls{"allReady", "allLoaded"})) << "the one directly, the other through the group";

  peers[0]->end->close();
  frames(1);
  EXPECT_EQ(drainEvents(), (Calls{"disconnect server-id"}));
  manager().onLevelLoaded();
  frames(1);
  // With the server gone, a further load is reported to nobody.
  EXPECT_TRUE(takeCalls(0).empty());
}

TEST_F(ManagerTest, LinksAreNotCheckedWhileTheLevelStandsBy) {
  // The level is made after the registry and destroyed before it. Once the level is gone, the next
  // update notices the link that was closed all along.
  ASSERT_TRUE(vels::createRegistry());
  ASSERT_TRUE(game::Level::create());
  ASSERT_TRUE(game::Level::get()->isStandby());
  openServer(1);
  peers[0]->end->close();
  frames(2);
  EXPECT_TRUE(drainEvents().empty());
  EXPECT_TRUE(manager().connected(0));
  game::Level::destroy();
  vels::destroyRegistry();
  frames(1);
  EXPECT_EQ(drainEvents(), (Calls{"disconnect client-0"}));
}

TEST_F(ManagerTest, RaceCallsGoToTheirClientsOnlyFromTheServer) {
  const std::string p = idText("client-1");
  // client0 and client1 are the calls each peer should receive. Broadcasts go to both; wrong way
  // and right way go only to the client whose player is named, and to nobody for the host's own
  // id. Floats are written by std::to_string with six decimals, so 2.5 reads "2.500000".
  const struct Case {
    const char* what;
    std::function<void(rk7net::Manager&)> send;
    Calls client0, client1;
  } cases[] = {
      {"distance", [](auto& m) { m.broadcastVehicleDistanceChanged(idOf("client-1"), 2.5f); },
       {"onVehicleDistanceChanged " + p + " 2.500000"}, {"onVehicleDistanceChanged " + p + " 2.500000"}},
      {"lap", [](auto& m) { m.broadcastVehicleLapChanged(idOf("client-1"), 2, 3); },
       {"onVehicleLapChanged " + p + " 2 3"}, {"onVehicleLapChanged " + p + " 2 3"}},
      {"finished", [](auto& m) { m.broadcastVehicleFinished(idOf("client-1"), 61.5f); },
       {"onVehicleFinished " + p + " 61.500000"}, {"onVehicleFinished " + p + " 61.500000"}},
      {"wrong way", [](auto& m) { m.sendVehicleWrongWay(idOf("client-1")); }, {}, {"onVehicleWrongWay " + p}},
      {"right way", [](auto& m) { m.sendVehicleRightWay(idOf("client-0")); }, {"onVehicleRightWay " + idText("client-0")},
       {}},
      {"wrong way of nobody's player", [](auto& m) { m.sendVehicleWrongWay(idOf("host-id")); }, {}, {}},
      {"bombs and explosions",
       [](auto& m) {
         m.broadcastVehicleAcquiredBomb(1);
         m.broadcastVehicleReleasedBomb(2);
         m.broadcastVehicleExploded(3);
       },
       {"onVehicleAcquiredBomb 1", "onVehicleReleasedBomb 2", "onVehicleExploded 3"},
       {"onVehicleAcquiredBomb 1", "onVehicleReleasedBomb 2", "onVehicleExploded 3"}},
      {"virus figures", [](auto& m) { m.broadcastPlayerVirusStatsUpdate(4, 1, 0.5f); },
       {"onPlayerVirusStatsUpdate 4 1 0.500000"}, {"onPlayerVirusStatsUpdate 4 1 0.500000"}},
      {"all ready", [](auto& m) { m.broadcastAllAreReadyToRestartVirusRun(); }, {"allAreReadyToRestartVirusRun"},
       {"allAreReadyToRestartVirusRun"}},
      {"a client's requests are not the server's", [](auto& m) {
         m.sendAnimCameraFinished(1);
         m.sendReadyToRestartVirusRun(1);
       }, {}, {}},
  };
  openServer(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.send(manager());
    frames(1);
    EXPECT_EQ(takeCalls(0), c.client0);
    EXPECT_EQ(takeCalls(1), c.client1);
  }

  // Place calls carry a running number that goes up for each client sent to, not for each
  // broadcast. If client 0 gets n for place 2, client 1 gets n + 1, and client 0 gets n + 2 for
  // place 3.
  manager().broadcastVehiclePlaceChanged(5, 2);
  manager().broadcastVehiclePlaceChanged(5, 3);
  frames(1);
  Calls first = takeCalls(0), second = takeCalls(1);
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 2u);
  std::uint32_t sequence = 0;
  // The starting number is not fixed, so it is read from the first call. sscanf returns 1 only if
  // the text in front of the number matched as well.
  ASSERT_EQ(std::sscanf(first[0].c_str(), "onVehiclePlaceChanged 5 2 %u", &sequence), 1);
  EXPECT_EQ(first[1], "onVehiclePlaceChanged 5 3 " + std::to_string(sequence + 2)) << "one count for every call";
  EXPECT_EQ(second[0], "onVehiclePlaceChanged 5 2 " + std::to_string(sequence + 1));

  peers[1]->end->close();
  frames(1);
  // Throws away the disconnect event, which is not what this part checks.
  drainEvents();
  manager().broadcastVehicleExploded(3);
  manager().sendVehicleWrongWay(idOf("client-1"));
  frames(1);
  EXPECT_EQ(takeCalls(0), (Calls{"onVehicleExploded 3"}));
  EXPECT_TRUE(takeCalls(1).empty()) << "nothing to a lost client";
}

TEST_F(ManagerTest, AClientSendsItsRequestsAndNoRaceEvents) {
  openClient();
  manager().sendAnimCameraFinished(7);
  manager().sendReadyToRestartVirusRun(8);
  // The two broadcasts belong to the server, so on a client they send nothing and only the two
  // requests arrive.
  manager().broadcastVehicleExploded(3);
  manager().broadcastAllAreReadyToRestartVirusRun();
  frames(2);
  EXPECT_EQ(takeCalls(0), (Calls{"onAnimCameraFinished 7", "readyToRestartVirusRun 8"}));
}

TEST_F(ManagerTest, PlayersAreFoundByNameWithoutCase) {
  rk7net::Manager& m = manager();
  // An unused record has an empty name and id 0, so an empty name matches one. A name that is not
  // found gives 0xFFFFFFFF instead, which callers have to tell apart from 0.
  EXPECT_EQ(m.findPlayerIdByName(""), 0u) << "the first free record";
  EXPECT_EQ(m.findPlayerIdByName("alice"), 0xFFFFFFFFu);
  EXPECT_TRUE(m.associateNames("Alice", "alice-id"));
  EXPECT_TRUE(m.associateNames("BOB", "bob-id"));
  EXPECT_EQ(m.findPlayerIdByName("ALICE"), idOf("alice-id"));
  EXPECT_STREQ(m.findPlayerIdTextByName("bob").c_str(), "bob-id");
  EXPECT_STREQ(m.findPlayerIdTextByName("carol").c_str(), "");
  EXPECT_TRUE(m.associateNames("alice", "alice-2"));
  EXPECT_EQ(m.findPlayerIdByName("Alice"), idOf("alice-2")) << "overwritten";

  // Only the first 20 of the 30 characters are kept as text, but the hash is taken before the cut,
  // so two long ids with the same beginning still differ by hash.
  const std::string longId = "an-online-id-of-thirty-chars!!";
  EXPECT_TRUE(m.associateNames("carol", longId.c_str()));
  EXPECT_EQ(m.findPlayerIdByName("carol"), idOf(longId)) << "the hash covers the whole text";
  EXPECT_EQ(std::string(m.findPlayerIdTextByName("carol").c_str()), longId.substr(0, 20));

  testing_output::LogCapture log("net");
  EXPECT_FALSE(m.associateNames(std::string(128, 'x').c_str(), "x")) << "a name too long";
  // Alice, BOB and carol hold three of the seven records; p3 to p6 fill the other four.
  for (int i = 3; i < 7; ++i) EXPECT_TRUE(m.associateNames(("p" + std::to_string(i)).c_str(), "id")) << i;
  EXPECT_FALSE(m.associateNames("eighth", "id")) << "all seven taken";
  EXPECT_EQ(m.findPlayerIdByName("eighth"), 0xFFFFFFFFu);
  EXPECT_TRUE(m.associateNames("P6", "id-6")) << "a name present still takes its record";
}

TEST_F(ManagerTest, ANameGrowsUntilItsIdIsFixedAndNeverByACut) {
  TestObject object("car", true, 0);
  object.appendToName("-7");
  // "car-7" is 5 characters long, so 1018 more reach the limit of 1023 exactly.
  object.appendToName(std::string(1023 - 5, 'x').c_str());
  EXPECT_EQ(std::strlen(object.name()), 1023u);
  object.appendToName("y");
  EXPECT_EQ(std::strlen(object.name()), 1023u) << "past 1023 characters nothing is appended";
  TestObject other("car-7", true, 0);
  other.appendToName(std::string(1023, 'z').c_str());
  EXPECT_STREQ(other.name(), "car-7") << "a text that does not fit whole is not cut";
  // Asking for the id fixes it, and from then on the name must stay as it is, since other machines
  // find the object by the hash of that name. "-late" would easily fit, so only the fixed id can
  // be what refuses it.
  EXPECT_EQ(other.getNetId(), idOf("car-7"));
  other.appendToName("-late");
  EXPECT_STREQ(other.name(), "car-7") << "the id is fixed";
  EXPECT_EQ(manager().head(), &object) << "in the list in the order made";
  EXPECT_EQ(object.nextItem(), &other);
}

TEST_F(ManagerTest, CloseEndsTheGameAndForgetsThePlayers) {
  openServer(2);
  ASSERT_TRUE(manager().associateNames("alice", "alice-id"));
  // Raises the count from zero, so the check below shows that close resets it.
  manager().countController();
  manager().close();
  EXPECT_EQ(manager().mode(), 0);
  EXPECT_EQ(manager().clientCount(), 0u);
  EXPECT_EQ(manager().controllerCount(), 0u);
  EXPECT_FALSE(manager().connected(0));
  for (std::uint32_t i = 0; i < rk7net::kMaxPlayers; ++i) EXPECT_STREQ(manager().player(i).name, "") << i;
  for (auto& peer : peers) EXPECT_NE(peer->links.master->getState(), net::core::LINK_OPEN);
  // A second close and an update of a closed manager must change nothing, send no packet and raise
  // no disconnect event.
  manager().close();
  frames(1);
  EXPECT_EQ(manager().mode(), 0);
  EXPECT_TRUE(drainEvents().empty());
  for (auto& peer : peers) EXPECT_TRUE(peer->states.packets.empty());
}

TEST_F(ManagerTest, TheNetworkClockIsTheServersOnceTheClockClientHasIt) {
  std::uint64_t before = timer::getTimeUs();
  // A closed manager answers with this machine's own clock, so the value must lie between the two
  // readings around it.
  std::uint64_t closed = manager().getNetworkTime();
  EXPECT_GE(closed, before);
  EXPECT_LE(closed, timer::getTimeUs());

  openClient();
  net::core::LinkRef ours, theirs;
  local->createPair(ours, theirs);
  net::time::SynchronizerServer server(1);
  ASSERT_TRUE(server.addLink(theirs));
  manager().startTimeSyncClient(ours, 42);
  // Once the clock client is started, 0 means the network time is not known yet.
  EXPECT_EQ(manager().getNetworkTime(), 0u) << "before the first answer";
  passFirstTimeSyncInterval();
  manager().update(0.016f);
  std::uint64_t now = timer::getTimeUs();
  EXPECT_NE(manager().getNetworkTime(), 0u);
  // Both ends read the same process clock, so the synchronized time may differ from it by no more
  // than 1000 microseconds either way.
  EXPECT_LE(manager().getNetworkTime(), timer::getTimeUs() + 1000) << "the same clock here";
  EXPECT_GE(manager().getNetworkTime() + 1000, now);
  manager().close();
  server.removeAllLinks();
}

}  // namespace
}  // namespace racenet
