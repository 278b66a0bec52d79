/*
 * Sends each message behind a checksum of its bytes and, on arrival, recomputes it over the
 * payload before passing that on without the checksum. The driver half adds the check, the link
 * half verifies and strips it; no state is kept between messages.
 */
#include "net/core/drivers/reliable_content.h"

#include "core/crc/crc32.h"
#include "net/core/detail/new_driver.h"
#include "net/core/fragments.h"

namespace net::core::drivers {

void ReliableContentLink::onPacket(const LinkRef&, const void* data, unsigned size) {
  // The size test must precede the subtraction below, which would wrap for fewer than four bytes.
  // Exactly four bytes are an empty message.
  if (getState() != LINK_OPEN || size < ReliableContent::kCheckSize) return;
  const auto* p = static_cast<const std::uint8_t*>(data);
  // The first byte is the highest: 12 34 56 78 reads as 0x12345678, matching bigEndianDigestTo()
  // in send().
  std::uint32_t check = std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
  const std::uint8_t* payload = p + ReliableContent::kCheckSize;
  unsigned payloadSize = size - ReliableContent::kCheckSize;
  if (crc::crc32(payload, payloadSize) != check) return;
  deliver(payload, payloadSize);
}

cstl::RefPtr<ReliableContent> ReliableContent::create(Driver* inner, std::uint32_t linkCount,
                                                      const mem::PoolRef& pool) {
  if (!inner) return {};
  return detail::newDriver<ReliableContent>(pool, inner, linkCount, pool);
}

ReliableContent::ReliableContent(Driver* inner, std::uint32_t linkCount, const mem::PoolRef& pool)
    : WrappingBaseWithLinks(inner, linkCount, inner->capabilities() | CAP_INTACT, innerSourceMode(inner), pool) {}

void ReliableContent::send(LinkList* targets, const Fragment* packet) {
  crc::Crc32 crc;
  auto update = [&crc](const void* data, std::uint32_t size) {
    crc.update(data, size);
    return true;
  };
  // The checksum runs over the fragments in order, giving the value the receiver computes over the
  // joined payload.
  forEachRange(packet, update);
  std::uint8_t check[kCheckSize];
  crc.bigEndianDigestTo(check);
  Fragment checked{nullptr, packet, check, kCheckSize};
  forward(targets, &checked);
}

}  // namespace net::core::drivers
