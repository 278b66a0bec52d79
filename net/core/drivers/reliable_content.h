#pragma once

#include <cstdint>

#include "net/core/detail/wrapping_base_with_links.h"
#include "net/core/detail/wrapping_link.h"

namespace net::core::drivers {

class ReliableContent;

class ReliableContentLink : public detail::WrappingLink<ReliableContent> {
 public:
  using WrappingLink::WrappingLink;
  void onPacket(const LinkRef& link, const void* data, unsigned size) override;
};

// Content checks over a transport that keeps boundaries: every message goes
// behind the big-endian CRC-32 of its bytes, and one whose check fails (or
// that is too short to hold one) is dropped without a word.
class ReliableContent : public detail::WrappingBaseWithLinks<ReliableContentLink, ReliableContent> {
 public:
  static constexpr unsigned kCheckSize = 4;

  // Null when the inner driver is null or the pool gives no memory.
  static cstl::RefPtr<ReliableContent> create(Driver* inner, std::uint32_t linkCount, const mem::PoolRef& pool);

  ReliableContent(Driver* inner, std::uint32_t linkCount, const mem::PoolRef& pool);

  void send(LinkList* targets, const Fragment* packet) override;
};

}  // namespace net::core::drivers
