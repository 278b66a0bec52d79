#pragma once

#include <cstdint>

#include "net/core/detail/generic_lightweight.h"

namespace net::conx {

// One user of the server connection: its packets carry the channel number
// in front, and of what arrives only its own channel's packets, without it.
// Every channel link over one inner link sees every packet.
class OneByteChannelLink : public core::detail::GenericLightweight {
 public:
  // out is null when the inner link is null or the pool gives no memory.
  static void create(core::LinkRef& out, const core::LinkRef& inner, std::uint8_t channel,
                     const mem::PoolRef& pool);

  OneByteChannelLink(const core::LinkRef& inner, std::uint8_t channel, const mem::PoolRef& pool);

  using GenericLightweight::send;
  void send(core::LinkList* targets, const core::Fragment* packet) override;
  void onPacket(const core::LinkRef& link, const void* data, unsigned size) override;

 private:
  std::uint8_t channel;
};

}  // namespace net::conx
