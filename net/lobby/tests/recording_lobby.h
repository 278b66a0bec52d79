/*
 * Gives tests a back end and a listener that turn what happens on two threads into text lines to
 * compare. Requests run on the lobby thread and append a line each to a list under a mutex; some
 * also post a completion, which lands in the listener's own log when the test thread dispatches
 * replies. Tests poll either side with a deadline, and the gate stops the lobby thread at a known
 * point while more work is queued behind it. Rooms are counted: whoever stores one takes a
 * reference and releases it later.
 */
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/net/rpc/buffer.h"
#include "net/lobby/simple_paging_lobby.h"

// A lobby back end that writes down every operation it is asked for, and the
// listener that writes down every completion.
namespace lobbytest {

using Clock = std::chrono::steady_clock;
// Bounds the waits below, so a call that never comes fails its test after five seconds instead of
// hanging it.
inline constexpr std::chrono::seconds kPatience{5};

// A room with fixed answers. A new one starts with no references: the first holder's addRef brings
// the count to 1, and the matching release deletes the room.
class TestRoom final : public net::lobby::Room {
 public:
  // The optional counter goes up once when the room is destroyed. It is not owned and must outlive
  // the room, so a test with a local counter has to get its rooms released before it returns.
  TestRoom(bool owner, std::uint32_t maxPlayers, std::atomic<int>* deleted = nullptr)
      : owner_(owner), maxPlayers_(maxPlayers), deleted_(deleted) {}
  ~TestRoom() override {
    if (deleted_) deleted_->fetch_add(1);
  }

  std::uint32_t extMaxPlayers() override { return maxPlayers_; }
  std::uint32_t extNumPlayers() override { return 1; }
  bool extIsOpened() override { return true; }
  bool extIsLocalUserOwner() override { return owner_; }
  const char* extCustomAttribute() override { return ""; }
  const char* extOwnerName() override { return "owner"; }
  const char* intMemberName(std::uint32_t) override { return "member"; }
  const char* intLocalUserName() override { return "me"; }
  void lock() override {}
  void unlock() override {}

 private:
  bool owner_;
  std::uint32_t maxPlayers_;
  std::atomic<int>* deleted_;
};

// A gate the lobby thread can be held at: the back end waits in the
// broadcast of the text "hold" until the test opens it.
class Gate {
 public:
  void wait() {
    std::unique_lock<std::mutex> hold(mutex_);
    // Raised under the mutex before the notify, so a test already in waitUntilHeld wakes and one
    // that comes later finds the flag set.
    waiting_ = true;
    changed_.notify_all();
    // Sleeping gives up the mutex, which lets open() in. The result is dropped: after five seconds
    // the lobby thread goes on as if the gate had been opened.
    changed_.wait_for(hold, kPatience, [&] { return open_; });
  }
  bool waitUntilHeld() {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, kPatience, [&] { return waiting_; });
  }
  // The flag is not lowered again, so a gate holds once: after this a further "hold" passes
  // straight through.
  void open() {
    std::lock_guard<std::mutex> hold(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool waiting_ = false;
  bool open_ = false;
};

class RecordingLobby : public net::lobby::SimplePagingLobby {
 public:
  // With the default of four slots the valid slot numbers are 0 to 3.
  explicit RecordingLobby(net::lobby::SimplePagingLobbyListener* listener, std::uint8_t slots = 4,
                          net::core::Driver* first = nullptr, net::core::Driver* second = nullptr,
                          net::core::Driver* third = nullptr)
      : SimplePagingLobby(thread::ThreadSettings{thread::Priority(0), thread::StackSize::systemDefault()}, listener,
                          slots, first, second, third) {}
  ~RecordingLobby() override {
    // Our operations use our members: the thread ends before they go.
    if (getState() == thread::kThreadStarted) {
      // The close has to be queued before the join, which waits for the thread to end. A lobby
      // that was never started skips both.
      requestClose();
      join();
    }
    // Comes after the join because do_joinRoom sets the current room on the lobby thread; from
    // here on nothing can replace it.
    setRoom(nullptr);
  }

  // What was asked of the back end, in order.
  std::vector<std::string> calls() {
    // Returns a copy, so the caller can walk the list while the lobby thread appends to the
    // original.
    std::lock_guard<std::mutex> hold(mutex_);
    return calls_;
  }
  // Waits until some call starts with the text.
  bool waitForCall(const std::string& prefix) {
    // Every round searches from the start of the list, so a line recorded before the wait began
    // counts too. To wait for a new call, the text must differ from earlier ones.
    for (auto end = Clock::now() + kPatience; Clock::now() < end;) {
      for (const std::string& c : calls())
        if (c.compare(0, prefix.size(), prefix) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // The lobby thread updates after each batch it runs, so it may lag the batch's last call.
  bool waitForUpdate() {
    for (auto end = Clock::now() + kPatience; Clock::now() < end;) {
      if (updates.load() > 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // The current room; the back end holds a reference while it is current.
  void setRoom(net::lobby::Room* room) {
    // The new reference is taken before the old one is dropped. Setting the current room again
    // then goes from 1 to 2 and back to 1, where the other order would delete it on the way.
    if (room) room->addRef();
    // The exchange hands each old pointer to one caller, so it is released once even when the test
    // and the lobby thread both set a room.
    net::lobby::Room* old = current_.exchange(room);
    if (old) old->release();
  }
  bool found(std::uint8_t slot, net::lobby::Room* room) { return addFoundRoom(slot, room); }

  // A plain bool read on the lobby thread, so it is set before start().
  bool masterOpens = true;
  Gate gate;
  // Rooms a search finds, per search.
  std::uint32_t roomsPerSearch = 2;

  net::lobby::Room* room() override { return current_.load(); }
  std::uint32_t getConnexionsCount() override { return 0; }
  net::lobby::ConnexionInfo getConnexion(std::uint32_t) override { return {}; }
  std::uint32_t getPendingInvitationsNum() override { return 3; }
  bool masterConnectionIsValid() override { return true; }
  // The line ends in 1 on the thread that built the lobby and in 0 on another.
  void onAbortAutomaticConnexion() override { record("abort on " + std::to_string(onMainThread())); }

 protected:
  using Wrapper = SimplePagingLobby::ListenerWrapper;
  using Ptr = net::rpc::RawPointer;

  void do_searchRandomRooms(std::uint16_t id, Wrapper* wrapper, std::uint8_t slot, std::uint32_t count,
                            const char* filter) override {
    record("searchRandom " + n(id) + " " + n(slot) + " " + n(count) + " '" + text(filter) + "'");
    // The rooms go in before the completion is posted, so the slot is filled when the listener
    // hears of it. The requested count is only recorded: asked for 8, this still adds 2 and
    // reports 2.
    for (std::uint32_t i = 0; i < roomsPerSearch; ++i) found(slot, new TestRoom(false, 4));
    wrapper->onSearchComplete.call(Ptr{this}, id, slot, static_cast<std::int32_t>(roomsPerSearch), buffer());
  }
  void do_searchRooms(std::uint16_t id, Wrapper*, std::uint8_t slot, std::uint32_t first, std::uint32_t second,
                      const char* filter) override {
    // Posts no completion, so a test finds this request in calls() but gets no listener line for
    // it.
    record("search " + n(id) + " " + n(slot) + " " + n(first) + " " + n(second) + " '" + text(filter) + "'");
  }
  void do_joinRoom(std::uint16_t id, Wrapper* wrapper, net::lobby::Room* room) override {
    // Reads the room: a room deleted under the request shows here.
    record("join " + n(id) + " max " + n(room ? room->extMaxPlayers() : 0));
    // Takes a reference, since the room is lent only for this call, and makes it current before
    // the completion goes out.
    setRoom(room);
    wrapper->onRoomJoinComplete.call(Ptr{this}, id, Ptr{room}, buffer());
  }
  void do_createAndJoinRoom(std::uint16_t id, Wrapper*, std::uint32_t number, bool first, bool second, bool third,
                            const char* text) override {
    // The flags print side by side, so true, false, true reads 101. The parameter hides the helper
    // of the same name, hence this->text.
    record("create " + n(id) + " " + n(number) + " " + n(first) + n(second) + n(third) + " '" + this->text(text) +
           "'");
  }
  void do_leaveRoom(std::uint16_t id, Wrapper* wrapper) override {
    // Leaves the current room in place: room() goes on returning it until setRoom changes it.
    record("leave " + n(id));
    wrapper->onRoomLeaveComplete.call(Ptr{this}, id, buffer());
  }
  bool openMasterConnection() override {
    record("open");
    return masterOpens;
  }
  void closeMasterConnection() override { record("close"); }
  void do_broadcastMessage(const char* message) override {
    // Waits before recording, so "broadcast 'hold'" is missing from calls() while the thread is
    // held; waitUntilHeld is the sign of arrival. Null is tested first because a std::string
    // cannot be built from it.
    if (message && std::string(message) == "hold") gate.wait();
    record("broadcast '" + text(message) + "'");
  }
  void do_makeConnexionToRoomOwner(std::uint16_t id, std::uint32_t number, Wrapper*) override {
    record("toOwner " + n(id) + " " + n(number));
  }
  void do_makeConnexionListen(std::uint16_t id, std::uint32_t number, Wrapper*) override {
    record("listen " + n(id) + " " + n(number));
  }
  void do_setBasicAttributes(bool first, bool second, bool third) override {
    record("attributes " + n(first) + n(second) + n(third));
  }
  void do_startSendInvitation(std::uint16_t id, const char* first, const char* second) override {
    record("sendInvitation " + n(id) + " '" + text(first) + "' '" + text(second) + "'");
  }
  void do_startRecvInvitation(std::uint16_t id) override { record("recvInvitation " + n(id)); }
  void update() override { updates.fetch_add(1); }

 public:
  std::atomic<std::uint32_t> updates{0};
  std::thread::id mainThread = std::this_thread::get_id();

 private:
  static std::string n(std::uint32_t v) { return std::to_string(v); }
  // Keeps a null text distinguishable from an empty one in the recorded line.
  static std::string text(const char* t) { return t ? t : "(null)"; }
  static net::rpc::ManagerBuffer& buffer() { return net::rpc::ManagerBuffer::instance(); }
  int onMainThread() const { return std::this_thread::get_id() == mainThread ? 1 : 0; }
  void record(std::string line) {
    // Needed because lines come from the lobby thread and, for an abort, from the caller's thread.
    std::lock_guard<std::mutex> hold(mutex_);
    calls_.push_back(std::move(line));
  }

  std::mutex mutex_;
  std::vector<std::string> calls_;
  std::atomic<net::lobby::Room*> current_{nullptr};
};

// The log has no lock: completions arrive inside dispatchReplies, so the thread that dispatches
// must also be the one that reads or clears it.
class RecordingListener : public net::lobby::SimplePagingLobbyListener {
 public:
  using Lobby = net::lobby::SimplePagingLobby;
  using Room = net::lobby::Room;
  void onMasterConnectionBroken(Lobby*) override { log.push_back("masterBroken"); }
  void onSearchComplete(Lobby*, std::uint16_t id, std::uint8_t slot, int result) override {
    log.push_back("searchComplete " + n(id) + " " + n(slot) + " " + std::to_string(result));
  }
  void onRoomJoinComplete(Lobby*, std::uint16_t id, Room* room) override {
    log.push_back("joinComplete " + n(id) + (room ? " room" : " null"));
  }
  void onRoomLeaveComplete(Lobby*, std::uint16_t id) override { log.push_back("leaveComplete " + n(id)); }
  void onRoomInternalUpdate(Lobby*, Room*) override { log.push_back("internalUpdate"); }
  void onRoomMessage(Lobby*, Room*, const char*, const char*) override { log.push_back("message"); }
  void onConnexionComplete(Lobby*, std::uint16_t id, std::uint32_t result) override {
    log.push_back("connexionComplete " + n(id) + " " + n(result));
  }
  void onUserInvitationAccepted(Lobby*, std::uint16_t id, bool flag) override {
    log.push_back("invitationAccepted " + n(id) + " " + n(flag));
  }
  void onSendInvitationFinished(Lobby*, std::uint16_t id, Room* room) override {
    log.push_back("sendInvitationFinished " + n(id) + (room ? " room" : " null"));
  }
  void onInvitationQueueNonEmpty(Lobby*) override { log.push_back("invitationQueue"); }

  std::vector<std::string> log;

 private:
  static std::string n(std::uint32_t v) { return std::to_string(v); }
};

// Runs the lobby's completions until the listener has `count` lines.
inline bool pumpUntil(net::lobby::SimplePagingLobby& lobby, RecordingListener& listener, std::size_t count) {
  for (auto end = Clock::now() + kPatience; Clock::now() < end;) {
    // Lines already in the log count towards the total, so a test clears the log first or asks for
    // the sum. One dispatch may deliver more than was asked for.
    lobby.dispatchReplies();
    if (listener.log.size() >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace lobbytest
