#include "net/core/drivers/out_traffic_shaper.h"

#include "net/core/detail/new_driver.h"
#include "net/core/time_source.h"

namespace net::core::drivers {

namespace {

constexpr std::uint64_t kMicrosecondsPerSecond = 1000000;

std::uint64_t packetSize(const Fragment* f) { return f ? packetSize(f->before) + f->size + packetSize(f->after) : 0; }

}  // namespace

void OutTrafficShaperLink::onPacket(const LinkRef&, const void* data, unsigned size) {
  if (getState() == LINK_OPEN) deliver(data, size);
}

// The inner link has left the open state before it tells: a wrap counting
// the link later sees that and leaves it out.
void OutTrafficShaperLink::onLinkStateChanged(const LinkRef& inner) {
  {
    std::lock_guard guard(lock_);
    if (inner->getState() != LINK_OPEN) stopCounting();
  }
  WrappingLink::onLinkStateChanged(inner);
}

void OutTrafficShaperLink::recycle() {
  {
    std::lock_guard guard(lock_);
    stopCounting();
  }
  WrappingLink::recycle();
}

void OutTrafficShaperLink::stopCounting() {
  if (!counted_) return;
  counted_ = false;
  owner().activeLinks_.fetch_sub(1, std::memory_order_acq_rel);
}

void OutTrafficShaperLink::startCounting() {
  std::lock_guard guard(lock_);
  nextSendTime_ = 0;
  if (counted_ || getState() != LINK_OPEN || inner()->getState() != LINK_OPEN) return;
  counted_ = true;
  owner().activeLinks_.fetch_add(1, std::memory_order_acq_rel);
}

bool OutTrafficShaperLink::admit(std::uint64_t size) {
  std::lock_guard guard(lock_);
  if (getState() != LINK_OPEN) return false;
  std::uint64_t perLinkRate = owner().perLinkRate();
  std::uint64_t now = timeUs();
  if (now < nextSendTime_) return false;
  nextSendTime_ = now + size * kMicrosecondsPerSecond / perLinkRate;
  return true;
}

cstl::RefPtr<OutTrafficShaper> OutTrafficShaper::create(Driver* inner, std::uint32_t linkCount, std::uint32_t rate,
                                                        const mem::PoolRef& pool) {
  if (!inner) return {};
  return detail::newDriver<OutTrafficShaper>(pool, inner, linkCount, rate, pool);
}

// Packets may be dropped, so nothing is lossless any more.
OutTrafficShaper::OutTrafficShaper(Driver* inner, std::uint32_t linkCount, std::uint32_t rate,
                                   const mem::PoolRef& pool)
    : WrappingBaseWithLinks(inner, linkCount, inner->capabilities() & ~CAP_LOSSLESS, innerSourceMode(inner), pool),
      rate_(rate) {}

std::uint32_t OutTrafficShaper::perLinkRate() const {
  // A link asking counts itself even while its wrapping is still being counted.
  std::uint32_t links = activeLinks();
  std::uint32_t share = rate_ / (links ? links : 1);
  return share ? share : 1;
}

void OutTrafficShaper::wrapLink(LinkRef& out, const LinkRef& inner) {
  WrappingBaseWithLinks::wrapLink(out, inner);
  if (out) static_cast<OutTrafficShaperLink*>(out.get())->startCounting();
}

// Each target is judged on its own, so each goes down in a list of its own.
void OutTrafficShaper::send(LinkList* targets, const Fragment* packet) {
  const std::uint64_t size = packetSize(packet);
  for (LinkList* node = targets; node; node = node->next) {
    auto* link = static_cast<OutTrafficShaperLink*>(node->link);
    if (!link->admit(size)) continue;
    LinkList one{nullptr, link->inner().get()};
    inner()->send(&one, packet);
  }
}

}  // namespace net::core::drivers
