/*
 * Keeps device-lost resources in a doubly linked list whose links live in the resources
 * themselves, so joining and leaving allocate nothing. Loss and reset first switch the flag, then
 * visit the members in the order they joined. Only the flag is atomic.
 */
#include "gfx/device/device_lost_handler.h"

#include <atomic>

#include "gfx/device/device_lost_resource.h"

namespace gfx::win32 {

namespace {

IDeviceLostResource* gHead = nullptr;
IDeviceLostResource* gTail = nullptr;
std::uint32_t gCount = 0;
// Read by renderer code on other threads while the owner thread walks.
std::atomic<bool> gLost{false};

// The next link is read after the operation returns, so a resource must stay alive and linked
// during its own callback. One that removed itself would end the walk there with 0.
template <typename Operation>
int walk(Operation operation) {
  for (IDeviceLostResource* r = gHead; r; r = r->next)
    if (int result = operation(*r)) return result;
  return 0;
}

}  // namespace

void DeviceLostHandler::add(IDeviceLostResource* resource) {
  // A sole member has two null links just like an outsider; comparing with the head tells them
  // apart.
  if (!resource || resource->next || resource->previous || gHead == resource) return;
  resource->previous = gTail;
  if (gTail)
    gTail->next = resource;
  else
    gHead = resource;
  gTail = resource;
  ++gCount;
}

void DeviceLostHandler::remove(IDeviceLostResource* resource) {
  if (!resource || (!resource->next && !resource->previous && gHead != resource)) return;
  if (resource->previous)
    resource->previous->next = resource->next;
  else
    gHead = resource->next;
  if (resource->next)
    resource->next->previous = resource->previous;
  else
    gTail = resource->previous;
  // Null links mark the resource as outside the list, which lets a later add accept it.
  resource->next = resource->previous = nullptr;
  --gCount;
}

int DeviceLostHandler::onDeviceLost() {
  gLost.store(true, std::memory_order_relaxed);
  return walk([](IDeviceLostResource& r) { return r.onDeviceLost(); });
}

int DeviceLostHandler::onDeviceReset() {
  gLost.store(false, std::memory_order_relaxed);
  return walk([](IDeviceLostResource& r) { return r.onDeviceReset(); });
}

bool DeviceLostHandler::isDeviceLost() { return gLost.load(std::memory_order_relaxed); }

IDeviceLostResource* DeviceLostHandler::head() { return gHead; }

std::uint32_t DeviceLostHandler::count() { return gCount; }

}  // namespace gfx::win32
