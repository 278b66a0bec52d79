#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

#include "core/cstl/ref_object.h"
#include "core/mem/pool.h"
#include "net/core/link.h"
#include "net/core/processors.h"
#include "net/remote_operations/interface.h"
#include "net/remote_operations/pool_allocator.h"

namespace net::rpc {
class PacketWriter;
}

namespace remop {

class EndPoint;
class PacketReader;
class ReplyReader;
class SharedBlock;
struct PendingCall;

// The protocol engine of one link: numbers requests, sends calls, matches
// replies to their waiting callers, dispatches the peer's calls to local
// objects and keeps the two tables that count the references held across the
// link. A peer that breaks the protocol ends the session; nothing is retried.
class Session : public cstl::RefObject, public net::core::IncomingPacketsProcessor {
 public:
  // From the end point's pool; null when it gives no memory. A link that is
  // not open makes a session that is closed at once.
  static cstl::RefPtr<Session> create(const net::core::LinkRef& link, EndPoint* endPoint);

  void deleteThis() override;

  // Idempotent: leaves the link, closes it, drops the exported objects and
  // unreferenced stubs and finishes every waiting call with status 3.
  void close(const char* reason);
  bool isClosed() const { return closed_.load(std::memory_order_acquire) != 0; }

  // With a reader, a two-way call whose record the caller waits on and then
  // frees (PendingCall::destroy with pool()); without one, a one-way call and
  // null. Arguments that did not fit their writer are not sent: the call
  // fails with status 3.
  PendingCall* sendCall(InterfaceBase* stub, int methodIndex, ReplyReader* reader, net::rpc::PacketWriter& args);
  PendingCall* registerPendingCall(std::int32_t requestId, ReplyReader* reader);
  // Called by a stub whose last user reference went: destroys it and returns
  // the references it accumulated to the peer in one release.
  void releaseStub(InterfaceBase* stub);

  // The hosting side's answers; nothing is sent for a request id not above 0.
  void replyVoid(std::int32_t requestId);
  void replyValue(std::int32_t requestId, std::uint32_t value);
  // A text that does not fit its packet is answered with an error instead.
  void replyString(std::int32_t requestId, const SharedBlock& text);
  void replyInterface(std::int32_t requestId, InterfaceBase* object, std::uint32_t typeId);
  void replyError(std::int32_t requestId, std::int32_t status);

  // Interface references: writing one of our objects exports it once more.
  void serializeIface(net::rpc::PacketWriter& writer, InterfaceBase* object, std::uint32_t typeId);
  // 0 with `out` set (no reference of its own), or 3 with the session closed.
  std::int32_t deserializeIface(PacketReader& reader, InterfaceBase*& out);
  // False, with the session closed, for a text cut short.
  bool readSharedString(SharedBlock& out, PacketReader& reader);
  void sendPacket(net::rpc::PacketWriter& writer);
  void sendPacketPair(net::rpc::PacketWriter& first, net::rpc::PacketWriter& second);

  void onPacket(const net::core::LinkRef& link, const void* data, unsigned size) override;
  void onLinkStateChanged(const net::core::LinkRef& link) override;

  EndPoint* endPoint() const { return endPoint_; }
  const mem::PoolRef& pool() const { return pool_; }
  // Where the session keeps its pool reference, for the readers bound to it.
  mem::PoolRef* poolRef() { return &pool_; }

 private:
  struct Export {
    InterfaceRef object;
    std::int32_t exportCount;
  };
  struct Import {
    InterfaceBase* stub;
    std::int32_t importCount;
  };
  template <typename V>
  using Table = std::map<std::int32_t, V, std::less<>, detail::PoolAllocator<std::pair<const std::int32_t, V>>>;

  Session(const net::core::LinkRef& link, EndPoint* endPoint);
  ~Session() override;

  std::uint32_t takeRequestId();
  void closeNow(const char* reason);
  // Closes for something the peer sent, and says so.
  void closeForPeer(const char* reason);
  net::core::LinkRef currentLink();
  void send(const void* data, unsigned size);
  void destroyStub(InterfaceBase* stub);
  PendingCall* makePendingCall(std::int32_t requestId, ReplyReader* reader);

  void onReply(std::uint32_t requestId, PacketReader& reader);
  void onCall(std::int32_t requestId, PacketReader& reader);
  void onRelease(PacketReader& reader);

  EndPoint* endPoint_;
  std::atomic<std::uint32_t> requestCounter_{1};
  Table<PendingCall*> pendingCalls_;
  std::mutex pendingLock_;
  Table<Export> exports_;
  Table<Import> imports_;
  std::atomic<std::uint8_t> closed_{0};
  std::recursive_mutex lock_;
  net::core::LinkRef link_;
  mem::PoolRef pool_;
};

using SessionRef = cstl::RefPtr<Session>;

}  // namespace remop
