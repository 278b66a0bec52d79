#pragma once

#include <cstdint>

#include "net/core/detail/wrapping_base_with_links.h"
#include "net/core/detail/wrapping_link.h"
#include "net/core/drivers/channel_tag.h"

namespace net::core::drivers {

class Signature;

class SignatureLink : public detail::WrappingLink<Signature> {
 public:
  using WrappingLink::WrappingLink;
  void onPacket(const LinkRef& link, const void* data, unsigned size) override;
};

// One channel on every link of a driver: the table form of the channel tag.
class Signature : public detail::WrappingBaseWithLinks<SignatureLink, Signature> {
 public:
  // Null when the inner driver is null or the pool gives no memory.
  static cstl::RefPtr<Signature> create(Driver* inner, std::uint32_t linkCount, const char* channelName,
                                        const mem::PoolRef& pool);

  Signature(Driver* inner, std::uint32_t linkCount, const char* channelName, const mem::PoolRef& pool);

  void send(LinkList* targets, const Fragment* packet) override;
  const ChannelTag& tag() const { return tag_; }

 private:
  ChannelTag tag_;
};

}  // namespace net::core::drivers
