/*
 * Answers lobby operations from a room and a member list that are fixed at construction. The
 * operations that make connexions go to connect(), which turns a member's port into a loopback UDP
 * link, wraps it in the lossy driver and publishes the batch under lock_. The count, index and
 * state queries read that batch under the same lock. Results go back through callbacks that carry
 * the id of the operation they answer.
 */
#include "net/tests/udp_lobby.h"

#include "core/net/rpc/buffer.h"

namespace nettest {

namespace {

net::rpc::ManagerBuffer& callBuffer() { return net::rpc::ManagerBuffer::instance(); }

// Each member's link and the lossy link over it.
constexpr std::uint32_t kLossyLinks = 8;

}  // namespace

// Delegates so that the lossy driver already exists as a parameter when the base class is built:
// the base takes its raw pointer, and lossy_ is initialised only after the base.
UdpLobby::UdpLobby(net::lobby::SimplePagingLobbyListener* listener, net::core::drivers::Win32Udp* udp,
                   const LossySettings& loss, bool owner, const std::string& localName, std::vector<UdpMember> members)
    : UdpLobby(listener, udp, LossyDriver::create(udp, kLossyLinks, loss, mem::getSystemDefaultPool()), owner,
               localName, std::move(members)) {}

// The base reads lossy.get() before lossy_ moves the reference away. In the same way room_ reads
// members.size() before members_ empties the vector, so room_ must stay declared ahead of
// members_.
UdpLobby::UdpLobby(net::lobby::SimplePagingLobbyListener* listener, net::core::drivers::Win32Udp* udp,
                   cstl::RefPtr<LossyDriver> lossy, bool owner, const std::string& localName,
                   std::vector<UdpMember> members)
    : SimplePagingLobby(thread::ThreadSettings{thread::Priority(0), thread::StackSize::systemDefault()}, listener, 1,
                        udp, lossy.get(), nullptr),
      udp_(udp),
      lossy_(std::move(lossy)),
      room_(new UdpRoom(owner, localName, static_cast<std::uint32_t>(members.size()))),
      members_(std::move(members)) {}

UdpLobby::~UdpLobby() {
  // Our operations use our members: the thread ends before they go.
  if (getState() == thread::kThreadStarted) {
    requestClose();
    join();
  }
  std::lock_guard<std::mutex> hold(lock_);
  connexions_.clear();
}

// An empty list counts as open, so the answer is true before connect() has published anything.
bool UdpLobby::allConnexionsOpen() {
  std::lock_guard<std::mutex> hold(lock_);
  for (const Connexion& c : connexions_)
    if (!c.link || c.link->getState() != net::core::LINK_OPEN) return false;
  return true;
}

std::uint32_t UdpLobby::getConnexionsCount() {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<std::uint32_t>(connexions_.size());
}

net::lobby::ConnexionInfo UdpLobby::getConnexion(std::uint32_t index) {
  std::lock_guard<std::mutex> hold(lock_);
  // The bound is checked under the same lock as the access, because connect() may have replaced
  // the list since the caller asked for the count.
  if (index >= connexions_.size()) return {};
  const Connexion& c = connexions_[index];
  return {c.link, c.link, c.peerId.c_str()};
}

// Stops at the first member that gets no link. The links made so far are still published, but the
// callback reports 0: with three members and a failure on the second, connexions_ holds one entry.
void UdpLobby::connect(std::uint16_t id, Wrapper* wrapper) {
  std::vector<Connexion> made;
  for (const UdpMember& member : members_) {
    net::core::LinkRef plain, lossy;
    udp_->asIPv4Driver()->createLink(plain, net::core::sockets::kLoopbackAddress, member.port);
    if (plain) lossy_->wrapLink(lossy, plain);
    if (!lossy) break;
    made.push_back({lossy, member.peerId});
  }
  // Counted before the move below empties the vector.
  std::uint32_t count = static_cast<std::uint32_t>(made.size());
  {
    std::lock_guard<std::mutex> hold(lock_);
    connexions_ = std::move(made);
  }
  // Called with lock_ released, since a callback that asks for the connexions would otherwise lock
  // the same non-recursive mutex twice.
  wrapper->onConnexionComplete.call(Ptr{this}, id, count == members_.size() ? count : 0u, callBuffer());
}

void UdpLobby::do_makeConnexionToRoomOwner(std::uint16_t id, std::uint32_t, Wrapper* wrapper) { connect(id, wrapper); }

void UdpLobby::do_makeConnexionListen(std::uint16_t id, std::uint32_t, Wrapper* wrapper) { connect(id, wrapper); }

// The room is fixed by the test: searches find nothing, and the room is the one
// the lobby is in from the start.
void UdpLobby::do_searchRandomRooms(std::uint16_t id, Wrapper* wrapper, std::uint8_t slot, std::uint32_t,
                                    const char*) {
  wrapper->onSearchComplete.call(Ptr{this}, id, slot, 0, callBuffer());
}

void UdpLobby::do_searchRooms(std::uint16_t id, Wrapper* wrapper, std::uint8_t slot, std::uint32_t, std::uint32_t,
                              const char*) {
  wrapper->onSearchComplete.call(Ptr{this}, id, slot, 0, callBuffer());
}

void UdpLobby::do_joinRoom(std::uint16_t id, Wrapper* wrapper, net::lobby::Room*) {
  wrapper->onRoomJoinComplete.call(Ptr{this}, id, Ptr{room_.get()}, callBuffer());
}

void UdpLobby::do_createAndJoinRoom(std::uint16_t id, Wrapper* wrapper, std::uint32_t, bool, bool, bool,
                                    const char*) {
  wrapper->onRoomJoinComplete.call(Ptr{this}, id, Ptr{room_.get()}, callBuffer());
}

void UdpLobby::do_leaveRoom(std::uint16_t id, Wrapper* wrapper) {
  wrapper->onRoomLeaveComplete.call(Ptr{this}, id, callBuffer());
}

// This operation is handed no wrapper, so its result goes through the listener's.
void UdpLobby::do_startSendInvitation(std::uint16_t id, const char*, const char*) {
  listenerWrapper().onSendInvitationFinished.call(Ptr{this}, id, Ptr{room_.get()}, callBuffer());
}

}  // namespace nettest
