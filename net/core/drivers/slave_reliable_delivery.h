#pragma once

#include <cstdint>
#include <mutex>

#include "core/cstl/ref_object.h"
#include "core/mem/pool.h"
#include "net/core/detail/generic_lightweight.h"

namespace net::core::drivers {

// Two links sharing one unreliable, message-keeping link: the master link
// sends at once and may lose; the slave link's messages arrive exactly once
// and in order. Slave messages join a reliable byte stream that rides in every
// master packet until the peer acknowledges it; every master packet also
// acknowledges the peer's stream. Reliable data moves only when the owner
// sends on the master link; a stream that outgrows the ring closes the link.
//
// Master packet, big-endian:
//   ack         4  stream bytes of the peer received in order so far
//   n           varint, 0 with nothing unacknowledged, else the bytes below
//   streamBase  4  (n > 0) stream offset of the first stream byte
//   stream      n - 4  every unacknowledged stream byte, oldest first
//   payload     the rest: the master link's packet
// The stream is messages of varint(length) and length bytes. Offsets count
// modulo 2^32: "a after b" is (a - b) as a signed 32-bit number above 0.
class SlaveReliableDelivery : public cstl::RefObject {
 public:
  class SlaveLink;
  class MasterLink;

  // Both null when any allocation fails or the buffer is 2 GiB or more. Both ends of a connection must
  // start their streams at the same offset: 0 in the game.
  static void create(LinkRef& master, LinkRef& slave, const LinkRef& inner, std::uint32_t bufferSize,
                     const mem::PoolRef& pool, std::uint32_t firstOffset = 0);

  SlaveReliableDelivery(std::uint32_t bufferSize, std::uint32_t firstOffset, const mem::PoolRef& pool);
  ~SlaveReliableDelivery() override;
  void deleteThis() override;

  bool ok() const { return bufferStart_ != nullptr; }
  std::uint32_t used() const;
  std::uint32_t base() const;
  std::uint32_t received() const;

 private:
  // What a received packet holds, and where its stream bytes are.
  struct Incoming {
    std::uint32_t ack;
    std::uint32_t streamBase;
    const std::uint8_t* stream;
    std::uint32_t streamSize;
    std::uint32_t headerSize;  // bytes in front of the payload
  };

  // False, with the reason, when the packet is not a well-formed master packet.
  static bool parse(const std::uint8_t* data, unsigned size, Incoming& out, const char*& fault);

  // Appends one message; false when it does not fit.
  bool queue(const Fragment* packet);
  // Takes the acknowledgement and the stream of a packet; false on a
  // violation. `fresh` and `freshSize` give the stream bytes not seen before.
  bool take(const Incoming& in, const std::uint8_t*& fresh, std::uint32_t& freshSize, const char*& fault);
  void write(const void* data, std::uint32_t size);

  mutable std::recursive_mutex lock_;
  mem::PoolRef pool_;
  std::uint8_t* bufferStart_ = nullptr;
  std::uint8_t* bufferEnd_ = nullptr;
  std::uint32_t used_ = 0;
  std::uint8_t* readPos_ = nullptr;
  std::uint8_t* writePos_ = nullptr;
  std::uint32_t base_ = 0;
  std::uint32_t received_ = 0;
};

// Queues messages into the reliable stream; delivers the peer's in order.
class SlaveReliableDelivery::SlaveLink : public detail::GenericLightweight {
 public:
  SlaveLink(const LinkRef& inner, SlaveReliableDelivery* shared, const mem::PoolRef& pool);

  using GenericLightweight::send;
  void send(LinkList* targets, const Fragment* packet) override;
  void onPacket(const LinkRef& link, const void* data, unsigned size) override;

 private:
  cstl::RefPtr<SlaveReliableDelivery> shared_;
};

// Sends at once, carrying the stream and the acknowledgement in front.
class SlaveReliableDelivery::MasterLink : public detail::GenericLightweight {
 public:
  MasterLink(const LinkRef& inner, SlaveReliableDelivery* shared, const mem::PoolRef& pool);

  using GenericLightweight::send;
  void send(LinkList* targets, const Fragment* packet) override;
  void onPacket(const LinkRef& link, const void* data, unsigned size) override;

 private:
  cstl::RefPtr<SlaveReliableDelivery> shared_;
};

}  // namespace net::core::drivers
