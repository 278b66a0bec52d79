/*
 * Carries a group's calls over one link, a packet for each call. On the way out beginCall writes
 * the call header and deliver sends the finished packet; on the way in onPacket reads a packet and
 * runs the call at once. Writing and reading both follow the one signatures_ setting.
 */
#include "net/rpc/groups/via_single_link.h"

#include "core/log/log_sink.h"
#include "core/net/rpc/call_header.h"
#include "core/net/rpc/packet_reader.h"
#include "core/net/rpc/packet_writer.h"

namespace net::rpc::groups {

namespace {

// A negative count becomes 0; a bare cast would turn -1 into 4294967295 slots.
std::uint32_t slotsOf(std::int32_t count) { return count > 0 ? static_cast<std::uint32_t>(count) : 0; }

const char* reasonOf(CallStatus status) {
  switch (status) {
    case CallStatus::kTruncated: return "its header is cut short";
    case CallStatus::kNoMember: return "its owner id names no member";
    case CallStatus::kBadSignature: return "its owner signature is not the member's";
    case CallStatus::kNoMethod: return "its method index names no method of the member";
    case CallStatus::kBadNameHash: return "its method hash is not the method's";
    case CallStatus::kBadArguments: return "its arguments are malformed";
    case CallStatus::kRun: break;
  }
  return "";
}

}  // namespace

// Registers last, when the members that onPacket reads are already set.
ViaSingleLink::ViaSingleLink(std::int32_t slotCount, const core::LinkRef& link, bool signatures)
    : Group(slotsOf(slotCount)), link_(link), signatures_(signatures) {
  if (link_) link_->addPacketsProcessor(this);
}

// Unregisters while the object is still whole, so no packet reaches a half-destroyed group.
ViaSingleLink::~ViaSingleLink() {
  if (link_) link_->removePacketsProcessor(this);
  link_.reset();
}

void ViaSingleLink::beginCall(const Method& method, PacketWriter& writer, void*) {
  writeCallHeader(writer, method, signatures_);
}

// True means the packet was handed to the link, not that the peer ran the call.
bool ViaSingleLink::deliver(const Method&, PacketWriter& writer, void*) {
  if (!link_ || link_->getState() != core::LINK_OPEN) return false;
  link_->send(writer.begin(), static_cast<unsigned>(writer.used()));
  return true;
}

void ViaSingleLink::onPacket(const core::LinkRef&, const void* data, unsigned size) {
  // A peer never sends an address: the reader refuses raw pointers.
  PacketReader reader(data, size, false);
  CallStatus status = receiveCall(*this, reader, signatures_);
  if (status != CallStatus::kRun)
    vel::logSinkf(vel::MSG_WARNING, "net", "RPC over a link: a call of %u bytes is dropped: %s", size,
                  reasonOf(status));
}

}  // namespace net::rpc::groups
