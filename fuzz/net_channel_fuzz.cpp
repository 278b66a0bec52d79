// Packets from a peer, cut into up to three ranges and sent over a loopback
// pair into both channel forms: the first two bytes are the cut points, the
// rest the packet. What a channel delivers must be the packet without its tag.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/mem/allocation.h"
#include "net/core/drivers/lightweight_signature.h"
#include "net/core/drivers/local.h"
#include "net/core/drivers/signature.h"

namespace {

using namespace net::core;

class Check : public IncomingPacketsProcessor {
 public:
  void onPacket(const LinkRef&, const void* data, unsigned size) override {
    if (size != expected.size() || (size && std::memcmp(data, expected.data(), size) != 0)) std::abort();
    ++arrived;
  }
  std::vector<std::uint8_t> expected;
  int arrived = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 4096 + 2) return 0;
  cstl::RefPtr<drivers::Local> local;
  drivers::Local::create(local, 1, 4096, mem::getSystemDefaultPool());
  LinkRef end1, end0, table;
  local->createPair(end1, end0);
  LinkRef light = drivers::LightweightSignature::create(end0, "gameData", mem::getSystemDefaultPool());
  auto signature = drivers::Signature::create(local.get(), 1, "timeSync", mem::getSystemDefaultPool());
  signature->asWrappingDriver()->wrapLink(table, end0);
  Check lightCheck, tableCheck;
  light->addPacketsProcessor(&lightCheck);
  table->addPacketsProcessor(&tableCheck);

  const std::uint8_t* packet = data + 2;
  unsigned length = static_cast<unsigned>(size - 2);
  unsigned cut1 = length ? data[0] % (length + 1) : 0;
  unsigned cut2 = cut1 + (length - cut1 ? data[1] % (length - cut1 + 1) : 0);
  bool gameData = length >= 4 &&
                  std::memcmp(packet, drivers::ChannelTag::fromName("gameData").bytes, 4) == 0;
  bool timeSync = length >= 4 && std::memcmp(packet, signature->tag().bytes, 4) == 0;
  if (length >= 4) {
    lightCheck.expected.assign(packet + 4, packet + length);
    tableCheck.expected.assign(packet + 4, packet + length);
  }
  end1->sendTriple(packet, cut1, packet + cut1, cut2 - cut1, packet + cut2, length - cut2);
  if (lightCheck.arrived != (gameData ? 1 : 0) || tableCheck.arrived != (timeSync ? 1 : 0)) std::abort();
  light->removePacketsProcessor(&lightCheck);
  table->removePacketsProcessor(&tableCheck);
  return 0;
}
