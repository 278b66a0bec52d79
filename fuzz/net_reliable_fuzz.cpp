// A peer speaking reliable delivery at will: the input is records of a kind
// byte, a length byte and that many bytes. An odd kind sends the bytes as a
// peer packet into the pair, an even one queues them as a slave message and
// sends a master packet. Whatever arrives must lie inside what was sent, and
// nothing arrives once the link is closed.
#include <cstdint>
#include <cstdlib>

#include "core/mem/allocation.h"
#include "net/core/drivers/local.h"
#include "net/core/drivers/slave_reliable_delivery.h"

namespace {

using namespace net::core;

class Check : public IncomingPacketsProcessor {
 public:
  void onPacket(const LinkRef& link, const void*, unsigned size) override {
    if (link->getState() != LINK_OPEN || size > limit) std::abort();
  }
  unsigned limit = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) return 0;
  cstl::RefPtr<drivers::Local> local;
  drivers::Local::create(local, 1, 4096, mem::getSystemDefaultPool());
  LinkRef near, far, master, slave;
  local->createPair(near, far);
  drivers::SlaveReliableDelivery::create(master, slave, near, 256, mem::getSystemDefaultPool());
  Check masterCheck, slaveCheck;
  master->addPacketsProcessor(&masterCheck);
  slave->addPacketsProcessor(&slaveCheck);
  for (std::size_t at = 0; at + 2 <= size;) {
    const std::uint8_t kind = data[at];
    std::size_t length = data[at + 1];
    at += 2;
    if (length > size - at) length = size - at;
    masterCheck.limit = slaveCheck.limit = static_cast<unsigned>(length);
    if (kind & 1) {
      far->send(data + at, static_cast<unsigned>(length));
    } else {
      slave->send(data + at, static_cast<unsigned>(length));
      master->send(data + at, kind & 2 ? 0u : static_cast<unsigned>(length));
    }
    at += length;
  }
  master->removePacketsProcessor(&masterCheck);
  slave->removePacketsProcessor(&slaveCheck);
  return 0;
}
