#pragma once

#include <atomic>
#include <cstdint>

#include "net/core/detail/generic_link.h"
#include "net/core/detail/new_driver.h"
#include "net/core/driver.h"
#include "net/core/ext/driver_interfaces.h"
#include "net/core/processors.h"

namespace net::core::detail {

// The one-link form of a wrapping layer: at once a driver, its only link, a
// processor of the inner link and a wrapping driver. It has no state of its
// own; the last release of its link detaches it and destroys it into its pool.
// A layer writes its send (headers in front, then forward) and its onPacket.
class GenericLightweight : public Driver, public GenericLink, public IncomingPacketsProcessor {
 public:
  GenericLightweight(const LinkRef& inner, std::uint32_t capabilities, const mem::PoolRef& pool);

  using Driver::send;
  using GenericLink::send;
  void poll() override { inner_->driver()->poll(); }
  ext::WrappingDriver* asWrappingDriver() override { return &wrapping_; }

  std::int32_t getState() override { return inner_->getState(); }
  void close() override { inner_->close(); }
  int describeAddress(char* buffer, unsigned capacity) override { return inner_->describeAddress(buffer, capacity); }
  void onLinkStateChanged(const LinkRef&) override { notifyStateChanged(); }

  bool ok() const { return ok_; }
  const LinkRef& inner() const { return inner_; }

  // Places a layer in `pool` and gives its link; null when the pool gives no
  // memory or the inner link takes no further processor.
  template <typename T, typename... A>
  static LinkRef make(const mem::PoolRef& pool, A&&... args) {
    T* layer = new (MEM_NEW_IN(pool)) T(std::forward<A>(args)...);
    if (!layer) return LinkRef();
    // Only a whole layer joins: the inner link's thread may hand it a packet at once.
    static_cast<GenericLightweight*>(layer)->attach();
    if (!layer->ok()) {
      layer->deleteThis();
      return LinkRef();
    }
    return LinkRef(static_cast<Link*>(layer));
  }

 protected:
  void recycle() override;
  void attach() { ok_ = inner_->addPacketsProcessor(this); }
  // Hands the packet to the inner link's driver with the target replaced by the inner link.
  void forward(LinkList* targets, const Fragment* packet) {
    targets->link = inner_.get();
    inner_->driver()->send(targets, packet);
  }

 private:
  struct Wrapping final : ext::WrappingDriver {
    explicit Wrapping(GenericLightweight& owner) : owner(owner) {}
    // The one link is fixed at construction.
    void wrapLink(LinkRef& out, const LinkRef&) override { out.reset(); }
    void unwrapLink(LinkRef& out, const LinkRef& outer) override;
    Driver* getWrappedDriver() override { return owner.inner_->driver(); }
    GenericLightweight& owner;
  };

  LinkRef inner_;
  Wrapping wrapping_{*this};
  bool ok_ = false;
  std::atomic<bool> recycled_{false};
};

}  // namespace net::core::detail
