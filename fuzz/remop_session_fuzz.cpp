// Packets from a peer into a remote-operation session over a loopback pair.
// The input is a run of packets, each a 2-byte big-endian length and its
// bytes. The session hosts a tally at keys 0x100 and 0x1000 (exported once),
// knows the stub factory of type 7, and has two calls waiting for replies (ids 1 and 2).
// Whatever arrives, nothing is read past a packet, and once the session is
// closed every waiting call is final.
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/mem/allocation.h"
#include "net/core/drivers/local.h"
#include "net/remote_operations/end_point.h"
#include "net/remote_operations/pending_call.h"
#include "net/remote_operations/session.h"
#include "net/remote_operations/tests/tally_interface.h"

namespace {

void wellKnown(remop::InterfaceInfoRecord& out) { out = {0x100, nullptr, 0}; }
void byCall(remop::InterfaceInfoRecord& out) { out = {0x1000, nullptr, 0}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace remoptest;
  const mem::PoolRef pool = mem::getSystemDefaultPool();
  cstl::RefPtr<net::core::drivers::Local> local;
  net::core::drivers::Local::create(local, 1, 16384, pool);
  net::core::LinkRef peer, near;
  local->createPair(peer, near);
  Tally tally{0x100};
  {
    cstl::RefPtr<remop::EndPoint> endPoint = new (MEM_NEW_IN(pool)) remop::EndPoint(pool);
    endPoint->registerStubFactory(0, kTallyType, TallyStub::factory);
    endPoint->setInstance(wellKnown, &tally);
    endPoint->setInstance(byCall, &tally);
    remop::SessionRef session = remop::Session::create(near, endPoint.get());
    // Exported once, so that references back to it (tag 0) resolve.
    std::uint8_t scratch[16];
    net::rpc::PacketWriter exported(scratch, sizeof scratch);
    session->serializeIface(exported, &tally, kTallyType);
    remop::InterfaceRef stub = new (MEM_NEW_IN(pool)) TallyStub(session.get(), 0x2000);
    TotalReader readers[2];
    remop::PendingCall* calls[2];
    for (int i = 0; i < 2; ++i) {
      net::rpc::PacketWriter none(nullptr, 0);
      calls[i] = session->sendCall(stub.get(), kAdd, &readers[i], none);
    }

    for (std::size_t at = 0; at + 2 <= size;) {
      unsigned length = unsigned(data[at]) << 8 | data[at + 1];
      at += 2;
      if (length > size - at) length = static_cast<unsigned>(size - at);
      // A block of the packet's own size, so that a read past it is caught.
      std::vector<std::uint8_t> packet(data + at, data + at + length);
      peer->send(packet.data(), length);
      at += length;
    }

    tally.kept.reset();
    session->close("fuzz input over");
    for (remop::PendingCall* call : calls) {
      if (call->status.load() == remop::PendingCall::kOutstanding) std::abort();
      call->wait();
      remop::PendingCall::destroy(call, session->pool());
    }
  }
  if (tally.refCount() != 0) std::abort();
  return 0;
}
