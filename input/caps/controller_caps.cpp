/*
 * Answers questions about controller ports through an accessor that it owns and updates on each
 * timer step. If the accessor could not be allocated, both queries give false and the timer step
 * does nothing.
 */
#include "input/caps/controller_caps.h"

#include <new>

#include "input/caps/internal/dummy_accessor.h"

namespace caps {

ControllerCaps::ControllerCaps()
    : ornp::HDL_TIMER(kCapsTimerOrder, ornp::getTimerCollection()),
      accessor_(new (std::nothrow) internal::DummyAccessor) {}

ControllerCaps::~ControllerCaps() {
  delete accessor_;
  accessor_ = nullptr;
}

bool ControllerCaps::isPortConnected(std::int32_t port) const { return accessor_ && accessor_->isPortConnected(port); }

bool ControllerCaps::isSixAxis(std::int32_t port) const { return accessor_ && accessor_->isSixAxis(port); }

void ControllerCaps::OnTimer(float) {
  if (accessor_) accessor_->update();
}

}  // namespace caps
