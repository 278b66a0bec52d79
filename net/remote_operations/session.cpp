/*
 * Runs the call protocol over one link. An outgoing call takes a request id, enters pendingCalls_
 * when it expects a reply, and is sent as a header followed by its arguments; onPacket sorts what
 * arrives into replies, calls and releases. Under lock_, exports_ keeps local objects alive for
 * the peer and imports_ finds the stubs of the peer's objects. pendingCalls_ has its own
 * pendingLock_, which is taken after lock_ wherever both are held. closeNow ends the session once,
 * and malformed packets lead there through closeForPeer.
 */
#include "net/remote_operations/session.h"

#include <new>
#include <utility>

#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "core/net/rpc/packet_writer.h"
#include "net/remote_operations/end_point.h"
#include "net/remote_operations/packet_reader.h"
#include "net/remote_operations/pending_call.h"
#include "net/remote_operations/reply_reader.h"
#include "net/remote_operations/shared_block.h"
#include "net/remote_operations/wire.h"

namespace remop {

namespace {

// Packet buffers: small answers, and answers that carry a text or a reference.
constexpr unsigned kSmallPacket = 1024;
constexpr unsigned kLargePacket = 8192;
constexpr char kErrorText[] = "error";
constexpr char kMalformed[] = "malformed packet";

constexpr bool isNegativeKey(std::int32_t key) { return key < 0; }

}  // namespace

cstl::RefPtr<Session> Session::create(const net::core::LinkRef& link, EndPoint* endPoint) {
  return new (MEM_NEW_IN(endPoint->pool())) Session(link, endPoint);
}

Session::Session(const net::core::LinkRef& link, EndPoint* endPoint)
    : endPoint_(endPoint),
      pendingCalls_(detail::PoolAllocator<Table<PendingCall*>::value_type>(endPoint->pool())),
      exports_(detail::PoolAllocator<Table<Export>::value_type>(endPoint->pool())),
      imports_(detail::PoolAllocator<Table<Import>::value_type>(endPoint->pool())),
      link_(link),
      pool_(endPoint->pool()) {
  // Registered before the state is read: a link that closes earlier shows in getState(), one that
  // closes later is reported to onLinkStateChanged.
  const bool registered = link_ && link_->addPacketsProcessor(this);
  if (!registered || link_->getState() != net::core::LINK_OPEN) closeNow("initial link state is not online");
}

Session::~Session() { closeNow(nullptr); }

void Session::deleteThis() {
  // Copied first, for pool_ dies with the object while its memory still has to go back to that
  // pool.
  mem::PoolRef pool = pool_;
  mem::DeleteCaptureScope scope;
  delete this;
  scope.releaseTo(MEM_CALLER_ADDRESS(), pool);
}

std::uint32_t Session::takeRequestId() {
  // The hosting side answers only ids above 0, so a wrapped counter skips 0.
  for (;;) {
    // Relaxed order is enough: the counter only hands out numbers and publishes no other data.
    const std::uint32_t id = requestCounter_.fetch_add(1, std::memory_order_relaxed) & wire::kRequestIdMask;
    if (id != 0) return id;
  }
}

void Session::close(const char* reason) {
  // Dropping the last unreferenced stubs may drop the last references to us;
  // a session under construction or destruction has no stubs.
  cstl::RefPtr<Session> keep;
  // At count 0 a temporary reference would bring the count back to 0 on release and start another
  // deletion.
  if (refCount() > 0) keep = this;
  closeNow(reason);
}

void Session::closeNow(const char*) {
  net::core::LinkRef link;
  // Declared outside the locked block, so the exported objects lose their references only after
  // lock_ is free and their destructors do not run under it. It takes the allocator of exports_
  // because swapping maps requires equal allocators here.
  Table<Export> dropped(exports_.get_allocator());
  {
    std::lock_guard guard(lock_);
    // The flag changes under lock_, so the first caller does the work and later ones return. Code
    // that tests it under the same lock sees either an open session or one whose tables are
    // already emptied.
    if (closed_.load(std::memory_order_relaxed)) return;
    closed_.store(1, std::memory_order_release);
    link = std::move(link_);
    for (auto it = imports_.begin(); it != imports_.end();) {
      // A stub still in use stays in the table; releaseStub removes it when its last user lets go
      // and, finding the session closed, sends nothing.
      if (it->second.stub->refCount() != 0) {
        ++it;
        continue;
      }
      destroyStub(it->second.stub);
      it = imports_.erase(it);
    }
    dropped.swap(exports_);
    std::lock_guard pendingGuard(pendingLock_);
    // The waiter may free its record as soon as finish() lets it through, so the loop does not
    // touch the call again and the table drops only pointers.
    for (auto& [id, call] : pendingCalls_) call->finish(wire::kStatusFailed);
    pendingCalls_.clear();
  }
  // The link is left outside our lock: its delivering thread holds the link's
  // lock while it waits for ours.
  if (link) {
    link->removePacketsProcessor(this);
    link->close();
  }
}

void Session::closeForPeer(const char* reason) {
  vel::logSinkf(vel::MSG_WARNING, "net", "remote operations: %s, closing the session", reason);
  close(reason);
}

// Hands out a reference, so the link outlives a close that happens during a send. After a close it
// is null, and the senders drop their packet.
net::core::LinkRef Session::currentLink() {
  std::lock_guard guard(lock_);
  return link_;
}

void Session::send(const void* data, unsigned size) {
  // Sent outside our lock, for a loopback peer answers on the sending thread;
  // each send is one whole packet, so threads never interleave on the link.
  net::core::LinkRef link = currentLink();
  if (link) link->send(data, size);
}

void Session::destroyStub(InterfaceBase* stub) { mem::deleteFromPool(stub, pool_, MEM_CALLER_ADDRESS()); }

PendingCall* Session::makePendingCall(std::int32_t requestId, ReplyReader* reader) {
  auto* call = new (mem::allocateOrThrow(sizeof(PendingCall), mem::kPool, mem::ownCodeAddress(), pool_,
                                         alignof(PendingCall))) PendingCall(requestId);
  call->replyReader = reader;
  return call;
}

// Enters the call first and tests for a close second, so no close can miss it. A close that comes
// after the entry finds the call in the table; one that came before is seen in closed_ here, and
// the call is finished on the spot. Either way the caller's wait() returns.
PendingCall* Session::registerPendingCall(std::int32_t requestId, ReplyReader* reader) {
  PendingCall* call = makePendingCall(requestId, reader);
  {
    std::lock_guard pendingGuard(pendingLock_);
    pendingCalls_[requestId] = call;
  }
  std::lock_guard guard(lock_);
  if (closed_.load(std::memory_order_relaxed)) {
    call->finish(wire::kStatusFailed);
    std::lock_guard pendingGuard(pendingLock_);
    auto it = pendingCalls_.find(requestId);
    // The entry may already be gone through a close, so only one that still points to this call is
    // erased.
    if (it != pendingCalls_.end() && it->second == call) pendingCalls_.erase(it);
  }
  return call;
}

PendingCall* Session::sendCall(InterfaceBase* stub, int methodIndex, ReplyReader* reader,
                               net::rpc::PacketWriter& args) {
  const std::uint32_t id = takeRequestId();
  if (!args.ok()) {
    vel::logSinkf(vel::MSG_ERROR, "net", "remote operations: the arguments of method %d do not fit: not sent",
                  methodIndex);
    // A caller with a reader still gets a record, already finished with the failure, and can wait
    // on it and free it just as for a call that was sent.
    if (!reader) return nullptr;
    PendingCall* call = makePendingCall(static_cast<std::int32_t>(id), reader);
    call->finish(wire::kStatusFailed);
    return call;
  }
  // Registered before the send, because a loopback peer answers on this thread before sendPair
  // returns and onReply ignores an id it does not find.
  PendingCall* call = reader ? registerPendingCall(static_cast<std::int32_t>(id), reader) : nullptr;
  std::uint8_t header[wire::kCallHeaderSize];
  net::rpc::PacketWriter writer(header, sizeof header);
  wire::writeHeader(writer, reader ? wire::kCall : wire::kOneWayCall, id);
  // A key is the instance id shifted left by 8, which leaves the low byte for the method: id 5 and
  // method 2 give 0x502.
  writer.writeU32(static_cast<std::uint32_t>(stub->instanceKey() & wire::kKeyMask) | (methodIndex & 0xFF));
  net::core::LinkRef link = currentLink();
  if (link) link->sendPair(header, sizeof header, args.begin(), static_cast<unsigned>(args.used()));
  return call;
}

void Session::releaseStub(InterfaceBase* stub) {
  // The stub may hold the last reference to the session, which is still needed after the stub is
  // destroyed.
  cstl::RefPtr<Session> keep(this);
  // Read now, as the stub no longer exists when the release is written.
  const std::int32_t key = stub->instanceKey();
  std::int32_t count = 0;
  bool closed = false;
  {
    std::lock_guard guard(lock_);
    auto it = imports_.find(key);
    if (it != imports_.end() && it->second.stub == stub) {
      count = it->second.importCount;
      imports_.erase(it);
    }
    closed = closed_.load(std::memory_order_relaxed) != 0;
  }
  destroyStub(stub);
  if (closed || isNegativeKey(key)) return;
  std::uint8_t packet[kSmallPacket];
  net::rpc::PacketWriter writer(packet, sizeof packet);
  wire::writeHeader(writer, wire::kRelease, takeRequestId());
  wire::writeInstanceId(writer, key);
  // The count covers each time the reference was received: a stub decoded three times returns 3 in
  // this one packet, and the peer's onRelease subtracts 3.
  writer.writeVarUInt64(static_cast<std::uint32_t>(count));
  send(packet, static_cast<unsigned>(writer.used()));
}

void Session::replyVoid(std::int32_t requestId) {
  if (requestId <= 0) return;
  std::uint8_t packet[kSmallPacket];
  net::rpc::PacketWriter writer(packet, sizeof packet);
  wire::writeHeader(writer, wire::kReply, static_cast<std::uint32_t>(requestId));
  // Status 0 means success; the receiving onReply reads this byte first and leaves the rest to the
  // call's reader.
  writer.writeU8(0);
  send(packet, static_cast<unsigned>(writer.used()));
}

void Session::replyValue(std::int32_t requestId, std::uint32_t value) {
  if (requestId <= 0) return;
  std::uint8_t packet[kSmallPacket];
  net::rpc::PacketWriter writer(packet, sizeof packet);
  wire::writeHeader(writer, wire::kReply, static_cast<std::uint32_t>(requestId));
  writer.writeU8(0);
  writer.writeU32(value);
  send(packet, static_cast<unsigned>(writer.used()));
}

void Session::replyString(std::int32_t requestId, const SharedBlock& text) {
  if (requestId <= 0) return;
  std::uint8_t packet[kLargePacket];
  net::rpc::PacketWriter writer(packet, sizeof packet);
  wire::writeHeader(writer, wire::kReply, static_cast<std::uint32_t>(requestId));
  writer.writeU8(0);
  text.writeTo(writer);
  // The overflowed packet is dropped and replyError builds a new one, so the peer's caller gets a
  // failure rather than no answer.
  if (!writer.ok()) {
    vel::logSinkf(vel::MSG_ERROR, "net", "remote operations: a text of %u bytes does not fit a reply: answered as failed",
                  text.length());
    replyError(requestId, wire::kStatusFailed);
    return;
  }
  send(packet, static_cast<unsigned>(writer.used()));
}

void Session::replyInterface(std::int32_t requestId, InterfaceBase* object, std::uint32_t typeId) {
  if (requestId <= 0) return;
  std::uint8_t packet[kLargePacket];
  net::rpc::PacketWriter writer(packet, sizeof packet);
  wire::writeHeader(writer, wire::kReply, static_cast<std::uint32_t>(requestId));
  writer.writeU8(0);
  // Exports the object before the reply leaves, so the peer's first call or release finds it in
  // the table.
  serializeIface(writer, object, typeId);
  send(packet, static_cast<unsigned>(writer.used()));
}

void Session::replyError(std::int32_t requestId, std::int32_t status) {
  if (requestId <= 0) return;
  std::uint8_t packet[kLargePacket];
  net::rpc::PacketWriter writer(packet, sizeof packet);
  wire::writeHeader(writer, wire::kReply, static_cast<std::uint32_t>(requestId));
  // Only the low byte travels: 256 would arrive as 0 and read as success, so a failure must lie in
  // 1 to 255.
  writer.writeU8(static_cast<std::uint8_t>(status));
  writer.writeLengthPrefixedString(kErrorText);
  send(packet, static_cast<unsigned>(writer.used()));
}

void Session::serializeIface(net::rpc::PacketWriter& writer, InterfaceBase* object, std::uint32_t typeId) {
  const std::int32_t key = object->instanceKey();
  // An object without a host is written with tag 0, which tells the peer to look among its own
  // exports. A hosted one gets tag 1 and its type id, from which the peer can make a stub.
  if (!object->getHost()) {
    writer.writeU8(0);
    wire::writeInstanceId(writer, key);
    return;
  }
  {
    // The table's reference keeps the object alive while the peer holds it. Writing the same
    // object twice gives a count of 2, and it stays until releases adding up to 2 have come back.
    std::lock_guard guard(lock_);
    auto it = exports_.find(key);
    if (it == exports_.end())
      exports_.emplace(key, Export{InterfaceRef(object), 1});
    else
      ++it->second.exportCount;
  }
  writer.writeU8(1);
  wire::writeInstanceId(writer, key);
  writer.writeU32(typeId);
}

std::int32_t Session::deserializeIface(PacketReader& reader, InterfaceBase*& out) {
  std::lock_guard guard(lock_);
  out = nullptr;
  const std::uint8_t tag = reader.readU8();
  const std::int32_t key = tag <= 1 ? reader.readInstanceKey() : 0;
  const std::uint32_t typeId = tag == 1 ? reader.readU32() : 0;
  const char* failure = nullptr;
  // Tested before the tag is used, because a packet cut short reads as tag 0 with key 0.
  if (!reader.ok()) {
    failure = kMalformed;
  } else if (tag == 0) {
    auto it = exports_.find(key);
    if (it != exports_.end())
      out = it->second.object.get();
    else
      failure = "deserializeIface(): failed to find locally hosted object by instanceId";
  } else if (tag == 1) {
    auto it = imports_.find(key);
    if (it != imports_.end()) {
      // A known key reuses its stub, whatever type id came along, and counts the reference so that
      // the later release matches the peer's export count.
      ++it->second.importCount;
      out = it->second.stub;
    } else {
      const StubFactoryEntry entry = endPoint_->findStubFactory(typeId);
      InterfaceBase* stub = nullptr;
      if (entry.typeId != typeId || !entry.factory)
        failure = "deserializeIface(): invalid interface version";
      else if (!(stub = entry.factory(this, &pool_, key)))
        failure = "deserializeIface(): failed to create stub object";
      else
        out = imports_.emplace(key, Import{stub, 1}).first->second.stub;
    }
  } else {
    failure = "invalid interface encoding";
  }
  if (!failure) return 0;
  // Makes the failure visible to whoever holds the reader: onReply then finishes its call with the
  // failed status, and further reads give zeros.
  reader.fail();
  closeForPeer(failure);
  return wire::kStatusFailed;
}

bool Session::readSharedString(SharedBlock& out, PacketReader& reader) {
  if (out.readFrom(reader, pool_)) return true;
  if (!reader.ok()) closeForPeer(kMalformed);
  return false;
}

void Session::sendPacket(net::rpc::PacketWriter& writer) {
  if (!writer.ok()) {
    vel::logSinkf(vel::MSG_ERROR, "net", "remote operations: a packet did not fit its buffer: not sent");
    return;
  }
  send(writer.begin(), static_cast<unsigned>(writer.used()));
}

void Session::sendPacketPair(net::rpc::PacketWriter& first, net::rpc::PacketWriter& second) {
  if (!first.ok() || !second.ok()) {
    vel::logSinkf(vel::MSG_ERROR, "net", "remote operations: a packet did not fit its buffer: not sent");
    return;
  }
  net::core::LinkRef link = currentLink();
  if (link)
    link->sendPair(first.begin(), static_cast<unsigned>(first.used()), second.begin(),
                   static_cast<unsigned>(second.used()));
}

void Session::onPacket(const net::core::LinkRef&, const void* data, unsigned size) {
  PacketReader reader(data, size);
  const std::uint32_t header = reader.readU32();
  if (!reader.ok()) {
    closeForPeer(kMalformed);
    return;
  }
  const std::uint8_t operation = static_cast<std::uint8_t>(header >> 24);
  // The operation fills the top byte; the id is cut out with the mask that takeRequestId applies
  // to its counter.
  const std::uint32_t id = header & wire::kRequestIdMask;
  switch (operation) {
    case wire::kReply:
      onReply(id, reader);
      return;
    case wire::kErrorNotice: {
      // The notice's text is decoded only to check that it is well formed, then discarded.
      SharedBlock text;
      readSharedString(text, reader);
      return;
    }
    case wire::kCall:
      onCall(static_cast<std::int32_t>(id), reader);
      return;
    case wire::kOneWayCall:
      // The negated id marks a one-way call. Each reply method returns at once for it, so a host
      // can answer both kinds of call in the same way.
      onCall(-static_cast<std::int32_t>(id), reader);
      return;
    case wire::kRelease:
      onRelease(reader);
      return;
    default:
      // Answered before the close, which gives up the link.
      replyError(static_cast<std::int32_t>(id), wire::kStatusFailed);
      closeForPeer("got unknown operation code");
  }
}

void Session::onReply(std::uint32_t requestId, PacketReader& reader) {
  const std::uint8_t status = reader.readU8();
  if (!reader.ok()) {
    closeForPeer(kMalformed);
    return;
  }
  // The error text is decoded while the call is still in the table, so if it is cut short, the
  // close finishes the waiter. The text itself is not kept; the caller sees only the status.
  if (status != 0) {
    SharedBlock text;
    if (!readSharedString(text, reader)) return;
  }
  PendingCall* call = nullptr;
  {
    std::lock_guard pendingGuard(pendingLock_);
    auto it = pendingCalls_.find(static_cast<std::int32_t>(requestId));
    // A reply to an unknown id is ignored and leaves the session open.
    if (it == pendingCalls_.end()) return;
    call = it->second;
    // Taken out before finish(), after which the waiter may free the record and the table must no
    // longer lead to it.
    pendingCalls_.erase(it);
  }
  std::int32_t final = status;
  // Runs after pendingLock_ is released, because a reader that decodes an interface takes lock_,
  // which comes first in the lock order. It runs before finish(), so the result is in place when
  // the waiter wakes.
  if (status == 0 && call->replyReader) final = call->replyReader->read(reader);
  if (!reader.ok()) {
    // The call has left the table, so the close below would not reach it and it must be finished
    // here.
    call->finish(wire::kStatusFailed);
    closeForPeer(kMalformed);
    return;
  }
  call->finish(final);
}

void Session::onCall(std::int32_t requestId, PacketReader& reader) {
  const std::uint32_t word = reader.readU32();
  if (!reader.ok()) {
    closeForPeer(kMalformed);
    return;
  }
  // The reverse of sendCall's packing: 0x502 gives key 0x500 and method 2.
  const auto key = static_cast<std::int32_t>(word & static_cast<std::uint32_t>(wire::kKeyMask));
  const int methodIndex = static_cast<int>(word & 0xFF);
  InterfaceRef object;
  {
    std::lock_guard guard(lock_);
    if (closed_.load(std::memory_order_relaxed)) return;
    auto it = exports_.find(key);
    // Objects exported over this link come first, then those the end point knows. The copied
    // reference keeps the object alive through invoke(), which runs without lock_, even if a
    // release or a close drops the export meanwhile.
    object = it != exports_.end() ? it->second.object : endPoint_->findInstance(key);
  }
  InterfaceHost* host = object ? object->getHost() : nullptr;
  if (!host) {
    replyError(requestId, wire::kStatusFailed);
    closeForPeer("got request to call method of non-existing object");
    return;
  }
  host->invoke(this, methodIndex, requestId, reader);
  // The host decodes the arguments itself, so a packet that is too short shows here only after
  // invoke() has returned.
  if (!reader.ok()) closeForPeer(kMalformed);
}

void Session::onRelease(PacketReader& reader) {
  const std::int32_t key = reader.readInstanceKey();
  const auto count = static_cast<std::uint32_t>(reader.readVarint64());
  if (!reader.ok()) {
    closeForPeer(kMalformed);
    return;
  }
  // Declared before the guard and so destroyed after it: if this was the last reference, the
  // object's destructor runs without lock_.
  InterfaceRef dropped;
  std::lock_guard guard(lock_);
  auto it = exports_.find(key);
  if (it == exports_.end()) return;
  // Counts settle releases that cross new exports: if the object was written a third time while a
  // release of 2 was on its way, 3 - 2 leaves 1 and it stays. In 64 bits an excessive count goes
  // negative instead of wrapping, so 2 - 5 = -3 drops the entry.
  const std::int64_t left = std::int64_t(it->second.exportCount) - count;
  if (left > 0) {
    it->second.exportCount = static_cast<std::int32_t>(left);
    return;
  }
  dropped = std::move(it->second.object);
  exports_.erase(it);
}

// Closes on any state notice without looking at the new state; after the first close, further
// notices do nothing.
void Session::onLinkStateChanged(const net::core::LinkRef&) { close("link disconnection"); }

}  // namespace remop
