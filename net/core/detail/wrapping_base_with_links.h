#pragma once

#include <cstdint>
#include <new>

#include "core/mem/allocation.h"
#include "net/core/detail/generic_incoming_links_source.h"
#include "net/core/detail/wrapping_base.h"

namespace net::core::detail {

// The table form of a wrapping layer: a fixed table of LinkT, one per inner
// link wrapped, claimed by compare-exchange. Incoming links of the inner
// driver are wrapped and announced again while this source has processors.
// A layer writes its send (headers in front, then forward) and its links' onPacket.
template <typename LinkT, typename DriverT>
class WrappingBaseWithLinks : public WrappingBase, public GenericIncomingLinksSource, public IncomingLinksProcessor {
 public:
  WrappingBaseWithLinks(Driver* inner, std::uint32_t linkCount, std::uint32_t capabilities, std::int32_t sourceMode,
                        const mem::PoolRef& pool)
      : WrappingBase(inner, capabilities, pool), GenericIncomingLinksSource(sourceMode), linkCount_(linkCount) {
    void* table = mem::allocateArray(mem::arrayBytes(linkCount, sizeof(LinkT)), mem::kPool, mem::ownCodeAddress(),
                                     pool, alignof(LinkT));
    if (!table) return;
    links_ = static_cast<LinkT*>(table);
    for (std::uint32_t i = 0; i < linkCount; ++i) new (&links_[i]) LinkT(static_cast<Driver*>(this));
  }

  ~WrappingBaseWithLinks() override {
    if (registeredOnInner_) innerSource()->removeLinksProcessor(this);
    if (!links_) return;
    for (std::uint32_t i = linkCount_; i-- > 0;) links_[i].~LinkT();
    mem::deallocate(links_, pool(), mem::ownCodeAddress(), mem::kKindArray);
  }

  bool ok() const { return links_ != nullptr; }
  std::uint32_t linkCount() const { return linkCount_; }
  LinkT& link(std::uint32_t index) const { return links_[index]; }
  std::uint32_t indexOf(const LinkT& link) const { return static_cast<std::uint32_t>(&link - links_); }

  void wrapLink(LinkRef& out, const LinkRef& inner) override {
    out.reset();
    if (!inner) return;
    for (std::uint32_t i = 0; i < linkCount_; ++i) {
      if (!links_[i].claim()) continue;
      if (links_[i].attach(inner)) out = &links_[i];
      return;
    }
  }

  void unwrapLink(LinkRef& out, const LinkRef& outer) override {
    out.reset();
    if (outer && outer->driver() == static_cast<Driver*>(this)) out = static_cast<LinkT*>(outer.get())->inner();
  }

  IncomingLinksSource* getIncomingLinksSource() override { return this; }

  void pollIncomingLinks() override {
    if (IncomingLinksSource* source = innerSource()) source->pollIncomingLinks();
  }

  void onIncomingLink(IncomingLinksSource*, LinkRef& inner) override {
    LinkRef outer;
    wrapLink(outer, inner);
    if (outer) emitLink(outer.get());
  }

 protected:
  // Hands the packet to the inner driver with every target replaced by the link it wraps.
  void forward(LinkList* targets, const Fragment* packet) {
    for (LinkList* node = targets; node; node = node->next) node->link = static_cast<LinkT*>(node->link)->inner().get();
    this->inner()->send(targets, packet);
  }

  void onProcessorsPresenceChanged(bool present) override {
    IncomingLinksSource* source = innerSource();
    if (!source) return;
    if (present)
      registeredOnInner_ = source->addLinksProcessor(this);
    else if (registeredOnInner_) {
      source->removeLinksProcessor(this);
      registeredOnInner_ = false;
    }
  }

 private:
  IncomingLinksSource* innerSource() const {
    ext::LinksEmittingDriver* emitting = this->inner()->asLinksEmittingDriver();
    return emitting ? emitting->getIncomingLinksSource() : nullptr;
  }

  std::uint32_t linkCount_;
  LinkT* links_ = nullptr;
  bool registeredOnInner_ = false;
};

}  // namespace net::core::detail
