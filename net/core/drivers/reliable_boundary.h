#pragma once

#include <cstdint>

#include "net/core/detail/wrapping_base_with_links.h"
#include "net/core/detail/wrapping_link.h"

namespace net::core::drivers {

class ReliableBoundary;

// Cuts the byte stream of one inner link back into messages. Messages up to
// the inline size are reassembled in place; longer ones in a heap buffer of
// the driver's pool that grows to the longest message so far and is reused.
class ReliableBoundaryLink : public detail::WrappingLink<ReliableBoundary> {
 public:
  static constexpr std::uint32_t kInlineSize = 8192;

  using WrappingLink::WrappingLink;
  ~ReliableBoundaryLink() override;
  void onPacket(const LinkRef& link, const void* data, unsigned size) override;

 protected:
  void recycle() override;

 private:
  std::uint32_t capacity() const { return current_ == inline_ ? kInlineSize : heapCapacity_; }
  // Reads prefix bytes; false when the data ended first or the prefix broke the rules.
  bool readLength(const std::uint8_t*& p, const std::uint8_t* end);
  bool makeRoom();
  void resetMessage();
  void freeHeapBuffer();
  // The stream cannot be followed any further: the link is closed.
  void fail();

  std::uint8_t inline_[kInlineSize];
  std::uint32_t heapCapacity_ = 0;
  std::uint8_t* heap_ = nullptr;
  std::uint32_t received_ = 0;
  std::uint8_t* current_ = inline_;
  std::uint32_t length_ = 0;
  bool lengthComplete_ = false;
  std::uint8_t shift_ = 0;
  bool failed_ = false;
};

// Message boundaries over a byte stream: every message goes behind its length
// as a varint (1 to 5 bytes). A length above the maximum message, a prefix
// of more than 5 bytes or a buffer the pool refuses closes the link.
class ReliableBoundary : public detail::WrappingBaseWithLinks<ReliableBoundaryLink, ReliableBoundary> {
 public:
  static constexpr std::uint32_t kDefaultMaxMessage = 16u << 20;

  // Null when the inner driver is null or the pool gives no memory.
  static cstl::RefPtr<ReliableBoundary> create(Driver* inner, std::uint32_t linkCount, const mem::PoolRef& pool,
                                               std::uint32_t maxMessage = kDefaultMaxMessage);

  ReliableBoundary(Driver* inner, std::uint32_t linkCount, const mem::PoolRef& pool, std::uint32_t maxMessage);

  void send(LinkList* targets, const Fragment* packet) override;
  std::uint32_t maxMessage() const { return maxMessage_; }

 private:
  std::uint32_t maxMessage_;
};

}  // namespace net::core::drivers
