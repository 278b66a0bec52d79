#pragma once

#include <cstdint>

#include "core/net/rpc/group.h"
#include "net/core/link.h"
#include "net/core/processors.h"

namespace net::rpc::groups {

// A group whose calls travel over one link: a call on a member becomes one
// packet on the link, and a packet from the link is read as one call and run
// at once, on the thread that delivers it. With signatures every call carries
// its owner's signature and its method's name hash, and a received call whose
// signature or hash differs from ours is dropped: it was meant for another
// class or method and would read its arguments wrongly.
class ViaSingleLink : public Group, public core::IncomingPacketsProcessor {
 public:
  // Registers the group as a processor of the link (when there is one).
  ViaSingleLink(std::int32_t slotCount, const core::LinkRef& link, bool signatures);
  // Unregisters from the link and releases it.
  ~ViaSingleLink() override;

  void beginCall(const Method& method, PacketWriter& writer, void* context) override;
  // Sends the call as one packet while the link is open; drops it otherwise.
  bool deliver(const Method& method, PacketWriter& writer, void* context) override;

  // A packet that is no call of a member here is dropped and logged.
  void onPacket(const core::LinkRef& link, const void* data, unsigned size) override;

  const core::LinkRef& link() const { return link_; }
  bool signatures() const { return signatures_; }

 private:
  core::LinkRef link_;
  bool signatures_;
};

}  // namespace net::rpc::groups
