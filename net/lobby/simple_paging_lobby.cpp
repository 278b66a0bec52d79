/*
 * Carries lobby requests from the caller's thread to a lobby thread and the answers back. A public
 * request takes an id and either queues a call for the lobby thread or, when the room state rules
 * it out, queues the refusal as an answer. The lobby thread dispatches the requests to the back
 * end's do_ methods and calls update between rounds. Answers wait in a second group until
 * dispatchReplies runs them, and the wrapper passes them to the listener. Found rooms sit in slots
 * with a lock apiece, and closing is a request too, after which queued work is dropped but still
 * gives back its rooms.
 */
#include "net/lobby/simple_paging_lobby.h"

#include "core/net/rpc/buffer.h"

namespace net::lobby {

namespace {

rpc::ManagerBuffer& callBuffer() { return rpc::ManagerBuffer::instance(); }

template <typename T>
T* as(rpc::RawPointer p) {
  return p.as<T>();
}

}  // namespace

// The wrapper -------------------------------------------------------------

void SimplePagingLobby::ListenerWrapper::searchComplete(Ptr lobby, std::uint16_t id, std::uint8_t slot,
                                                        std::int32_t result) {
  // Without a listener the answer is dropped here, so senders need not check for one; the other
  // forwarders do the same.
  if (listener_) listener_->onSearchComplete(as<SimplePagingLobby>(lobby), id, slot, result);
}

void SimplePagingLobby::ListenerWrapper::roomJoinComplete(Ptr lobby, std::uint16_t id, Ptr room) {
  if (listener_) listener_->onRoomJoinComplete(as<SimplePagingLobby>(lobby), id, as<Room>(room));
}

void SimplePagingLobby::ListenerWrapper::roomLeaveComplete(Ptr lobby, std::uint16_t id) {
  if (listener_) listener_->onRoomLeaveComplete(as<SimplePagingLobby>(lobby), id);
}

void SimplePagingLobby::ListenerWrapper::roomInternalUpdate(Ptr lobby, Ptr room) {
  if (listener_) listener_->onRoomInternalUpdate(as<SimplePagingLobby>(lobby), as<Room>(room));
}

void SimplePagingLobby::ListenerWrapper::roomMessage(Ptr lobby, Ptr room, const char* first, const char* second) {
  if (listener_) listener_->onRoomMessage(as<SimplePagingLobby>(lobby), as<Room>(room), first, second);
}

void SimplePagingLobby::ListenerWrapper::connexionComplete(Ptr lobby, std::uint16_t id, std::uint32_t result) {
  if (listener_) listener_->onConnexionComplete(as<SimplePagingLobby>(lobby), id, result);
}

void SimplePagingLobby::ListenerWrapper::sendInvitationFinished(Ptr lobby, std::uint16_t id, Ptr room) {
  if (listener_) listener_->onSendInvitationFinished(as<SimplePagingLobby>(lobby), id, as<Room>(room));
}

void SimplePagingLobby::ListenerWrapper::userInvitationAccepted(Ptr lobby, std::uint16_t id, bool flag) {
  if (listener_) listener_->onUserInvitationAccepted(as<SimplePagingLobby>(lobby), id, flag);
}

void SimplePagingLobby::ListenerWrapper::invitationQueueNonEmpty(Ptr lobby) {
  if (listener_) listener_->onInvitationQueueNonEmpty(as<SimplePagingLobby>(lobby));
}

void SimplePagingLobby::ListenerWrapper::masterConnectionBroken(Ptr lobby) {
  if (listener_) listener_->onMasterConnectionBroken(as<SimplePagingLobby>(lobby));
}

// Construction ------------------------------------------------------------

SimplePagingLobby::SimplePagingLobby(thread::ThreadSettings settings, SimplePagingLobbyListener* listener,
                                     std::uint8_t slotCount, core::Driver* firstDriver, core::Driver* secondDriver,
                                     core::Driver* thirdDriver)
    : thread::ThreadObject(settings, "net::sp-lobby"),
      secondDriver_(secondDriver),
      thirdDriver_(thirdDriver),
      firstDriver_(firstDriver),
      wrapper_(listener),
      slotCount_(slotCount),
      slots_(new FoundRoomsSlot[slotCount]) {
  // Two groups keep the directions apart: requests to the lobby are dispatched by its own thread,
  // answers to the wrapper by whoever calls dispatchReplies.
  joinGroup(requests_);
  wrapper_.joinGroup(replies_);
}

SimplePagingLobby::~SimplePagingLobby() {
  // The wrapper leaves first, so that no answer is delivered to a lobby being torn down.
  wrapper_.leaveGroup();
  // run returns once closing is set, and the store below comes after this wait, so a started
  // thread must have been asked to close through requestClose beforehand.
  join();
  // Requests queued after do_close ran never ran: let them give back the
  // rooms they hold. With closing set they reach no back end.
  closing_.store(true, std::memory_order_release);
  // A derived class's part is already destroyed here, so these calls must not get as far as its
  // do_ methods. They are dispatched while the lobby still belongs to the group.
  requests_.dispatchPending();
  leaveGroup();
  cleanFoundRoomsAll();
}

// Requests ----------------------------------------------------------------

std::uint16_t SimplePagingLobby::takeRequestId() {
  // fetch_add gives the value before the increment, so concurrent callers get different counts.
  // Only the low 16 bits are kept: a count of 65536 gives id 0 again, so an id is unique just
  // among the last 65536 requests.
  return static_cast<std::uint16_t>(requestCounter_.fetch_add(1, std::memory_order_acq_rel) & 0xFFFFu);
}

std::uint16_t SimplePagingLobby::searchRandomRooms(std::uint8_t slot, std::uint32_t count, const char* filter) {
  std::uint16_t id = takeRequestId();
  // The old results go on the caller's thread before the search is queued, so the slot reads as
  // empty until the new search adds rooms.
  cleanFoundRooms(slot);
  // A refusal travels as an ordinary answer with result -1, so the listener hears of it through
  // dispatchReplies and not from inside this call.
  if (inRoom())
    wrapper_.onSearchComplete.call(Ptr{this}, id, slot, -1, callBuffer());
  else
    rpcDoSearchRandomRooms.call(id, Ptr{&wrapper_}, slot, count, filter, callBuffer());
  return id;
}

std::uint16_t SimplePagingLobby::searchRooms(std::uint8_t slot, std::uint32_t first, std::uint32_t second,
                                             const char* filter) {
  std::uint16_t id = takeRequestId();
  cleanFoundRooms(slot);
  if (inRoom())
    wrapper_.onSearchComplete.call(Ptr{this}, id, slot, -1, callBuffer());
  else
    rpcDoSearchRooms.call(id, Ptr{&wrapper_}, slot, first, second, filter, callBuffer());
  return id;
}

std::uint16_t SimplePagingLobby::joinRoom(Room* room) {
  std::uint16_t id = takeRequestId();
  if (inRoom()) {
    wrapper_.onRoomJoinComplete.call(Ptr{this}, id, Ptr{}, callBuffer());
    return id;
  }
  // The queued request holds the room until it ran.
  if (room) room->addRef();
  // When the call cannot be queued runJoinRoom will not run to drop the reference, so it is given
  // back here.
  if (!rpcDoJoinRoom.call(id, Ptr{&wrapper_}, Ptr{room}, callBuffer()) && room) room->release();
  return id;
}

std::uint16_t SimplePagingLobby::createAndJoinRoom(std::uint32_t number, bool first, bool second, bool third,
                                                   const char* text) {
  std::uint16_t id = takeRequestId();
  if (inRoom())
    wrapper_.onRoomJoinComplete.call(Ptr{this}, id, Ptr{}, callBuffer());
  else
    rpcDoCreateAndJoinRoom.call(id, Ptr{&wrapper_}, number, first, second, third, text, callBuffer());
  return id;
}

std::uint16_t SimplePagingLobby::leaveRoom() {
  std::uint16_t id = takeRequestId();
  // Having no room to leave counts as done and is answered without going to the back end.
  if (!inRoom())
    wrapper_.onRoomLeaveComplete.call(Ptr{this}, id, callBuffer());
  else
    rpcDoLeaveRoom.call(id, Ptr{&wrapper_}, callBuffer());
  return id;
}

std::uint16_t SimplePagingLobby::startSendInvitation(const char* first, const char* second) {
  std::uint16_t id = takeRequestId();
  if (!inRoom())
    wrapper_.onSendInvitationFinished.call(Ptr{this}, id, Ptr{}, callBuffer());
  else
    rpcDoStartSendInvitation.call(id, first, second, callBuffer());
  return id;
}

std::uint16_t SimplePagingLobby::startRecvInvitation() {
  std::uint16_t id = takeRequestId();
  // Inside a room the refusal is a join answer with a null room, the same one joinRoom gives
  // there.
  if (inRoom())
    wrapper_.onRoomJoinComplete.call(Ptr{this}, id, Ptr{}, callBuffer());
  else
    rpcDoStartRecvInvitation.call(id, callBuffer());
  return id;
}

std::uint16_t SimplePagingLobby::startAutomaticConnexion(std::uint32_t number) {
  std::uint16_t id = takeRequestId();
  Room* current = room();
  if (!current) {
    wrapper_.onConnexionComplete.call(Ptr{this}, id, 0u, callBuffer());
    return id;
  }
  // Cleared on the caller's thread before queueing, not when the request runs: an abort left from
  // an earlier attempt does not stop this one, while an abort made after this call returns stays
  // set even if the request is still waiting.
  abort_.store(false, std::memory_order_release);
  // The room's owner listens and every other member connects to the owner, so the two ends take
  // opposite roles.
  if (current->extIsLocalUserOwner())
    rpcDoMakeConnexionListen.call(id, number, Ptr{&wrapper_}, callBuffer());
  else
    rpcDoMakeConnexionToRoomOwner.call(id, number, Ptr{&wrapper_}, callBuffer());
  return id;
}

void SimplePagingLobby::sendRoomMessage(const char* text) { rpcDoBroadcastMessage.call(text, callBuffer()); }

void SimplePagingLobby::setBasicAttributes(bool first, bool second, bool third) {
  Room* current = room();
  // There is no id to answer with, so a call without a room or from a member who is not the owner
  // is dropped silently.
  if (!current || !current->extIsLocalUserOwner()) return;
  rpcDoSetBasicAttributes.call(first, second, third, callBuffer());
}

// Direct operations -------------------------------------------------------

void SimplePagingLobby::abortAutomaticConnexion() {
  // The flag is set before the hook, so whatever the hook wakes can already see it.
  abort_.store(true, std::memory_order_release);
  onAbortAutomaticConnexion();
}

const char* SimplePagingLobby::getConnexionId(std::uint32_t index) { return getConnexion(index).peerId; }

SimplePagingLobby::FoundRoomsSlot* SimplePagingLobby::slotAt(std::uint8_t slot) {
  // With 4 slots, 0 to 3 are valid and 4 or more gives null, which the callers turn into an empty
  // result.
  return slot < slotCount_ ? &slots_[slot] : nullptr;
}

std::uint32_t SimplePagingLobby::getFoundRoomsCount(std::uint8_t slot) {
  FoundRoomsSlot* s = slotAt(slot);
  if (!s) return 0;
  std::lock_guard<std::mutex> hold(s->lock);
  return s->count;
}

Room* SimplePagingLobby::getFoundRoom(std::uint8_t slot, std::uint32_t index) {
  FoundRoomsSlot* s = slotAt(slot);
  if (!s || index >= kRoomsPerSlot) return nullptr;
  std::lock_guard<std::mutex> hold(s->lock);
  // No reference is added for the caller. The slot's own goes at the next search of that slot or
  // at close, so a caller keeping the room longer needs one of its own.
  return index < s->count ? s->rooms[index] : nullptr;
}

// The caller must hold the slot's lock. Entries from count upwards hold no reference, so the loop
// need not visit them.
void SimplePagingLobby::clean(FoundRoomsSlot& slot) {
  for (std::uint32_t i = 0; i < slot.count; ++i) {
    if (slot.rooms[i]) slot.rooms[i]->release();
    slot.rooms[i] = nullptr;
  }
  slot.count = 0;
}

void SimplePagingLobby::cleanFoundRooms(std::uint8_t slot) {
  FoundRoomsSlot* s = slotAt(slot);
  if (!s) return;
  std::lock_guard<std::mutex> hold(s->lock);
  clean(*s);
}

void SimplePagingLobby::cleanFoundRoomsAll() {
  for (std::uint32_t i = 0; i < slotCount_; ++i) {
    std::lock_guard<std::mutex> hold(slots_[i].lock);
    clean(slots_[i]);
  }
}

bool SimplePagingLobby::addFoundRoom(std::uint8_t slot, Room* room) {
  FoundRoomsSlot* s = slotAt(slot);
  if (!s || !room) return false;
  std::lock_guard<std::mutex> hold(s->lock);
  // A full slot refuses the room before any reference is taken, so on false the caller's ownership
  // is unchanged.
  if (s->count >= kRoomsPerSlot) return false;
  room->addRef();
  s->rooms[s->count++] = room;
  return true;
}

// Pumping -----------------------------------------------------------------

void SimplePagingLobby::pollDrivers() {
  for (core::Driver* driver : {firstDriver_.get(), thirdDriver_.get(), secondDriver_.get()})
    if (driver) driver->poll();
}

void SimplePagingLobby::dispatchReplies() { replies_.dispatchPending(); }

// The close call uses a buffer of its own and does not draw on the one shared by the other calls.
bool SimplePagingLobby::requestClose() { return rpcDoClose.call(closeBuffer_); }

void SimplePagingLobby::notifyMasterConnectionBroken() {
  // The exchange lets one caller through: the first sees false and sends the answer, and later
  // ones see true and return, even from other threads.
  if (masterBroken_.exchange(true, std::memory_order_acq_rel)) return;
  wrapper_.onMasterConnectionBroken.call(Ptr{this}, callBuffer());
}

// The lobby thread ---------------------------------------------------------

void SimplePagingLobby::run() {
  // A failed open is reported but does not end the thread; it still has to dispatch requests, the
  // close among them.
  if (!openMasterConnection()) notifyMasterConnectionBroken();
  while (!closing()) {
    // The wait ends after kWaitMs at the latest, so update keeps running when no requests come.
    if (requests_.waitForCalls(kWaitMs)) requests_.dispatchPending();
    // The dispatch above may have run the close, so the flag is read again before the back end is
    // updated.
    if (!closing()) update();
  }
  cleanFoundRoomsAll();
  // leaveRoom queues a request like any other. Its id is stored before the dispatch below, on this
  // same thread, so runs can recognise it when its turn comes.
  if (room()) finalLeave_.store(leaveRoom(), std::memory_order_release);
  // Runs that leave; whatever else was queued after do_close only lets go of its rooms.
  requests_.dispatchPending();
  // Last, so that the final leave still has the connection to work with.
  closeMasterConnection();
}

// Before closing every request runs. Afterwards just the leave queued by run does: if that took id
// 7, a leave with id 5 still in the queue is skipped.
bool SimplePagingLobby::runs(std::uint16_t id, bool leave) const {
  if (!closing()) return true;
  return leave && finalLeave_.load(std::memory_order_acquire) == id;
}

// Sets the flag and nothing more; requests dispatched after it see it through runs or closing, and
// the loop in run ends.
void SimplePagingLobby::runClose() { closing_.store(true, std::memory_order_release); }

void SimplePagingLobby::runSearchRandomRooms(std::uint16_t id, Ptr wrapper, std::uint8_t slot, std::uint32_t count,
                                             const char* filter) {
  if (runs(id, false)) do_searchRandomRooms(id, wrapper.as<Wrapper>(), slot, count, filter);
}

void SimplePagingLobby::runSearchRooms(std::uint16_t id, Ptr wrapper, std::uint8_t slot, std::uint32_t first,
                                       std::uint32_t second, const char* filter) {
  if (runs(id, false)) do_searchRooms(id, wrapper.as<Wrapper>(), slot, first, second, filter);
}

void SimplePagingLobby::runJoinRoom(std::uint16_t id, Ptr wrapper, Ptr room) {
  Room* joined = room.as<Room>();
  if (runs(id, false)) do_joinRoom(id, wrapper.as<Wrapper>(), joined);
  // Drops the reference joinRoom took, whether or not the join ran. A back end that keeps the room
  // after do_joinRoom returns must hold its own.
  if (joined) joined->release();
}

void SimplePagingLobby::runCreateAndJoinRoom(std::uint16_t id, Ptr wrapper, std::uint32_t number, bool first,
                                             bool second, bool third, const char* text) {
  if (runs(id, false)) do_createAndJoinRoom(id, wrapper.as<Wrapper>(), number, first, second, third, text);
}

void SimplePagingLobby::runLeaveRoom(std::uint16_t id, Ptr wrapper) {
  // The one handler that passes true, so that the leave made at closing can get through.
  if (runs(id, true)) do_leaveRoom(id, wrapper.as<Wrapper>());
}

void SimplePagingLobby::runBroadcastMessage(const char* text) {
  // A message carries no id, so closing is tested directly and a late message is dropped without
  // an answer.
  if (!closing()) do_broadcastMessage(text);
}

void SimplePagingLobby::runMakeConnexionToRoomOwner(std::uint16_t id, std::uint32_t number, Ptr wrapper) {
  if (runs(id, false)) do_makeConnexionToRoomOwner(id, number, wrapper.as<Wrapper>());
}

void SimplePagingLobby::runMakeConnexionListen(std::uint16_t id, std::uint32_t number, Ptr wrapper) {
  if (runs(id, false)) do_makeConnexionListen(id, number, wrapper.as<Wrapper>());
}

void SimplePagingLobby::runSetBasicAttributes(bool first, bool second, bool third) {
  if (!closing()) do_setBasicAttributes(first, second, third);
}

void SimplePagingLobby::runStartSendInvitation(std::uint16_t id, const char* first, const char* second) {
  if (runs(id, false)) do_startSendInvitation(id, first, second);
}

void SimplePagingLobby::runStartRecvInvitation(std::uint16_t id) {
  if (runs(id, false)) do_startRecvInvitation(id);
}

}  // namespace net::lobby
