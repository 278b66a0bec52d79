#pragma once

#include <cstdint>

#include "net/core/detail/generic_lightweight.h"
#include "net/core/drivers/channel_tag.h"

namespace net::core::drivers {

// One channel on one link: sends carry the channel's tag in front, and only
// packets with that tag arrive, without it.
class LightweightSignature : public detail::GenericLightweight {
 public:
  // Null when the inner link is null or the pool gives no memory.
  static LinkRef create(const LinkRef& inner, const char* channelName, const mem::PoolRef& pool);
  static LinkRef create(const LinkRef& inner, std::uint32_t tag, const mem::PoolRef& pool);

  LightweightSignature(const LinkRef& inner, std::uint32_t tag, const mem::PoolRef& pool);

  using GenericLightweight::send;
  void send(LinkList* targets, const Fragment* packet) override;
  void onPacket(const LinkRef& link, const void* data, unsigned size) override;

 private:
  ChannelTag tag_;
};

}  // namespace net::core::drivers
