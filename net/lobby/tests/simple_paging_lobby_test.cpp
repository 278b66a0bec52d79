/*
 * Checks the lobby's contract from both ends: what a request returns and tells the listener, and
 * what reaches the back end. Most cases start the lobby thread, make requests, then flush with a
 * marker message before comparing the recorded lines, because only then does a missing line prove
 * anything. Cases about order or lifetime hold the lobby thread at the gate, queue work behind it
 * and open the gate. Reference counts and a counter of deleted rooms show who still holds what.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/mem/allocation.h"
#include "core/net/rpc/manager.h"
#include "net/core/driver.h"
#include "net/lobby/tests/recording_lobby.h"

namespace {

using lobbytest::RecordingListener;
using lobbytest::RecordingLobby;
using lobbytest::TestRoom;
using Lines = std::vector<std::string>;

// The lobby thread is not started here, so a test can set up the back end first or do without the
// thread. Members are destroyed in reverse order: the lobby, which joins its thread, goes before
// the listener and the call manager it uses.
class LobbyTest : public ::testing::Test {
 protected:
  void start() { ASSERT_TRUE(lobby.start()); }
  // Every request queued so far has reached the back end once this one has.
  void flush() {
    // The number makes each marker new, since waitForCall also accepts old lines. The closing
    // quote in the awaited text keeps 'flush 1' from matching 'flush 10'.
    std::string marker = "flush " + std::to_string(++flushes);
    lobby.sendRoomMessage(marker.c_str());
    ASSERT_TRUE(lobby.waitForCall("broadcast '" + marker + "'"));
  }
  // The back end's calls after "open", without the flush markers.
  Lines requests() {
    Lines out;
    // rfind with position 0 tests for a prefix. Other broadcasts, aborts and the final "close"
    // stay in the result.
    for (const std::string& c : lobby.calls())
      if (c != "open" && c.rfind("broadcast 'flush ", 0) != 0) out.push_back(c);
    return out;
  }
  void enterRoom(bool owner) {
    // Puts the lobby in a room without a request, so no id is used and no completion follows. The
    // back end holds the only reference, and the next setRoom deletes the room.
    auto* room = new TestRoom(owner, 6);
    lobby.setRoom(room);
  }

  net::rpc::Manager rpc{8, 4096};
  RecordingListener listener;
  RecordingLobby lobby{&listener};
  int flushes = 0;
};

TEST_F(LobbyTest, RequestIdsStartAtZeroAndWrapAfter65535) {
  // Refused requests take ids like any other; no thread is needed for them.
  EXPECT_EQ(lobby.leaveRoom(), 0u);
  EXPECT_EQ(lobby.searchRooms(0, 1, 2, ""), 1u);
  // These two return no id and must not use one up, so the invitation below gets 2.
  lobby.sendRoomMessage("no id");
  lobby.setBasicAttributes(true, true, true);
  EXPECT_EQ(lobby.startSendInvitation("a", "b"), 2u);
  std::uint32_t last = 0;
  // The counter equals the id expected in each round, from 3 to 65535. It is 32 bits wide because
  // a 16-bit one would wrap and never end the loop.
  for (std::uint32_t i = 3; i <= 65535; ++i) {
    last = lobby.leaveRoom();
    // Refusals stay queued until dispatched, so they are drained every 256 requests instead of
    // piling up by the thousand.
    if (i % 256 == 0) lobby.dispatchReplies();
  }
  EXPECT_EQ(last, 65535u);
  EXPECT_EQ(lobby.leaveRoom(), 0u);
  EXPECT_EQ(lobby.startAutomaticConnexion(1), 1u);
}

// Each refusal is posted, not called: the listener hears it at the next
// dispatch, and the back end hears nothing.
TEST_F(LobbyTest, EveryRefusalArrivesOnlyAtTheNextDispatch) {
  start();
  struct Case {
    const char* name;
    // The state in which the request is refused: searching, joining, creating and receiving an
    // invitation inside a room, the other three outside one.
    bool inRoom;
    std::function<std::uint16_t(RecordingLobby&)> request;
    const char* refusal;  // with the request id after its first word
  };
  const Case cases[] = {
      {"searchRandomRooms", true, [](RecordingLobby& l) { return l.searchRandomRooms(1, 5, ""); },
       "searchComplete # 1 -1"},
      {"searchRooms", true, [](RecordingLobby& l) { return l.searchRooms(2, 5, 6, ""); }, "searchComplete # 2 -1"},
      {"joinRoom", true, [](RecordingLobby& l) { return l.joinRoom(nullptr); }, "joinComplete # null"},
      {"createAndJoinRoom", true, [](RecordingLobby& l) { return l.createAndJoinRoom(4, true, false, true, "x"); },
       "joinComplete # null"},
      {"startRecvInvitation", true, [](RecordingLobby& l) { return l.startRecvInvitation(); }, "joinComplete # null"},
      {"leaveRoom", false, [](RecordingLobby& l) { return l.leaveRoom(); }, "leaveComplete #"},
      {"startSendInvitation", false, [](RecordingLobby& l) { return l.startSendInvitation("who", "why"); },
       "sendInvitationFinished # null"},
      {"startAutomaticConnexion", false, [](RecordingLobby& l) { return l.startAutomaticConnexion(3); },
       "connexionComplete # 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.inRoom)
      enterRoom(false);
    else
      lobby.setRoom(nullptr);
    listener.log.clear();
    std::uint16_t id = c.request(lobby);
    // Still empty although the request has returned, which shows that the refusal was not
    // delivered from within it.
    EXPECT_TRUE(listener.log.empty());
    lobby.dispatchReplies();
    std::string expected = c.refusal;
    // Puts the real id in place of the mark. The first case takes id 0, so its text becomes
    // "searchComplete 0 1 -1".
    expected.replace(expected.find('#'), 1, std::to_string(id));
    EXPECT_EQ(listener.log, Lines{expected});
  }
  // Had a refused request been queued for the back end after all, it would have run before this
  // marker.
  flush();
  EXPECT_TRUE(requests().empty()) << requests().front();
}

TEST_F(LobbyTest, RequestsReachTheBackEndOnItsThreadWithTheirArguments) {
  start();
  std::uint16_t search = lobby.searchRooms(3, 10, 20, "f");
  std::uint16_t create = lobby.createAndJoinRoom(7, true, false, true, nullptr);
  std::uint16_t recv = lobby.startRecvInvitation();
  // The three requests above are made outside a room. The invitation below needs a room, and the
  // attributes one that the local user owns.
  enterRoom(true);
  std::uint16_t send = lobby.startSendInvitation("friend", nullptr);
  lobby.setBasicAttributes(false, true, false);
  lobby.sendRoomMessage(nullptr);
  flush();
  auto s = [](std::uint16_t id) { return std::to_string(id); };
  EXPECT_EQ(requests(), (Lines{"search " + s(search) + " 3 10 20 'f'",
                               "create " + s(create) + " 7 101 '(null)'",
                               "recvInvitation " + s(recv),
                               "sendInvitation " + s(send) + " 'friend' '(null)'",
                               "attributes 010",
                               "broadcast '(null)'"}));
  EXPECT_TRUE(lobby.waitForUpdate());
}

TEST_F(LobbyTest, AttributesOutsideAnOwnedRoomDoNothing) {
  start();
  // First with no room, then in a room owned by someone else. Neither is answered with a refusal,
  // so the log stays empty even after a dispatch.
  lobby.setBasicAttributes(true, true, true);
  enterRoom(false);
  lobby.setBasicAttributes(true, true, true);
  flush();
  lobby.dispatchReplies();
  EXPECT_TRUE(requests().empty());
  EXPECT_TRUE(listener.log.empty());
}

TEST_F(LobbyTest, ASearchFillsItsSlotAndASearchInARoomEmptiesIt) {
  start();
  std::uint16_t id = lobby.searchRandomRooms(1, 8, "");
  ASSERT_TRUE(lobbytest::pumpUntil(lobby, listener, 1));
  EXPECT_EQ(listener.log, Lines{"searchComplete " + std::to_string(id) + " 1 2"});
  // The request asked for 8, but the back end adds two rooms per search, so index 1 is the last
  // one filled.
  EXPECT_EQ(lobby.getFoundRoomsCount(1), 2u);
  EXPECT_NE(lobby.getFoundRoom(1, 1), nullptr);

  enterRoom(false);
  listener.log.clear();
  id = lobby.searchRandomRooms(1, 8, "");
  // Checked before the dispatch: the slot is emptied during the request itself, on the caller's
  // thread.
  EXPECT_EQ(lobby.getFoundRoomsCount(1), 0u);  // emptied before the refusal
  EXPECT_EQ(lobby.getFoundRoom(1, 0), nullptr);
  lobby.dispatchReplies();
  EXPECT_EQ(listener.log, Lines{"searchComplete " + std::to_string(id) + " 1 -1"});
}

TEST_F(LobbyTest, SlotsAndIndexesOutsideTheDataAnswerNothing) {
  std::atomic<int> deleted{0};
  ASSERT_TRUE(lobby.found(0, new TestRoom(false, 2, &deleted)));
  auto* stray = new TestRoom(false, 2, &deleted);
  // The test's own reference gives the count a value to check after the refusal, and lets the
  // release below delete the room.
  stray->addRef();
  EXPECT_FALSE(lobby.found(4, stray));  // refused: the slot takes no reference
  EXPECT_EQ(stray->refCount(), 1);
  stray->release();
  struct Case {
    std::uint8_t slot;
    std::uint32_t index;
    bool found;
  };
  // Walks the edges: the one room, the first index past the count, the last place in a slot (127),
  // the first past it (128) and the largest index. Slot 3 exists but is empty; slots 4 and 255 do
  // not exist.
  for (const Case& c : {Case{0, 0, true}, Case{0, 1, false}, Case{0, 127, false}, Case{0, 128, false},
                        Case{0, 0xFFFFFFFFu, false}, Case{3, 0, false}, Case{4, 0, false}, Case{255, 0, false}}) {
    SCOPED_TRACE(std::to_string(c.slot) + " " + std::to_string(c.index));
    EXPECT_EQ(lobby.getFoundRoom(c.slot, c.index) != nullptr, c.found);
  }
  EXPECT_EQ(lobby.getFoundRoomsCount(0), 1u);
  EXPECT_EQ(lobby.getFoundRoomsCount(4), 0u);
  EXPECT_EQ(lobby.getFoundRoomsCount(200), 0u);
  // A slot that does not exist is ignored, and the room in slot 0 stays until the next line.
  lobby.cleanFoundRooms(9);
  lobby.cleanFoundRooms(0);
  EXPECT_EQ(lobby.getFoundRoomsCount(0), 0u);
  // One room was deleted by cleaning its slot, the other by the test's release.
  EXPECT_EQ(deleted.load(), 2);
}

TEST_F(LobbyTest, AFullSlotRefusesMoreRooms) {
  for (std::uint32_t i = 0; i < RecordingLobby::kRoomsPerSlot; ++i) ASSERT_TRUE(lobby.found(2, new TestRoom(false, 2)));
  TestRoom extra(false, 2);
  // This room is on the stack, so its count must not fall to zero through a release; the reference
  // taken here is kept to the end.
  extra.addRef();
  EXPECT_FALSE(lobby.found(2, &extra));
  EXPECT_EQ(extra.refCount(), 1);
  EXPECT_EQ(lobby.getFoundRoomsCount(2), RecordingLobby::kRoomsPerSlot);
}

TEST_F(LobbyTest, AutomaticConnexionListensForTheOwnerAndConnectsForAMember) {
  start();
  struct Case {
    bool owner;
    const char* request;
  };
  for (const Case& c : {Case{true, "listen"}, Case{false, "toOwner"}}) {
    SCOPED_TRACE(c.request);
    enterRoom(c.owner);
    lobby.abortAutomaticConnexion();
    EXPECT_TRUE(lobby.abortRequested());
    std::uint16_t id = lobby.startAutomaticConnexion(9);
    // The new request takes back the abort before it returns, so an earlier abort cannot stop it.
    EXPECT_FALSE(lobby.abortRequested());
    flush();
    Lines got = requests();
    ASSERT_FALSE(got.empty());
    // Only the last line is compared, as the list keeps growing. After the second round it reads
    // "abort on 1", "listen 0 9", "abort on 1", "toOwner 1 9".
    EXPECT_EQ(got.back(), std::string(c.request) + " " + std::to_string(id) + " 9");
  }
}

TEST_F(LobbyTest, AbortReachesTheBackEndAtOnceOnTheCallersThread) {
  start();
  lobby.sendRoomMessage("hold");  // the lobby thread is busy: only a direct call can arrive
  ASSERT_TRUE(lobby.gate.waitUntilHeld());
  lobby.abortAutomaticConnexion();
  Lines calls = lobby.calls();
  EXPECT_EQ(calls.back(), "abort on 1");
  // Lets the thread go on, so that the join in the lobby's destructor does not sit out the gate's
  // five seconds.
  lobby.gate.open();
}

TEST_F(LobbyTest, RequestsAfterCloseNeverRunAndTheLastLeaveDoes) {
  enterRoom(true);
  start();
  lobby.sendRoomMessage("hold");
  ASSERT_TRUE(lobby.gate.waitUntilHeld());
  // Outside a room the searches and the join below are queued instead of refused.
  lobby.setRoom(nullptr);
  std::uint16_t before = lobby.searchRooms(0, 1, 1, "");
  // Goes into the same queue as the requests, so the search above still runs and those below come
  // too late.
  lobby.requestClose();
  lobby.searchRooms(0, 2, 2, "");
  lobby.sendRoomMessage("after");
  std::atomic<int> deleted{0};
  auto* joined = new TestRoom(false, 3, &deleted);
  lobby.joinRoom(joined);
  enterRoom(true);  // in a room again as the thread ends: it leaves
  lobby.gate.open();
  // Once the thread has ended, the recorded list is complete and needs no flush.
  lobby.join();
  Lines calls = requests();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0], "broadcast 'hold'");
  EXPECT_EQ(calls[1], "search " + std::to_string(before) + " 0 1 1 ''");
  // Only the word is compared, because the lobby itself chose the id of this leave.
  EXPECT_EQ(calls[2].substr(0, 6), "leave ");
  EXPECT_EQ(calls[3], "close");
  // The join never ran, and gave its room back.
  EXPECT_EQ(deleted.load(), 1);
}

TEST_F(LobbyTest, ARoomCleanedWhileItsJoinIsQueuedLivesUntilTheJoinRan) {
  std::atomic<int> deleted{0};
  ASSERT_TRUE(lobby.found(0, new TestRoom(false, 5, &deleted)));
  start();
  lobby.sendRoomMessage("hold");
  ASSERT_TRUE(lobby.gate.waitUntilHeld());
  // The queued join takes its own reference, bringing the count from 1 to 2. Cleaning the slots
  // brings it back to 1, so nothing is deleted yet.
  std::uint16_t id = lobby.joinRoom(lobby.getFoundRoom(0, 0));
  lobby.cleanFoundRoomsAll();
  EXPECT_EQ(deleted.load(), 0);
  lobby.gate.open();
  ASSERT_TRUE(lobbytest::pumpUntil(lobby, listener, 1));
  EXPECT_EQ(listener.log, Lines{"joinComplete " + std::to_string(id) + " room"});
  // The completion is posted from inside the join, so it can arrive while the request still holds
  // its reference. Once the marker has run, the join is over and only the back end's reference is
  // left.
  flush();
  EXPECT_EQ(requests().back(), "join " + std::to_string(id) + " max 5");
  lobby.setRoom(nullptr);  // the back end lets go of its current room: the last reference
  EXPECT_EQ(deleted.load(), 1);
}

// Writes its name into a shared list when polled.
class PollingDriver final : public net::core::Driver {
 public:
  // The list is kept by reference and must outlive the driver. The pool passed to the base is the
  // one the test allocates the drivers from.
  PollingDriver(std::string name, Lines& polls)
      : Driver(0, mem::getSystemDefaultPool()), name_(std::move(name)), polls_(polls) {}
  void poll() override { polls_.push_back(name_); }
  void send(net::core::LinkList*, const net::core::Fragment*) override {}

 private:
  std::string name_;
  Lines& polls_;
};

TEST(LobbyDriversTest, PollingTakesTheFirstThenTheThirdThenTheSecondAndHoldsThemAll) {
  net::rpc::Manager rpc{8, 4096};
  Lines polls;
  auto* first = new (MEM_NEW_IN(mem::getSystemDefaultPool())) PollingDriver("first", polls);
  auto* second = new (MEM_NEW_IN(mem::getSystemDefaultPool())) PollingDriver("second", polls);
  auto* third = new (MEM_NEW_IN(mem::getSystemDefaultPool())) PollingDriver("third", polls);
  // A reference of the test's own keeps this driver alive past the lobby, so its count can be read
  // afterwards. The other two must not be touched after the block.
  cstl::RefPtr<net::core::Driver> mine(second);
  {
    RecordingListener listener;
    RecordingLobby lobby(&listener, 1, first, second, third);
    EXPECT_EQ(second->refCount(), 2);
    lobby.pollDrivers();
    // A lobby built with null drivers polls nothing, so it adds no line to the list.
    RecordingLobby without(&listener, 1);
    without.pollDrivers();
  }
  EXPECT_EQ(polls, (Lines{"first", "third", "second"}));
  EXPECT_EQ(second->refCount(), 1);  // the lobby let go of what it held
}

TEST_F(LobbyTest, AFailedMasterConnectionIsReportedOnceAndRequestsStillRun) {
  // Set before the start, because the lobby thread reads it when it opens the connection.
  lobby.masterOpens = false;
  start();
  lobby.notifyMasterConnectionBroken();
  std::uint16_t id = lobby.searchRandomRooms(0, 1, "");
  ASSERT_TRUE(lobbytest::pumpUntil(lobby, listener, 2));
  // A repeated notification after the first was delivered adds nothing, so the log still holds one
  // "masterBroken" beside the search's completion.
  lobby.notifyMasterConnectionBroken();
  lobby.dispatchReplies();
  EXPECT_EQ(listener.log, (Lines{"masterBroken", "searchComplete " + std::to_string(id) + " 0 2"}));
}

}  // namespace
