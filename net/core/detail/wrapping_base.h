/*
 * Offers the optional driver interfaces through small adapter members that refer back to the
 * driver containing them. A caller gets an adapter from an as... method, the adapter works on the
 * inner driver or its owner, and the derived class's wrapLink and unwrapLink carry links between
 * the two layers. The derived class also supplies send and the links source.
 */
#pragma once

#include <cstdint>

#include "net/core/driver.h"
#include "net/core/ext/driver_interfaces.h"

namespace net::core::detail {

// A driver stacked on a whole inner driver. It offers the inner driver's
// optional abilities as its own and wraps every link they give.
class WrappingBase : public Driver {
 public:
  WrappingBase(Driver* inner, std::uint32_t capabilities, const mem::PoolRef& pool);

  void poll() override { inner_->poll(); }
  ext::BroadcastDriver* asBroadcastDriver() override;
  ext::StringAddressableDriver* asStringAddressableDriver() override;
  ext::IPv4Driver* asIPv4Driver() override;
  ext::LinksEmittingDriver* asLinksEmittingDriver() override;
  // Unconditional, unlike the four above: wrapping does not depend on what the inner driver can
  // do.
  ext::WrappingDriver* asWrappingDriver() override { return &wrapping_; }

  // `out` may come back null: the table form does so for a null `inner`, a full table or an inner
  // link that takes no further processor.
  virtual void wrapLink(LinkRef& out, const LinkRef& inner) = 0;
  virtual void unwrapLink(LinkRef& out, const LinkRef& outer) = 0;
  virtual IncomingLinksSource* getIncomingLinksSource() = 0;

  Driver* inner() const { return inner_.get(); }
  // The mode of the inner driver's links source, 0 when it has none.
  static std::int32_t innerSourceMode(Driver* inner);

 private:
  struct Broadcast final : ext::BroadcastDriver {
    explicit Broadcast(WrappingBase& owner) : owner(owner) {}
    void createBroadcastLink(LinkRef& out) override;
    WrappingBase& owner;
  };
  struct IPv4 final : ext::IPv4Driver {
    explicit IPv4(WrappingBase& owner) : owner(owner) {}
    void createLink(LinkRef& out, std::uint32_t address, std::uint16_t port) override;
    std::uint32_t getLocalAddress(const LinkRef& link) override;
    WrappingBase& owner;
  };
  struct ByName final : ext::StringAddressableDriver {
    explicit ByName(WrappingBase& owner) : owner(owner) {}
    void createLinkByName(LinkRef& out, const char* address) override;
    WrappingBase& owner;
  };
  struct Emitting final : ext::LinksEmittingDriver {
    explicit Emitting(WrappingBase& owner) : owner(owner) {}
    IncomingLinksSource* getIncomingLinksSource() override { return owner.getIncomingLinksSource(); }
    WrappingBase& owner;
  };
  struct Wrapping final : ext::WrappingDriver {
    explicit Wrapping(WrappingBase& owner) : owner(owner) {}
    void wrapLink(LinkRef& out, const LinkRef& inner) override { owner.wrapLink(out, inner); }
    void unwrapLink(LinkRef& out, const LinkRef& outer) override { owner.unwrapLink(out, outer); }
    Driver* getWrappedDriver() override { return owner.inner(); }
    WrappingBase& owner;
  };

  // Destroyed after the derived class's destructor has run, so that destructor may still use the
  // inner driver, as the table form does to leave its links source.
  DriverRef inner_;
  // The adapters are part of the driver, so a pointer to one is valid only as long as the driver
  // lives.
  Broadcast broadcast_{*this};
  IPv4 ipv4_{*this};
  ByName byName_{*this};
  Emitting emitting_{*this};
  Wrapping wrapping_{*this};
};

}  // namespace net::core::detail
