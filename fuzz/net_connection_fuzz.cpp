// Packets from a peer into the receive sides of the compressed link and the
// cipher link, each over its own loopback pair. The input is a run of
// packets, each a 2-byte big-endian length and its bytes. Whatever arrives,
// a layer delivers nothing once its link is closed, and never more than its
// buffer holds.
#include <cstdint>
#include <cstdlib>

#include "core/mem/allocation.h"
#include "net/connection/conx_cypher.h"
#include "net/core/drivers/local.h"
#include "net/core/drivers/zlib_stream.h"

namespace {

using namespace net::core;

class Check : public IncomingPacketsProcessor {
 public:
  Check(const LinkRef& link, unsigned limit) : link(link), limit(limit) {}
  void onPacket(const LinkRef&, const void*, unsigned size) override {
    if (link->getState() != LINK_OPEN || size > limit) std::abort();
  }
  LinkRef link;
  unsigned limit;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::uint32_t kKey[17] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  const mem::PoolRef pool = mem::getSystemDefaultPool();
  cstl::RefPtr<drivers::Local> local;
  drivers::Local::create(local, 2, 65536 + 2, pool);
  LinkRef zIn, zOut, cIn, cOut;
  local->createPair(zIn, zOut);
  local->createPair(cIn, cOut);
  LinkRef compressed = drivers::LightweightZlibStream::create(zOut, pool);
  LinkRef cipher = net::conx::LightweightConxCypher::create(pool, cOut, kKey, 17, kKey, 17);
  Check zCheck(compressed, 32767), cCheck(cipher, net::conx::LightweightConxCypher::kReceiveCapacity);
  compressed->addPacketsProcessor(&zCheck);
  cipher->addPacketsProcessor(&cCheck);

  for (std::size_t at = 0; at + 2 <= size;) {
    unsigned length = unsigned(data[at]) << 8 | data[at + 1];
    at += 2;
    if (length > size - at) length = static_cast<unsigned>(size - at);
    zIn->send(data + at, length);
    cIn->send(data + at, length);
    at += length;
  }
  compressed->removePacketsProcessor(&zCheck);
  cipher->removePacketsProcessor(&cCheck);
  return 0;
}
