// The lobby manager over a back end whose connexions are loopback pairs: the
// far end of each stacks what another machine of the race would.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/crc/crc32.h"
#include "game/level/level.h"
#include "net/core/drivers/lightweight_signature.h"
#include "net/core/drivers/local.h"
#include "net/lobby/tests/recording_lobby.h"
#include "net/race/lobby_mng.h"
#include "net/race/tests/race_peer.h"
#include "net/time/synchronizer_client.h"
#include "net/time/synchronizer_server.h"

namespace racenet {
namespace {

using Lines = std::vector<std::string>;
using net::lobby::LobbyMng;

// The back end's member connexions are set by the test.
class ConnectedLobby : public lobbytest::RecordingLobby {
 public:
  using RecordingLobby::RecordingLobby;
  std::uint32_t getConnexionsCount() override { return static_cast<std::uint32_t>(connexions.size()); }
  // An index past the end gives an empty connexion instead of reading outside the vector.
  net::lobby::ConnexionInfo getConnexion(std::uint32_t index) override {
    return index < connexions.size() ? connexions[index] : net::lobby::ConnexionInfo{};
  }
  std::vector<net::lobby::ConnexionInfo> connexions;
};

// The other machine of one connexion: the race's stack and a clock channel
// over its end of the second link.
struct FarEnd {
  // The race peer and the clock share this one end. The channel name has to be the one the
  // manager's clock uses, or the requests and replies of the tests would not meet.
  explicit FarEnd(const net::core::LinkRef& end)
      : peer(end), clock(net::core::drivers::LightweightSignature::create(end, "timeSync", mem::getSystemDefaultPool())) {
    clock->addPacketsProcessor(&clockPackets);
  }
  // clockPackets is declared after clock and so is destroyed before it. Taking it off here keeps
  // the channel from holding a pointer to a dead recorder.
  ~FarEnd() { clock->removePacketsProcessor(&clockPackets); }
  Peer peer;
  net::core::LinkRef clock;
  nettest::Recorder clockPackets;
};

// Writes each hub event as one line of text, so that a test can compare the order and number of
// events in one go.
struct HubEvents final : orn::GameEventHandler {
  void onPSNConnect(bool ok) override { log.push_back(std::string("psnConnect ") + (ok ? "1" : "0")); }
  void onLobbyDeactivated() override { log.push_back("lobbyDeactivated"); }
  Lines log;
};

// Puts a lobby manager over a recording lobby and its far ends. The tests that open a race call
// connect(), then enterRoom(), then passConnexionsToManager(), so that the connexions and the room
// are there when the manager asks for them.
class LobbyMngTest : public ::testing::Test, public RaceNetFixture {
 protected:
  LobbyMngTest() {
    orn::GameEventManager::get()->addHandler(&hub);
    net::core::drivers::Local::create(local, 16, 16384, mem::getSystemDefaultPool());
  }
  ~LobbyMngTest() override {
    // The race closes first, while the links and far ends it works over still exist. The lobby is
    // a member of this fixture, and a manager destroyed with a lobby attached closes it;
    // activate() makes the manager forget it beforehand.
    manager().close();
    if (mng.activeLobby() == &lobby) mng.activate();
  }

  // Connexion i leads to a far end whose peer identifier is "peer-i".
  void connect(std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
      // Each connexion needs two loopback pairs, but only the far end of the second is kept and
      // listened to; farFirst is let go at the end of each pass.
      net::core::LinkRef first, second, farFirst, farSecond;
      local->createPair(first, farFirst);
      local->createPair(second, farSecond);
      names.push_back("peer-" + std::to_string(i));
      // The connexion holds a bare pointer into names. In a vector, growth would move the short
      // strings and leave the earlier pointers dangling.
      lobby.connexions.push_back({first, second, names.back().c_str()});
      far.push_back(std::make_unique<FarEnd>(farSecond));
    }
  }
  void enterRoom(bool owner) {
    // The owner flag decides what passConnexionsToManager() opens later: a server when true, a
    // client when false.
    lobby.setRoom(new lobbytest::TestRoom(owner, 7));
    mng.attachLobby(&lobby);
  }
  Lines hubEvents() {
    // Posted events reach the handler only when drained. The log is then emptied, so each call
    // returns just what came since the last one.
    drainEvents();
    Lines out = hub.log;
    hub.log.clear();
    return out;
  }

  HubEvents hub;
  cstl::RefPtr<net::core::drivers::Local> local;
  lobbytest::RecordingListener listener;
  ConnectedLobby lobby{&listener};
  std::deque<std::string> names;  // the back end's texts stay where they are
  std::vector<std::unique_ptr<FarEnd>> far;
  // Declared last, so it is destroyed first, while the lobby and the listener are still alive.
  LobbyMng mng{nullptr};
};

TEST_F(LobbyMngTest, ConsoleNetworkIsNeverOnlineAndItsConnectPostsFalse) {
  EXPECT_FALSE(mng.psnIsOnline());
  mng.psnStartConnect();
  EXPECT_TRUE(hub.log.empty());  // posted, not called
  EXPECT_EQ(hubEvents(), Lines{"psnConnect 0"});
}

TEST_F(LobbyMngTest, FixedAnswers) {
  EXPECT_EQ(mng.sceNpManagerGetContentRatingFlag_isRestricted(), -1);
  EXPECT_EQ(mng.sceNpManagerGetContentRatingFlag_userAge(), -1);
  EXPECT_EQ(mng.sceNpManagerGetAccountAge(), -1);
  EXPECT_EQ(mng.sceNpManagerGetChatRestrictionFlag(), -1);
  EXPECT_EQ(mng.sceNpManagerGetAccountRegion(), nullptr);
  EXPECT_EQ(mng.activeLobby(), nullptr);
}

TEST_F(LobbyMngTest, TranslatingATextThatIsNoKeyGivesItBackCutTo1023Bytes) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // 2000 bytes come back as 1023, while a text of exactly 1023 bytes is not cut, which checks both
  // sides of the limit.
  for (const Case& c : {Case{"MENU_NOT_A_KEY", "MENU_NOT_A_KEY"}, Case{"", ""},
                        Case{std::string(2000, 'x'), std::string(1023, 'x')},
                        Case{std::string(1023, 'y'), std::string(1023, 'y')}}) {
    SCOPED_TRACE(c.text.size());
    EXPECT_EQ(mng.translateToUtf8(c.text.c_str()), c.expected);
  }
  // Null is accepted and gives an empty text, not a null pointer.
  EXPECT_STREQ(mng.translateToUtf8(nullptr), "");
}

TEST_F(LobbyMngTest, TheRoomOwnerOpensAServerOverEveryConnexionWithAClockLinkEach) {
  connect(3);
  enterRoom(true);
  mng.passConnexionsToManager("host");
  ASSERT_EQ(manager().mode(), rk7net::Manager::kServer);
  EXPECT_EQ(manager().clientCount(), 3u);
  EXPECT_STREQ(manager().getLocalPlayerName(), "host");
  for (std::uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // A player is found by the CRC-32 of the peer identifier, and the machine index follows the
    // order of the connexions.
    EXPECT_EQ(manager().machineOfPlayer(crc::crc32(names[i].c_str())), static_cast<std::int32_t>(i));
    // The clock answers on the unshaped "timeSync" channel of the second link.
    std::uint8_t request[net::time::SynchronizerServer::kRequestSize] = {1, 2, 3, 4, 5, 6, 7, 8};
    // No update runs between the send and the check, so the reply has to come back within the send
    // itself.
    far[i]->clock->send(request, sizeof request);
    ASSERT_EQ(far[i]->clockPackets.packets.size(), 1u);
    EXPECT_EQ(far[i]->clockPackets.packets[0].size(), net::time::SynchronizerServer::kReplySize);
  }
  // States travel on the "gameData" stack: every client hears the frame.
  manager().update(0.016f);
  for (auto& end : far) {
    end->peer.poll();
    EXPECT_FALSE(end->peer.states.packets.empty());
  }
  // The server's own clock is the reference that the clients follow, so it has no synchronizer
  // client.
  EXPECT_EQ(manager().timeSyncClient(), nullptr);
}

TEST_F(LobbyMngTest, AMemberOpensAClientThatFollowsTheServersClockWith42Samples) {
  connect(1);
  enterRoom(false);
  // A null name is allowed and becomes the empty local player name.
  mng.passConnexionsToManager(nullptr);
  ASSERT_EQ(manager().mode(), rk7net::Manager::kClient);
  EXPECT_STREQ(manager().getLocalPlayerName(), "");
  ASSERT_NE(manager().timeSyncClient(), nullptr);
  EXPECT_EQ(manager().timeSyncClient()->estimator().sampleCount(), 42u);
  // Nobody is signed in to a console network here: the room names this machine.
  EXPECT_EQ(manager().getLocalPlayerId(), crc::crc32("me"));
  // Moves past the first sync interval, so that the single update below has a clock request to
  // send as well as a state.
  passFirstTimeSyncInterval();
  manager().update(0.016f);
  far[0]->peer.poll();
  EXPECT_FALSE(far[0]->peer.states.packets.empty());
  ASSERT_FALSE(far[0]->clockPackets.packets.empty());
  EXPECT_EQ(far[0]->clockPackets.packets[0].size(), net::time::SynchronizerServer::kRequestSize);
}

// With no lobby attached there are no connexions to pass on: the manager stays closed, and a tick
// has nothing to tell the hub.
TEST_F(LobbyMngTest, WithoutALobbyNothingOpens) {
  mng.passConnexionsToManager("host");
  EXPECT_EQ(manager().mode(), rk7net::Manager::kClosed);
  mng.OnTimer(0.016f);
  EXPECT_TRUE(hubEvents().empty());
}

TEST_F(LobbyMngTest, DeactivationClosesTheRaceAndIsToldOncePerTickThatFoundIt) {
  connect(1);
  enterRoom(true);
  mng.passConnexionsToManager("host");
  ASSERT_EQ(manager().mode(), rk7net::Manager::kServer);
  // The race closes within the call, but the hub hears of it only from a later OnTimer(). The
  // second call before that tick adds nothing, so the two ticks give one event between them.
  mng.deactivate();
  EXPECT_EQ(manager().mode(), rk7net::Manager::kClosed);
  mng.deactivate();
  EXPECT_TRUE(hubEvents().empty());
  mng.OnTimer(0.016f);
  mng.OnTimer(0.016f);
  EXPECT_EQ(hubEvents(), Lines{"lobbyDeactivated"});
  // Here a tick follows each call, so each deactivation is told separately and two events arrive.
  mng.deactivate();
  mng.OnTimer(0.016f);
  mng.deactivate();
  mng.OnTimer(0.016f);
  EXPECT_EQ(hubEvents(), (Lines{"lobbyDeactivated", "lobbyDeactivated"}));
  // Activation forgets the lobby and a pending deactivation, and deletes nothing.
  mng.deactivate();
  mng.activate();
  mng.OnTimer(0.016f);
  EXPECT_TRUE(hubEvents().empty());
  EXPECT_EQ(mng.activeLobby(), nullptr);
  EXPECT_NE(lobby.room(), nullptr);
}

TEST_F(LobbyMngTest, CompletionsWaitWhileTheLevelIsNotRunning) {
  mng.attachLobby(&lobby);
  // The id returned here names the request, and its completion must carry the same id once it is
  // delivered.
  std::uint16_t id = lobby.leaveRoom();  // refused: posted at once
  mng.OnTimer(0.016f);
  EXPECT_TRUE(listener.log.empty());  // no level
  // The completion is held back in two states, with no level and with a level that is not running.
  // It must survive both ticks and come out on the first one after setRunning(true).
  ASSERT_TRUE(game::Level::create());
  mng.OnTimer(0.016f);
  EXPECT_TRUE(listener.log.empty());
  game::Level::get()->setRunning(true);
  mng.OnTimer(0.016f);
  EXPECT_EQ(listener.log, Lines{"leaveComplete " + std::to_string(id)});
  // The level is reached through a static get(), so it would outlive this test and change what
  // later ones start from.
  game::Level::destroy();
}

// Notes that its master connection was closed, which only the thread's end does.
class ClosingLobby final : public lobbytest::RecordingLobby {
 public:
  ClosingLobby(net::lobby::SimplePagingLobbyListener* listener, std::atomic<bool>& closed)
      : RecordingLobby(listener), closed_(closed) {}
  // The thread calls the virtual closeMasterConnection(), so it has to end while this class and
  // closed_ still exist. A join left to the base destructor would come too late.
  ~ClosingLobby() override { join(); }

 protected:
  void closeMasterConnection() override { closed_ = true; }

 private:
  std::atomic<bool>& closed_;
};

TEST_F(LobbyMngTest, DestroyingTheManagerClosesItsLobbyFirst) {
  // Atomic because the lobby's thread sets it and the test's thread reads it.
  std::atomic<bool> closed{false};
  auto* owned = new ClosingLobby(&listener, closed);
  ASSERT_TRUE(owned->start());
  auto* own = new LobbyMng(nullptr);
  // From here on the manager answers for the lobby; the test does not close or delete it itself.
  own->attachLobby(owned);
  // Without a close the lobby's thread never ends: bounded, a hang fails.
  auto done = std::async(std::launch::async, [own] { delete own; });
  // The destructor of a future from std::async waits for its task, so simply returning after the
  // failure would hang as well. Aborting ends the process after the 10 seconds.
  if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "the manager's destruction hangs on its lobby's thread";
    std::abort();
  }
  EXPECT_TRUE(closed.load());
}

}  // namespace
}  // namespace racenet
