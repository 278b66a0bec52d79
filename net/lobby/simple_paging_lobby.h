#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "app/orn/simple_paging_lobby_listener.h"
#include "core/cstl/ref_object.h"
#include "core/net/rpc/addressable_base.h"
#include "core/net/rpc/bound_method.h"
#include "core/net/rpc/groups/deferred_direct_call.h"
#include "core/net/rpc/raw_pointer.h"
#include "core/thread/thread_object.h"
#include "net/core/driver.h"
#include "net/lobby/room.h"

namespace net::lobby {

// The matchmaking front of online play. Requests are made on the main thread
// and queued as calls for the lobby's own thread ("net::sp-lobby"), which
// runs them against the back end; completions come back as calls to the
// listener wrapper and reach the listener on the main thread, in
// dispatchReplies. A back end derives from this class and from Room.
//
// The owner queues do_close (requestClose) and then destroys the lobby; the
// destructor waits for the thread. A back end whose operations use its own members
// calls join() in its own destructor, before those members go.
class SimplePagingLobby : public thread::ThreadObject, public rpc::Addressable<SimplePagingLobby> {
 public:
  static constexpr std::uint32_t kBufferSize = 16384;
  static constexpr std::uint32_t kRequestSlots = 1;
  static constexpr std::uint32_t kReplySlots = 16;
  static constexpr std::uint32_t kRoomsPerSlot = 128;
  // How long the thread sleeps between turns when nothing is queued.
  static constexpr std::uint32_t kWaitMs = 1000;

  // Passes each completion, unchanged, to the listener of the same name.
  class ListenerWrapper : public rpc::Addressable<ListenerWrapper> {
   public:
    using Self = ListenerWrapper;
    using Ptr = rpc::RawPointer;
    explicit ListenerWrapper(SimplePagingLobbyListener* listener) : listener_(listener) {}

    // Arguments: the lobby first, then as the listener's operation of the same name.
    rpc::Method4<Self, Ptr, std::uint16_t, std::uint8_t, std::int32_t> onSearchComplete{"onSearchComplete",
                                                                                        &Self::searchComplete};
    rpc::Method3<Self, Ptr, std::uint16_t, Ptr> onRoomJoinComplete{"onRoomJoinComplete", &Self::roomJoinComplete};
    rpc::Method2<Self, Ptr, std::uint16_t> onRoomLeaveComplete{"onRoomLeaveComplete", &Self::roomLeaveComplete};
    rpc::Method2<Self, Ptr, Ptr> onRoomInternalUpdate{"onRoomInternalUpdate", &Self::roomInternalUpdate};
    rpc::Method4<Self, Ptr, Ptr, const char*, const char*> onRoomMessage{"onRoomMessage", &Self::roomMessage};
    rpc::Method3<Self, Ptr, std::uint16_t, std::uint32_t> onConnexionComplete{"onConnexionComplete",
                                                                              &Self::connexionComplete};
    rpc::Method3<Self, Ptr, std::uint16_t, Ptr> onSendInvitationFinished{"onSendInvitationFinished",
                                                                         &Self::sendInvitationFinished};
    rpc::Method3<Self, Ptr, std::uint16_t, bool> onUserInvitationAccepted{"onUserInvitationAccepted",
                                                                          &Self::userInvitationAccepted};
    rpc::Method1<Self, Ptr> onInvitationQueueNonEmpty{"onInvitationQueueNonEmpty", &Self::invitationQueueNonEmpty};
    rpc::Method1<Self, Ptr> onMasterConnectionBroken{"onMasterConnectionBroken", &Self::masterConnectionBroken};

   private:
    void searchComplete(Ptr lobby, std::uint16_t id, std::uint8_t slot, std::int32_t result);
    void roomJoinComplete(Ptr lobby, std::uint16_t id, Ptr room);
    void roomLeaveComplete(Ptr lobby, std::uint16_t id);
    void roomInternalUpdate(Ptr lobby, Ptr room);
    void roomMessage(Ptr lobby, Ptr room, const char* first, const char* second);
    void connexionComplete(Ptr lobby, std::uint16_t id, std::uint32_t result);
    void sendInvitationFinished(Ptr lobby, std::uint16_t id, Ptr room);
    void userInvitationAccepted(Ptr lobby, std::uint16_t id, bool flag);
    void invitationQueueNonEmpty(Ptr lobby);
    void masterConnectionBroken(Ptr lobby);

    SimplePagingLobbyListener* listener_;
  };

  // The drivers are held (counted) and polled; any may be null. The thread is
  // not started: the creator starts it.
  SimplePagingLobby(thread::ThreadSettings settings, SimplePagingLobbyListener* listener, std::uint8_t slotCount,
                    core::Driver* firstDriver, core::Driver* secondDriver, core::Driver* thirdDriver);
  ~SimplePagingLobby() override;

  // Requests, main thread. Each returns at once with its request id; a
  // request made in the wrong state is answered with its refusal, which
  // reaches the listener at the next dispatchReplies like any completion.
  std::uint16_t searchRandomRooms(std::uint8_t slot, std::uint32_t count, const char* filter);
  std::uint16_t searchRooms(std::uint8_t slot, std::uint32_t first, std::uint32_t second, const char* filter);
  std::uint16_t joinRoom(Room* room);
  std::uint16_t createAndJoinRoom(std::uint32_t number, bool first, bool second, bool third, const char* text);
  std::uint16_t leaveRoom();
  std::uint16_t startSendInvitation(const char* first, const char* second);
  std::uint16_t startRecvInvitation();
  std::uint16_t startAutomaticConnexion(std::uint32_t number);
  void sendRoomMessage(const char* text);
  // Only inside a room the local user owns; otherwise nothing happens.
  void setBasicAttributes(bool first, bool second, bool third);

  // Direct operations, on the caller's thread.
  void abortAutomaticConnexion();
  const char* getConnexionId(std::uint32_t index);
  // 0 for a slot past the slot count.
  std::uint32_t getFoundRoomsCount(std::uint8_t slot);
  // Null for a slot past the slot count and for an index at or past the
  // slot's count. The slot keeps its reference: the room lives until the
  // slot is cleaned, or longer while a request holds it.
  Room* getFoundRoom(std::uint8_t slot, std::uint32_t index);
  void cleanFoundRooms(std::uint8_t slot);
  void cleanFoundRoomsAll();

  // The owner's pumping, main thread: the drivers in the order first, third,
  // second; then the queued completions, so listener callbacks run here.
  void pollDrivers();
  void dispatchReplies();

  // Queues do_close through a buffer of the lobby's own, so that a lobby can
  // be closed also when no call manager is left. False when it could not be queued.
  bool requestClose();

  // The back end's: tells the listener once in the lobby's life.
  void notifyMasterConnectionBroken();

  bool abortRequested() const { return abort_.load(std::memory_order_acquire); }
  bool closing() const { return closing_.load(std::memory_order_acquire); }
  std::uint8_t slotCount() const { return slotCount_; }
  ListenerWrapper& listenerWrapper() { return wrapper_; }

  // Back end, callable on any thread.
  virtual Room* room() = 0;
  virtual std::uint32_t getConnexionsCount() = 0;
  virtual ConnexionInfo getConnexion(std::uint32_t index) = 0;
  virtual std::uint32_t getPendingInvitationsNum() = 0;
  virtual bool masterConnectionIsValid() = 0;
  virtual void onAbortAutomaticConnexion() = 0;

 protected:
  using Wrapper = ListenerWrapper;

  // Back end, on the lobby thread. Each reports through the wrapper it is
  // given with the request id it is given; texts and rooms are valid only
  // during the call unless it takes a reference.
  virtual void do_searchRandomRooms(std::uint16_t id, Wrapper* wrapper, std::uint8_t slot, std::uint32_t count,
                                    const char* filter) = 0;
  virtual void do_searchRooms(std::uint16_t id, Wrapper* wrapper, std::uint8_t slot, std::uint32_t first,
                              std::uint32_t second, const char* filter) = 0;
  virtual void do_joinRoom(std::uint16_t id, Wrapper* wrapper, Room* room) = 0;
  virtual void do_createAndJoinRoom(std::uint16_t id, Wrapper* wrapper, std::uint32_t number, bool first,
                                    bool second, bool third, const char* text) = 0;
  virtual void do_leaveRoom(std::uint16_t id, Wrapper* wrapper) = 0;
  virtual bool openMasterConnection() = 0;
  virtual void closeMasterConnection() = 0;
  virtual void do_broadcastMessage(const char* text) = 0;
  virtual void do_makeConnexionToRoomOwner(std::uint16_t id, std::uint32_t number, Wrapper* wrapper) = 0;
  virtual void do_makeConnexionListen(std::uint16_t id, std::uint32_t number, Wrapper* wrapper) = 0;
  virtual void do_setBasicAttributes(bool first, bool second, bool third) = 0;
  virtual void do_startSendInvitation(std::uint16_t id, const char* first, const char* second) = 0;
  virtual void do_startRecvInvitation(std::uint16_t id) = 0;
  virtual void update() = 0;

  // Adds a found room to a slot, which takes a reference; false when the
  // slot does not exist or is full.
  bool addFoundRoom(std::uint8_t slot, Room* room);

  void run() override;

 private:
  using Ptr = rpc::RawPointer;
  using Self = SimplePagingLobby;

  // Lends its bytes to one caller at a time.
  class CloseBuffer final : public rpc::Buffer {
   public:
    CloseBuffer() { setSize(sizeof bytes_); }
    std::uint8_t* get() override {
      lock_.lock();
      return bytes_;
    }
    void release(std::uint8_t*) override { lock_.unlock(); }

   private:
    std::mutex lock_;
    std::uint8_t bytes_[64] = {};
  };

  struct FoundRoomsSlot {
    std::mutex lock;
    std::uint32_t count = 0;
    Room* rooms[kRoomsPerSlot] = {};
  };

  std::uint16_t takeRequestId();
  static void clean(FoundRoomsSlot& slot);
  FoundRoomsSlot* slotAt(std::uint8_t slot);
  bool inRoom() { return room() != nullptr; }
  // A request runs unless do_close ran before it; only the leave queued at the end still runs then.
  bool runs(std::uint16_t id, bool leave) const;

  void runClose();
  void runSearchRandomRooms(std::uint16_t id, Ptr wrapper, std::uint8_t slot, std::uint32_t count,
                            const char* filter);
  void runSearchRooms(std::uint16_t id, Ptr wrapper, std::uint8_t slot, std::uint32_t first, std::uint32_t second,
                      const char* filter);
  void runJoinRoom(std::uint16_t id, Ptr wrapper, Ptr room);
  void runCreateAndJoinRoom(std::uint16_t id, Ptr wrapper, std::uint32_t number, bool first, bool second,
                            bool third, const char* text);
  void runLeaveRoom(std::uint16_t id, Ptr wrapper);
  void runBroadcastMessage(const char* text);
  void runMakeConnexionToRoomOwner(std::uint16_t id, std::uint32_t number, Ptr wrapper);
  void runMakeConnexionListen(std::uint16_t id, std::uint32_t number, Ptr wrapper);
  void runSetBasicAttributes(bool first, bool second, bool third);
  void runStartSendInvitation(std::uint16_t id, const char* first, const char* second);
  void runStartRecvInvitation(std::uint16_t id);

  alignas(16) std::uint8_t requestBuffer_[kBufferSize];
  rpc::groups::DeferredDirectCall requests_{kRequestSlots, requestBuffer_, kBufferSize};
  alignas(16) std::uint8_t replyBuffer_[kBufferSize];
  rpc::groups::DeferredDirectCall replies_{kReplySlots, replyBuffer_, kBufferSize};
  std::atomic<bool> abort_{false};
  CloseBuffer closeBuffer_;

 public:
  // The requests as the lobby thread runs them, in their index order.
  rpc::Method0<Self> rpcDoClose{"do_close", &Self::runClose};

 private:
  cstl::RefPtr<core::Driver> secondDriver_;
  cstl::RefPtr<core::Driver> thirdDriver_;
  cstl::RefPtr<core::Driver> firstDriver_;

  rpc::Method5<Self, std::uint16_t, Ptr, std::uint8_t, std::uint32_t, const char*> rpcDoSearchRandomRooms{
      "do_searchRandomRooms", &Self::runSearchRandomRooms};
  rpc::Method6<Self, std::uint16_t, Ptr, std::uint8_t, std::uint32_t, std::uint32_t, const char*> rpcDoSearchRooms{
      "do_searchRooms", &Self::runSearchRooms};
  rpc::Method3<Self, std::uint16_t, Ptr, Ptr> rpcDoJoinRoom{"do_joinRoom", &Self::runJoinRoom};
  rpc::Method7<Self, std::uint16_t, Ptr, std::uint32_t, bool, bool, bool, const char*> rpcDoCreateAndJoinRoom{
      "do_createAndJoinRoom", &Self::runCreateAndJoinRoom};
  rpc::Method2<Self, std::uint16_t, Ptr> rpcDoLeaveRoom{"do_leaveRoom", &Self::runLeaveRoom};
  rpc::Method1<Self, const char*> rpcDoBroadcastMessage{"do_broadcastMessage", &Self::runBroadcastMessage};
  rpc::Method3<Self, std::uint16_t, std::uint32_t, Ptr> rpcDoMakeConnexionToRoomOwner{
      "do_makeConnexionToRoomOwner", &Self::runMakeConnexionToRoomOwner};
  rpc::Method3<Self, std::uint16_t, std::uint32_t, Ptr> rpcDoMakeConnexionListen{"do_makeConnexionListen",
                                                                                 &Self::runMakeConnexionListen};
  rpc::Method3<Self, bool, bool, bool> rpcDoSetBasicAttributes{"do_setBasicAttributes", &Self::runSetBasicAttributes};
  rpc::Method3<Self, std::uint16_t, const char*, const char*> rpcDoStartSendInvitation{
      "do_startSendInvitation", &Self::runStartSendInvitation};
  rpc::Method1<Self, std::uint16_t> rpcDoStartRecvInvitation{"do_startRecvInvitation", &Self::runStartRecvInvitation};

  // Built after the lobby's methods: an addressable member takes the methods built after it.
  ListenerWrapper wrapper_;
  std::atomic<bool> closing_{false};
  std::atomic<std::uint32_t> requestCounter_{0};
  std::uint8_t slotCount_;
  std::unique_ptr<FoundRoomsSlot[]> slots_;
  std::atomic<bool> masterBroken_{false};
  // The leave the thread queues on its way out; it runs although closing is set.
  std::atomic<std::int32_t> finalLeave_{-1};
};

}  // namespace net::lobby
