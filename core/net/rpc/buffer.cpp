/*
 * Forwards the shared call buffer's get and release to the manager, which is looked up again on
 * each call.
 */
#include "core/net/rpc/buffer.h"

#include "core/net/rpc/manager.h"

namespace net::rpc {

ManagerBuffer& ManagerBuffer::instance() {
  static ManagerBuffer buffer;
  return buffer;
}

std::uint8_t* ManagerBuffer::get() {
  Manager* manager = Manager::instance();
  return manager ? manager->lockBuffer() : nullptr;
}

void ManagerBuffer::release(std::uint8_t* bytes) {
  Manager* manager = Manager::instance();
  // Null bytes mean that get took no lock, so there is none to give back.
  if (manager && bytes) manager->unlockBuffer();
}

}  // namespace net::rpc
