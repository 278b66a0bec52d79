#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "net/core/detail/wrapping_base_with_links.h"
#include "net/core/detail/wrapping_link.h"

namespace net::core::drivers {

class OutTrafficShaper;

// A link may send when its time has come; what it sends moves that time on by
// the packet's share of the link's rate. Nothing waits: a packet sent early is
// dropped.
class OutTrafficShaperLink : public detail::WrappingLink<OutTrafficShaper> {
 public:
  using WrappingLink::WrappingLink;

  void onPacket(const LinkRef& link, const void* data, unsigned size) override;
  void onLinkStateChanged(const LinkRef& inner) override;

  // Whether a packet of `size` bytes may go now; if so, the next one waits.
  bool admit(std::uint64_t size);
  // Counts the link among the open ones when it is open; from a fresh wrap on.
  void startCounting();

 protected:
  void recycle() override;

 private:
  // Takes the link out of the open count if it was in it. Under lock_.
  void stopCounting();

  std::recursive_mutex lock_;
  std::uint64_t nextSendTime_ = 0;
  // In activeLinks: set while the link counts as open.
  bool counted_ = false;
};

// Caps the bytes a second sent over a driver, shared equally by its open
// links. Incoming traffic is not limited.
class OutTrafficShaper : public detail::WrappingBaseWithLinks<OutTrafficShaperLink, OutTrafficShaper> {
 public:
  // Null when the inner driver is null or the pool gives no memory.
  static cstl::RefPtr<OutTrafficShaper> create(Driver* inner, std::uint32_t linkCount, std::uint32_t rate,
                                               const mem::PoolRef& pool);

  OutTrafficShaper(Driver* inner, std::uint32_t linkCount, std::uint32_t rate, const mem::PoolRef& pool);

  void send(LinkList* targets, const Fragment* packet) override;
  void wrapLink(LinkRef& out, const LinkRef& inner) override;

  std::uint32_t rate() const { return rate_; }
  std::uint32_t activeLinks() const { return activeLinks_.load(std::memory_order_acquire); }
  // Bytes a second each open link may send now; never 0.
  std::uint32_t perLinkRate() const;

 private:
  friend class OutTrafficShaperLink;

  std::uint32_t rate_;
  std::atomic<std::uint32_t> activeLinks_{0};
};

}  // namespace net::core::drivers
