/*
 * Passes a stub's method calls and its final release to its session. A two-way call blocks on a
 * PendingCall and returns its status; a one-way call passes no reader and waits for nothing.
 */
#include "net/remote_operations/interface.h"

#include "net/remote_operations/pending_call.h"
#include "net/remote_operations/session.h"

namespace remop {

InterfaceStub::InterfaceStub(Session* session) : session_(session) {}

InterfaceStub::~InterfaceStub() = default;

std::int32_t InterfaceStub::callAndWait(InterfaceBase* self, int methodIndex, ReplyReader& reader,
                                        net::rpc::PacketWriter& args) {
  PendingCall* call = session_->sendCall(self, methodIndex, &reader, args);
  call->wait();
  // Read before destroy, which ends the call's life.
  const std::int32_t status = call->status.load(std::memory_order_acquire);
  PendingCall::destroy(call, session_->pool());
  return status;
}

void InterfaceStub::callOneWay(InterfaceBase* self, int methodIndex, net::rpc::PacketWriter& args) {
  session_->sendCall(self, methodIndex, nullptr, args);
}

void InterfaceStub::releaseThrough(InterfaceBase* self) { session_->releaseStub(self); }

}  // namespace remop
