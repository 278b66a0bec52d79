// net.lobby over the lobby's recording back end, run by its own thread, and
// the lobby manager holding it as the active lobby.
#include <atomic>
#include <string>

#include "bindings/gen/lobby.h"
#include "bindings/root.h"
#include "core/net/rpc/manager.h"
#include "net/lobby/tests/recording_lobby.h"
#include "net/race/lobby_mng.h"
#include "script/tests/script_fixture.h"

namespace {

using lobbytest::RecordingLobby;
using lobbytest::TestRoom;
using net::lobby::LobbyMng;

// Drives the lobby from Lua and checks what reaches its recording back end. A script call queues a
// request and returns its number, the back end's thread carries it out and logs a line, and the
// test waits for that line with waitForCall; flush() marks the point up to which the queue has
// run. Replies take the other way, to the listener, when the test pumps them. The lobby belongs to
// the fixture and is only lent to the manager, which has to exist before the lobby is attached and
// before scripts ask for it.
class LobbyBindingTest : public scripttest::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ASSERT_TRUE(LobbyMng::create(nullptr));
    LobbyMng::get()->attachLobby(&lobby);
    start();
    orn::luawrap::registerAll(L());
    // The lobby must be attached by now: with none active, activeLobby() answers nil and every
    // later call on the global would fail.
    ASSERT_TRUE(run("mng = net.lobby.LobbyMng.instance() lobby = mng:activeLobby()"));
  }
  void TearDown() override {
    // The script side comes down first, while the manager and the lobby that its globals refer to
    // still exist.
    ScriptTest::TearDown();
    // The manager would delete its active lobby: this one is the test's.
    LobbyMng::get()->activate();
    LobbyMng::destroy();
  }

  // Every request queued so far has reached the back end once this one has.
  bool flush() {
    // The counter makes each marker new, as in "flush 1" and "flush 2", so the logged line of an
    // earlier flush can't end a later wait too soon.
    std::string marker = "flush " + std::to_string(++flushes);
    lobby.sendRoomMessage(marker.c_str());
    return lobby.waitForCall("broadcast '" + marker + "'");
  }

  net::rpc::Manager rpc{8, 4096};
  lobbytest::RecordingListener listener;
  // Takes the listener's address, so it is declared after it: members are destroyed in reverse
  // order and the listener outlives the lobby.
  RecordingLobby lobby{&listener};
  int flushes = 0;
};

// The slot keeps its low eight bits: 257 becomes 1 and 258 becomes 2. The other numbers lose their
// fraction, 2.7 to 2 and 3.9 to 3, and -1.5 becomes -1, which reads as 4294967295 in 32 unsigned
// bits.
TEST_F(LobbyBindingTest, SearchesCutTheSlotToEightBitsAndTruncateTheirNumbers) {
  ASSERT_TRUE(lobby.start());
  ASSERT_TRUE(run("a = lobby:searchRandomRooms(257, 2.7) b = lobby:searchRooms(258, 3.9, -1.5)"));
  ASSERT_TRUE(flush());
  EXPECT_TRUE(lobby.waitForCall("searchRandom " + eval("a") + " 1 2 ''"));
  EXPECT_TRUE(lobby.waitForCall("search " + eval("b") + " 2 3 4294967295 ''")) << "an empty filter text";
}

// The back end's thread is not started here, since a request gets its number when it is made. The
// 65535 calls of the loop use up 0 to 65534, so the next one gets 65535 and the one after it
// starts again at 0.
TEST_F(LobbyBindingTest, RequestNumbersWrapAt65536AndArriveNonNegative) {
  for (std::uint32_t i = 0; i < 65535; ++i) {
    lobby.leaveRoom();
    if (i % 256 == 0) lobby.dispatchReplies();
  }
  lobby.dispatchReplies();
  EXPECT_EQ(eval("lobby:leaveRoom()"), "65535");
  EXPECT_EQ(eval("lobby:startRecvInvitation()"), "0");
  EXPECT_EQ(eval("lobby:startSendInvitation('a', 'b') >= 0"), "true");
}

TEST_F(LobbyBindingTest, RequestsReachTheBackEndInArgumentOrder) {
  ASSERT_TRUE(lobby.start());
  // The player count 5.5 is cut to 5, and the three flags are logged as digits: true, false and 1
  // give 101, as any number counts as true.
  ASSERT_TRUE(run("created = lobby:createAndJoinRoom(5.5, true, false, 1, 'attr') lobby:sendRoomMessage('hi')"));
  ASSERT_TRUE(flush());
  EXPECT_TRUE(lobby.waitForCall("create " + eval("created") + " 5 101 'attr'"));
  EXPECT_TRUE(lobby.waitForCall("broadcast 'hi'"));

  // Inside an owned room: attributes, connexions and invitations.
  lobby.setRoom(new TestRoom(true, 6));
  ASSERT_TRUE(run("lobby:setBasicAttributes(false, true, nil) listen = lobby:startAutomaticConnexion(3)"
                  " invite = lobby:startSendInvitation('friend', 'come')"));
  ASSERT_TRUE(flush());
  // The flags false, true and nil: a nil counts as false.
  EXPECT_TRUE(lobby.waitForCall("attributes 010"));
  EXPECT_TRUE(lobby.waitForCall("listen " + eval("listen") + " 3"));
  EXPECT_TRUE(lobby.waitForCall("sendInvitation " + eval("invite") + " 'friend' 'come'"));
  // No flush is needed before the check below: the abort does not go through the queue but runs
  // within this call.
  ASSERT_TRUE(run("lobby:abortAutomaticConnexion()"));
  EXPECT_TRUE(lobby.waitForCall("abort on 1")) << "on the caller's thread";
  EXPECT_EQ(eval("lobby:room():extMaxPlayers()"), "6");
  EXPECT_EQ(eval("lobby:getPendingInvitationsNum()"), "3");
  EXPECT_EQ(eval("lobby:masterConnectionIsValid()"), "true");
  EXPECT_EQ(eval("lobby:getConnexionId(0)"), "nil");
}

// The two lock calls only have to run without an error; the eight questions make up the rest. An
// empty attribute comes back as an empty string, not as nil.
TEST_F(LobbyBindingTest, ARoomAnswersItsTenOperations) {
  ASSERT_TRUE(lobby.start());
  lobby.setRoom(new TestRoom(true, 6));
  ASSERT_TRUE(run("room = lobby:room() room:lock() room:unlock()"));
  struct Case {
    const char* expression;
    const char* value;
  };
  const Case cases[] = {
      {"room:extMaxPlayers()", "6"},       {"room:extNumPlayers()", "1"},
      {"room:extIsOpened()", "true"},      {"room:extIsLocalUserOwner()", "true"},
      {"room:extCustomAttribute()", ""},   {"room:extOwnerName()", "owner"},
      {"room:intMemberName(1.9)", "member"}, {"room:intLocalUserName()", "me"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expression), c.value) << c.expression;
}

TEST_F(LobbyBindingTest, ARoomHandleKeepsItsRoomAfterTheLobbyDroppedIt) {
  std::atomic<int> deleted{0};
  // The room adds one to the counter when it is deleted, which lets the test see exactly when the
  // last reference goes.
  ASSERT_TRUE(lobby.found(1, new TestRoom(false, 5, &deleted)));
  ASSERT_TRUE(run("kept = lobby:getFoundRoom(1, 0)"));
  EXPECT_EQ(eval("lobby:getFoundRoomsCount(1)"), "1");
  EXPECT_EQ(eval("lobby:getFoundRoom(1, 1)"), "nil") << "at the count";
  EXPECT_EQ(eval("lobby:getFoundRoom(1, -1)"), "nil");
  EXPECT_EQ(eval("lobby:getFoundRoom(9, 0)"), "nil") << "past the slots";

  // The slot is cut to eight bits here too, so 257 cleans slot 1.
  ASSERT_TRUE(run("lobby:cleanFoundRooms(257)"));
  EXPECT_EQ(eval("lobby:getFoundRoomsCount(1)"), "0");
  EXPECT_EQ(deleted.load(), 0) << "the handle holds it";
  EXPECT_EQ(eval("kept:extMaxPlayers()"), "5");
  // Clearing the variable is not enough: the handle gives up its reference only when the collector
  // finalizes it.
  ASSERT_TRUE(run("kept = nil collectgarbage('collect')"));
  EXPECT_EQ(deleted.load(), 1);

  // Two handles of one room hold two references; cleaning every slot leaves them.
  ASSERT_TRUE(lobby.found(2, new TestRoom(false, 3, &deleted)));
  ASSERT_TRUE(run("one = lobby:getFoundRoom(2, 0) two = lobby:getFoundRoom(2, 0) lobby:cleanFoundRoomsAll()"
                  " one = nil collectgarbage('collect')"));
  // Still the count from the first room: the second one lost its slot and one handle, but the
  // other handle holds it.
  EXPECT_EQ(deleted.load(), 1);
  EXPECT_EQ(eval("two:extMaxPlayers()"), "3");
  ASSERT_TRUE(run("two = nil collectgarbage('collect')"));
  EXPECT_EQ(deleted.load(), 2);
}

// Follows one room from a search slot through the join request into the lobby's own room. Its slot
// is cleaned right after the request is made, so the request itself must keep the room alive until
// the back end has joined it.
TEST_F(LobbyBindingTest, AJoinedRoomHandleIsTheLobbysOwn) {
  ASSERT_TRUE(lobby.start());
  std::atomic<int> deleted{0};
  ASSERT_TRUE(lobby.found(0, new TestRoom(false, 4, &deleted)));
  ASSERT_TRUE(run("joined = lobby:joinRoom(lobby:getFoundRoom(0, 0)) lobby:cleanFoundRooms(0)"));
  ASSERT_TRUE(lobbytest::pumpUntil(lobby, listener, 1));
  // The request has let go of the room once the next one ran.
  ASSERT_TRUE(flush());
  EXPECT_EQ(listener.log.front(), "joinComplete " + eval("joined") + " room");
  EXPECT_TRUE(lobby.waitForCall("join " + eval("joined") + " max 4"));
  EXPECT_EQ(eval("lobby:room():extMaxPlayers()"), "4");
  lobby.setRoom(nullptr);
  // The script's handles from getFoundRoom and room() are garbage by now but still count as
  // references until they are collected. With the lobby's own reference dropped above, the room is
  // then deleted, and just once.
  ASSERT_TRUE(run("collectgarbage('collect')"));
  EXPECT_EQ(deleted.load(), 1);
  EXPECT_EQ(eval("lobby:room()"), "nil");
}

// The translation reads its last argument, so it works with a dot, with a colon and with a stray
// value in front. A key without a translation comes back unchanged.
TEST_F(LobbyBindingTest, TheManagersFixedAnswers) {
  struct Case {
    const char* expression;
    const char* value;
  };
  const Case cases[] = {
      {"mng:psnIsOnline()", "false"},
      {"mng:sceNpManagerGetContentRatingFlag_isRestricted()", "-1"},
      {"mng:sceNpManagerGetContentRatingFlag_userAge()", "-1"},
      {"mng:sceNpManagerGetAccountAge()", "-1"},
      {"mng:sceNpManagerGetChatRestrictionFlag()", "-1"},
      {"mng:sceNpManagerGetAccountRegion()", "nil"},
      // Static: whatever lies at index 1 is not read.
      {"net.lobby.LobbyMng.translateToUtf8('MENU_NOT_A_KEY')", "MENU_NOT_A_KEY"},
      {"mng:translateToUtf8('plain')", "plain"},
      {"net.lobby.LobbyMng.translateToUtf8(42, 'last')", "last"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expression), c.value) << c.expression;
  // These calls have no answer to check; they must only raise no error, even when the bitrate is
  // not a number.
  ASSERT_TRUE(run("mng:enableVoiceChat(true) mng:setVoiceChatVolume(0.5) mng:setVoiceChatBitrate(64000)"
                  " mng:setVoiceChatBitrate(mng)"));
}

TEST_F(LobbyBindingTest, ActivateForgetsTheLobbyAndDeactivateIsPosted) {
  ASSERT_TRUE(run("mng:deactivate()"));
  EXPECT_TRUE(LobbyMng::get()->deactivationPending());
  ASSERT_TRUE(run("mng:activate()"));
  EXPECT_FALSE(LobbyMng::get()->deactivationPending());
  EXPECT_EQ(eval("mng:activeLobby()"), "nil");
  // Puts back what activate() dropped, so the fixture is again as SetUp left it.
  LobbyMng::get()->attachLobby(&lobby);
}

TEST_F(LobbyBindingTest, WithoutTheManagerInstanceAndTranslationAreNil) {
  LobbyMng::get()->activate();
  LobbyMng::destroy();
  EXPECT_EQ(eval("net.lobby.LobbyMng.instance()"), "nil");
  EXPECT_EQ(eval("net.lobby.LobbyMng.translateToUtf8('x')"), "nil");
  // TearDown calls activate() on the manager without testing for null, so there must be one again.
  ASSERT_TRUE(LobbyMng::create(nullptr));
}

}  // namespace
