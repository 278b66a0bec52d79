/*
 * Holds the one recursive mutex for rendering and an atomic callback that renderHeld asks anew
 * each time.
 */
#include "app/game/orn/render_lock.h"

#include <atomic>

namespace orn {

namespace {
std::atomic<RenderHold> gRenderHold{nullptr};
}  // namespace

std::recursive_mutex& renderLock() {
  static std::recursive_mutex lock;
  return lock;
}

void setRenderHold(RenderHold hold) { gRenderHold.store(hold, std::memory_order_release); }

bool renderHeld() {
  // Loaded once, so the pointer tested is the pointer called.
  RenderHold hold = gRenderHold.load(std::memory_order_acquire);
  return hold && hold();
}

}  // namespace orn
