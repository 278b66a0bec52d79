#pragma once

#include <cstdint>
#include <mutex>

#include "net/core/detail/generic_lightweight.h"
#include "net/crypto/mersenne_twister.h"
#include "net/crypto/salsa_cypher.h"

namespace net::conx {

// The server connection's enciphering layer. A packet on the inner link is
//   4 bytes  (CRC-32 of the plain body) ^ (next generator output), big-endian
//   n bytes  the body ^ the direction's Salsa20 keystream
// Each direction's keystream runs on across packets, and each packet takes
// one output of the direction's MT19937. A check that does not match, or a
// packet too short or too long for the buffers, closes the link.
//
// Not a secure channel: the check is linear and the cipher malleable, so a
// man in the middle can forge packets and recover the generators. The
// server fixes this protocol.
class LightweightConxCypher : public core::detail::GenericLightweight {
 public:
  static constexpr unsigned kCheckSize = 4;
  static constexpr unsigned kSendCapacity = 0xFFFC;
  static constexpr unsigned kReceiveCapacity = 65536;

  // Null when the inner link is null or the pool gives no memory.
  static core::LinkRef create(const mem::PoolRef& pool, const core::LinkRef& inner, const std::uint32_t* receiveKey,
                              unsigned receiveCount, const std::uint32_t* sendKey, unsigned sendCount);

  LightweightConxCypher(const mem::PoolRef& pool, const core::LinkRef& inner, const std::uint32_t* receiveKey,
                        unsigned receiveCount, const std::uint32_t* sendKey, unsigned sendCount);

  using GenericLightweight::send;
  void send(core::LinkList* targets, const core::Fragment* packet) override;
  void onPacket(const core::LinkRef& link, const void* data, unsigned size) override;

 private:
  void refuse(const char* why);

  mem::PoolRef pool_;
  crypto::MersenneTwister receiveGenerator_;
  crypto::MersenneTwister sendGenerator_;
  crypto::SalsaCypher receiveCypher_;
  crypto::SalsaCypher sendCypher_;
  std::recursive_mutex sendLock_;
  // The check and the body, contiguous so that a packet leaves as one range.
  std::uint8_t sendPacket_[kCheckSize + kSendCapacity];
  std::recursive_mutex receiveLock_;
  std::uint8_t receiveBuffer_[kReceiveCapacity];
};

}  // namespace net::conx
