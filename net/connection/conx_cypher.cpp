/*
 * Enciphers packets on their way to the inner link, and deciphers and checks those coming back.
 * Each direction has its own generator, cipher, buffer and lock. The generator is seeded from that
 * direction's key words, yields the cipher's key first and then one word a packet for the check.
 * Both ends must therefore process the same packets in the same order, or the checks stop
 * matching.
 */
#include "net/connection/conx_cypher.h"

#include "core/crc/crc32.h"
#include "core/log/log_sink.h"
#include "net/core/fragments.h"

namespace net::conx {

namespace {

using KeyMaterial = std::uint8_t[crypto::SalsaCypher::kKeyMaterialSize];

crypto::MersenneTwister seeded(const std::uint32_t* words, unsigned count) {
  crypto::MersenneTwister generator;
  generator.seedByArray(words, count);
  return generator;
}

// A cipher keyed by the generator's next 40 bytes.
crypto::SalsaCypher keyedFrom(crypto::MersenneTwister& generator) {
  KeyMaterial material;
  generator.fillBytes(material, sizeof material);
  return crypto::SalsaCypher(material);
}

std::uint32_t loadBig(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

core::LinkRef LightweightConxCypher::create(const mem::PoolRef& pool, const core::LinkRef& inner,
                                            const std::uint32_t* receiveKey, unsigned receiveCount,
                                            const std::uint32_t* sendKey, unsigned sendCount) {
  // Tested here because the constructor asks the inner link for its driver.
  if (!inner) return {};
  return make<LightweightConxCypher>(pool, pool, inner, receiveKey, receiveCount, sendKey, sendCount);
}

// The ciphers take their keys from the generators, so the generators must stay declared before
// them in the class: members are initialised in declaration order.
LightweightConxCypher::LightweightConxCypher(const mem::PoolRef& pool, const core::LinkRef& inner,
                                             const std::uint32_t* receiveKey, unsigned receiveCount,
                                             const std::uint32_t* sendKey, unsigned sendCount)
    : GenericLightweight(inner, inner->driver()->capabilities(), pool),
      pool_(pool),
      receiveGenerator_(seeded(receiveKey, receiveCount)),
      sendGenerator_(seeded(sendKey, sendCount)),
      receiveCypher_(keyedFrom(receiveGenerator_)),
      sendCypher_(keyedFrom(sendGenerator_)) {}

void LightweightConxCypher::refuse(const char* why) {
  vel::logSinkf(vel::MSG_ERROR, "net", "enciphered link: %s, closing", why);
  close();
}

void LightweightConxCypher::send(core::LinkList* targets, const core::Fragment* packet) {
  // Held until the packet is forwarded, so packets leave in the order in which they used up the
  // keystream.
  std::lock_guard guard(sendLock_);
  if (getState() != core::LINK_OPEN) return;
  std::uint64_t size = 0;
  // Adds up the ranges before anything is enciphered; a body of 65532 bytes is the largest that
  // passes, 65536 with its check.
  auto measure = [&](const void*, unsigned n) { return (size += n) <= kSendCapacity; };
  if (!core::forEachRange(packet, measure)) return refuse("a packet to send is larger than its buffer");

  crc::Crc32 crc;
  sendCypher_.begin(sendPacket_ + kCheckSize, kSendCapacity);
  auto encipher = [&](const void* data, unsigned n) {
    crc.update(data, n);
    sendCypher_.update(data, n);
    return true;
  };
  core::forEachRange(packet, encipher);
  const unsigned n = sendCypher_.end();
  const std::uint32_t check = crc.getValue() ^ sendGenerator_.next();
  // Shifts by 24, 16, 8 and 0, so the highest byte goes first, as loadBig reads it.
  for (unsigned i = 0; i < kCheckSize; ++i) sendPacket_[i] = static_cast<std::uint8_t>(check >> (24 - 8 * i));
  core::Fragment out{nullptr, nullptr, sendPacket_, kCheckSize + n};
  forward(targets, &out);
}

void LightweightConxCypher::onPacket(const core::LinkRef&, const void* data, unsigned size) {
  // A processor may drop the last outside reference while we deliver, and
  // the lock is ours.
  core::LinkRef self(this);
  std::lock_guard guard(receiveLock_);
  if (getState() != core::LINK_OPEN) return;
  // Must come before the next test: the subtraction is unsigned and would wrap for a size below 4.
  if (size < kCheckSize) return refuse("a packet is shorter than its check");
  if (size - kCheckSize > kReceiveCapacity) return refuse("a packet is larger than its buffer");
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  receiveCypher_.begin(receiveBuffer_, kReceiveCapacity);
  receiveCypher_.update(bytes + kCheckSize, size - kCheckSize);
  const unsigned n = receiveCypher_.end();
  // The CRC covers the deciphered body, so it can only be compared after the cipher has run.
  const std::uint32_t check = crc::crc32(receiveBuffer_, n) ^ receiveGenerator_.next();
  if (check != loadBig(bytes)) return refuse("a packet's check does not match");
  deliver(receiveBuffer_, n);
}

}  // namespace net::conx
