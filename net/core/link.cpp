/*
 * Counts the holders of a link and turns sends of one to three byte ranges into packets for its
 * driver. The send methods build their fragments on the stack and hand the root to sendPacket,
 * which wraps this link in a fresh target list for the driver.
 */
#include "net/core/link.h"

#include "net/core/driver.h"

namespace net::core {

void Link::addRef() {
  if (refCount_.fetch_add(1, std::memory_order_acq_rel) == 0) driver_->addRef();
}

bool Link::addRefIfHeld() {
  std::int32_t count = refCount_.load(std::memory_order_acquire);
  // A failed exchange reloads count, so a drop to 0 is noticed before the next try.
  while (count > 0)
    if (refCount_.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel, std::memory_order_acquire))
      return true;
  return false;
}

void Link::release() {
  if (refCount_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // The driver may take the link's storage with it.
  Driver* driver = driver_;
  recycle();
  driver->release();
}

int Link::describeAddress(char* buffer, unsigned capacity) {
  if (capacity == 0) return -1;
  buffer[0] = '\0';
  return 0;
}

void Link::sendPacket(const Fragment& packet) {
  // Holds the link through the call: if the last other reference goes during the send, recycle
  // waits until self is destroyed.
  LinkRef self(this);
  LinkList target{nullptr, this};
  driver_->send(&target, &packet);
}

void Link::send(const void* data, unsigned size) { sendPacket({nullptr, nullptr, data, size}); }

void Link::sendPair(const void* data1, unsigned size1, const void* data2, unsigned size2) {
  Fragment second{nullptr, nullptr, data2, size2};
  sendPacket({nullptr, &second, data1, size1});
}

void Link::sendTriple(const void* data1, unsigned size1, const void* data2, unsigned size2, const void* data3,
                      unsigned size3) {
  Fragment third{nullptr, nullptr, data3, size3};
  Fragment second{nullptr, &third, data2, size2};
  sendPacket({nullptr, &second, data1, size1});
}

}  // namespace net::core
