/*
 * Walks a packet's ranges into a fixed array of pointers and sizes for one gathered send; the
 * pieces point into the packet, so it must stay alive until that send returns.
 */
#include "net/core/drivers/socket_gather.h"

#include "core/log/log_sink.h"
#include "net/core/fragments.h"

namespace net::core::drivers {

bool GatheredFragments::gather(const Fragment* packet, const char* driverName) {
  count = 0;
  auto add = [this](const void* data, std::uint32_t size) {
    if (count == kMaxPieces) return false;
    buffers[count++] = {size, data};
    return true;
  };
  if (forEachRange(packet, add)) return true;
  vel::logSinkf(vel::MSG_ERROR, "net", "%s: a packet of more than %u ranges is not sent", driverName, kMaxPieces);
  return false;
}

}  // namespace net::core::drivers
