#pragma once

#include <cstdint>

#include "net/core/detail/generic_link.h"
#include "net/core/processors.h"

namespace net::core::detail {

// A table link of a wrapping driver: a processor of the inner link it wraps.
// Its state follows the inner link's: adopted once from open, never set by close.
template <typename DriverT>
class WrappingLink : public ContainedGenericLink, public IncomingPacketsProcessor {
 public:
  explicit WrappingLink(Driver* driver) : ContainedGenericLink(driver) {}

  void close() override { inner_->close(); }
  int describeAddress(char* buffer, unsigned capacity) override { return inner_->describeAddress(buffer, capacity); }

  void onLinkStateChanged(const LinkRef& inner) override {
    std::int32_t state = inner->getState();
    if (changeState(LINK_OPEN, state)) {
      notifyStateChanged();
      return;
    }
    // Still being set up: the state read by attach may already be stale.
    changeState(LINK_CLAIMED, state);
  }

  // Wraps `inner` in this claimed entry; false (and the entry free again) when
  // the inner link takes no further processor.
  bool attach(const LinkRef& inner) {
    inner_ = inner;
    if (!inner->addPacketsProcessor(this)) {
      inner_.reset();
      setState(LINK_FREE);
      return false;
    }
    changeState(LINK_CLAIMED, inner->getState());
    return true;
  }

  const LinkRef& inner() const { return inner_; }
  DriverT& owner() const { return *static_cast<DriverT*>(driver()); }

 protected:
  void recycle() override {
    inner_->removePacketsProcessor(this);
    inner_.reset();
    ContainedGenericLink::recycle();
  }

 private:
  LinkRef inner_;
};

}  // namespace net::core::detail
