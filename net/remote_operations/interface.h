#pragma once

#include <atomic>
#include <cstdint>

#include "core/cstl/ref_object.h"
#include "core/mem/pool.h"

namespace net::rpc {
class PacketWriter;
}

// The object side of remote operations: what remotely callable objects,
// hosted here or standing for one of the peer's, derive from.
namespace remop {

class InterfaceHost;
class PacketReader;
class ReplyReader;
class Session;

// Base of every remotely callable object, hosted or stub. The count starts at
// 0 after construction; the release from 1 to 0 calls onLastRelease.
class InterfaceBase {
 public:
  explicit InterfaceBase(std::int32_t instanceKey) : instanceKey_(instanceKey) {}
  InterfaceBase(const InterfaceBase&) = delete;
  InterfaceBase& operator=(const InterfaceBase&) = delete;
  virtual ~InterfaceBase() = default;

  // A hosted object returns its host; a stub returns null, which is how a
  // session tells the two apart.
  virtual InterfaceHost* getHost() { return nullptr; }
  // A stub hands itself back to its session, which destroys it; what a hosted
  // object does is its class's choice.
  virtual void onLastRelease() = 0;

  void addRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }
  void release() {
    if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) onLastRelease();
  }
  std::int32_t refCount() const { return refCount_.load(std::memory_order_acquire); }
  std::int32_t instanceKey() const { return instanceKey_; }

 private:
  std::int32_t instanceKey_;
  std::atomic<std::int32_t> refCount_{0};
};

using InterfaceRef = cstl::RefPtr<InterfaceBase>;

// The dispatcher of a hosted object. invoke decodes method `methodIndex`'s
// arguments, calls the object when the reader is still ok after them, and for
// a requestId above 0 answers with one of the session's replies; a negative id
// marks a one-way call. A reader that failed makes the session close after
// invoke, as a malformed packet.
class InterfaceHost {
 public:
  virtual void invoke(Session* session, int methodIndex, std::int32_t requestId, PacketReader& args) = 0;
  virtual ~InterfaceHost() = default;
};

// The session part of a stub. A concrete stub derives from its interface, from
// InterfaceBase and from this; its onLastRelease calls releaseThrough.
class InterfaceStub {
 public:
  explicit InterfaceStub(Session* session);
  virtual ~InterfaceStub();

  Session* session() const { return session_.get(); }

 protected:
  // Sends method `methodIndex` of `self` with the arguments written so far and
  // waits for the reply; the status (0 success) after the reader ran.
  std::int32_t callAndWait(InterfaceBase* self, int methodIndex, ReplyReader& reader, net::rpc::PacketWriter& args);
  void callOneWay(InterfaceBase* self, int methodIndex, net::rpc::PacketWriter& args);
  void releaseThrough(InterfaceBase* self);

 private:
  cstl::RefPtr<Session> session_;
};

// Builds, from `pool`, a stub with count 0 for the peer's object `instanceKey`;
// null on failure.
using StubFactory = InterfaceBase* (*)(Session* session, mem::PoolRef* pool, std::int32_t instanceKey);

// What names an interface to ClientEndPoint::getInstance and EndPoint::setInstance.
struct InterfaceInfoRecord {
  std::int32_t instanceKey;  // of the interface's well-known instance
  StubFactory factory;
  std::int32_t scriptClass;  // slot of the interface's script class
};
using InterfaceInfo = void (*)(InterfaceInfoRecord& out);

// An entry of an end point's stub-factory registry; all zeros when none.
struct StubFactoryEntry {
  std::uint32_t typeId = 0;
  std::uint32_t word = 0;  // kept with the entry for interface code
  StubFactory factory = nullptr;
};

namespace detail {

// Through which interface code registers its stub factories.
class InterfaceRegistrator {
 public:
  virtual void registerStubFactory(std::uint32_t word, std::uint32_t typeId, StubFactory factory) = 0;
  virtual ~InterfaceRegistrator() = default;
};

}  // namespace detail

}  // namespace remop
