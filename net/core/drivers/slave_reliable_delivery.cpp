/*
 * Carries a reliable message stream inside the packets of another link. The slave link only queues
 * its messages in a ring buffer; each send on the master link puts an acknowledgement and the
 * whole unacknowledged stream in front of its own payload, so lost stream bytes go out again with
 * the next packet. On arrival both links parse the packet: the slave applies the acknowledgement
 * and delivers new messages, the master delivers the payload. Both share one
 * SlaveReliableDelivery, whose ring and offsets are guarded by lock_.
 */
#include "net/core/drivers/slave_reliable_delivery.h"

#include <cstring>
#include <new>

#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "net/core/fragments.h"
#include "net/core/varint.h"

namespace net::core::drivers {

namespace {

constexpr unsigned kAckSize = 4;
constexpr unsigned kBaseSize = 4;
// ack and the one-byte n of an empty stream.
constexpr unsigned kMinPacket = kAckSize + 1;
// 4 + 5 + 4 = 13 bytes: acknowledgement, longest length varint and stream base.
constexpr unsigned kMaxHeader = kAckSize + varint::kMaxBytes + kBaseSize;
constexpr std::uint32_t kMaxBufferSize = 0x80000000u;

// Serial-number order of stream offsets: whether a comes after b.
bool after(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) > 0; }

std::uint32_t readBig32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void writeBig32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

std::uint64_t packetSize(const Fragment* f) { return f ? packetSize(f->before) + f->size + packetSize(f->after) : 0; }

void reportClosing(const char* fault) {
  vel::logSinkf(vel::MSG_WARNING, "net", "reliable delivery: %s, closing the link", fault);
}

}  // namespace

void SlaveReliableDelivery::create(LinkRef& master, LinkRef& slave, const LinkRef& inner, std::uint32_t bufferSize,
                                   const mem::PoolRef& pool, std::uint32_t firstOffset) {
  master.reset();
  slave.reset();
  // Offsets are ordered modulo 2^32 only within half of it.
  if (!inner || bufferSize >= kMaxBufferSize) return;
  cstl::RefPtr<SlaveReliableDelivery> shared = new (MEM_NEW_IN(pool)) SlaveReliableDelivery(bufferSize, firstOffset, pool);
  // Both results are still null at this point and are set only when both links exist, so a failure
  // never leaves the caller with just one.
  if (!shared || !shared->ok()) return;
  // The slave's processor goes on the inner link first: a packet's messages
  // reach their processors before its payload.
  LinkRef s = detail::GenericLightweight::make<SlaveLink>(pool, inner, shared.get(), pool);
  if (!s) return;
  LinkRef m = detail::GenericLightweight::make<MasterLink>(pool, inner, shared.get(), pool);
  if (!m) return;
  master = std::move(m);
  slave = std::move(s);
}

SlaveReliableDelivery::SlaveReliableDelivery(std::uint32_t bufferSize, std::uint32_t firstOffset,
                                             const mem::PoolRef& pool)
    : pool_(pool), base_(firstOffset), received_(firstOffset) {
  bufferStart_ = static_cast<std::uint8_t*>(mem::allocateArray(bufferSize, mem::kPool, mem::ownCodeAddress(), pool_));
  if (!bufferStart_) return;
  bufferEnd_ = bufferStart_ + bufferSize;
  // Equal positions mean an empty ring or a full one; used_ tells which.
  readPos_ = writePos_ = bufferStart_;
}

SlaveReliableDelivery::~SlaveReliableDelivery() {
  if (bufferStart_) mem::deallocate(bufferStart_, pool_, mem::ownCodeAddress(), mem::kKindArray);
}

void SlaveReliableDelivery::deleteThis() {
  // Copied first, because pool_ is gone once the object is deleted and its memory still has to go
  // back to that pool.
  mem::PoolRef pool = pool_;
  mem::DeleteCaptureScope scope;
  delete this;
  scope.releaseTo(MEM_CALLER_ADDRESS(), pool);
}

std::uint32_t SlaveReliableDelivery::used() const {
  std::lock_guard guard(lock_);
  return used_;
}

std::uint32_t SlaveReliableDelivery::base() const {
  std::lock_guard guard(lock_);
  return base_;
}

std::uint32_t SlaveReliableDelivery::received() const {
  std::lock_guard guard(lock_);
  return received_;
}

// Needs lock_ held and room for size bytes. In a 16-byte ring with writePos_ at 12, six bytes are
// split into four at the end and two at the start, leaving writePos_ at 2.
void SlaveReliableDelivery::write(const void* data, std::uint32_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::uint32_t first = static_cast<std::uint32_t>(bufferEnd_ - writePos_);
  if (first > size) first = size;
  std::memcpy(writePos_, bytes, first);
  std::memcpy(bufferStart_, bytes + first, size - first);
  writePos_ = size > first ? bufferStart_ + (size - first) : writePos_ + first;
  // A write that ends exactly at the end wraps at once, so the next one finds writePos_ inside the
  // buffer.
  if (writePos_ == bufferEnd_) writePos_ = bufferStart_;
  used_ += size;
}

bool SlaveReliableDelivery::queue(const Fragment* packet) {
  const std::uint64_t size = packetSize(packet);
  std::lock_guard guard(lock_);
  const std::uint64_t free = static_cast<std::uint64_t>(bufferEnd_ - bufferStart_) - used_;
  // Tested before the size is narrowed to 32 bits for the varint. The second test adds the prefix:
  // with 10 bytes free, a 10-byte message passes here but needs 11 and is refused.
  if (size > free) return false;
  std::uint8_t length[varint::kMaxBytes];
  const unsigned lengthSize = varint::encode(static_cast<std::uint32_t>(size), length);
  if (lengthSize + size > free) return false;
  // Nothing is written before both tests have passed, and lock_ is held throughout, so the ring
  // always holds whole messages.
  write(length, lengthSize);
  auto append = [this](const void* data, unsigned n) {
    write(data, n);
    return true;
  };
  forEachRange(packet, append);
  return true;
}

// The layout is acknowledgement, n, then n bytes made of a 4-byte base and the stream, then the
// master's payload. With a one-byte n of 14, the base is at 5, ten stream bytes start at 9 and
// headerSize is 19. out.stream points into data and lives no longer than the packet.
bool SlaveReliableDelivery::parse(const std::uint8_t* data, unsigned size, Incoming& out, const char*& fault) {
  if (size < kMinPacket) {
    fault = "a packet shorter than its header";
    return false;
  }
  out.ack = readBig32(data);
  std::uint32_t n;
  const unsigned nSize = varint::decode(data + kAckSize, size - kAckSize, n);
  if (nSize == 0) {
    fault = "a stream length that does not end in its packet";
    return false;
  }
  const unsigned at = kAckSize + nSize;
  out.stream = nullptr;
  out.streamSize = 0;
  out.streamBase = 0;
  out.headerSize = at;
  if (n == 0) return true;
  // An n of 1 to 4 would leave no stream byte behind the base; a sender with nothing queued writes
  // n = 0 and no base.
  if (n < kBaseSize + 1 || n > size - at) {
    fault = n < kBaseSize + 1 ? "a stream section without stream bytes" : "a stream section longer than its packet";
    return false;
  }
  out.streamBase = readBig32(data + at);
  out.stream = data + at + kBaseSize;
  out.streamSize = n - kBaseSize;
  out.headerSize = at + n;
  return true;
}

bool SlaveReliableDelivery::take(const Incoming& in, const std::uint8_t*& fresh, std::uint32_t& freshSize,
                                 const char*& fault) {
  fresh = nullptr;
  freshSize = 0;
  std::lock_guard guard(lock_);
  if (after(in.ack, base_ + used_)) {
    fault = "an acknowledgement of stream bytes never sent";
    return false;
  }
  // An older acknowledgement, from a packet that was overtaken, is not an error and changes
  // nothing. The order holds across the wrap: with base_ at 0xFFFFFFFE, an acknowledgement of 3
  // releases 5 bytes.
  if (after(in.ack, base_)) {
    const std::uint32_t done = in.ack - base_;
    const std::uint32_t toEnd = static_cast<std::uint32_t>(bufferEnd_ - readPos_);
    // Moves like writePos_: releasing six bytes from position 12 of a 16-byte ring leads to
    // position 2.
    readPos_ = done < toEnd ? readPos_ + done : bufferStart_ + (done - toEnd);
    used_ -= done;
    base_ = in.ack;
  }
  if (!in.streamSize) return true;
  // The sender's base moves only on acknowledgements from this side, so it cannot properly be past
  // received_; bytes in between could not be recovered.
  if (after(in.streamBase, received_)) {
    fault = "a stream that starts past what was received";
    return false;
  }
  const std::uint32_t end = in.streamBase + in.streamSize;
  if (!after(end, received_)) return true;
  // Repeated bytes are skipped: with received_ at 100, a stream of 25 bytes from 90 ends at 115,
  // so 10 are skipped, 15 are fresh and received_ becomes 115.
  const std::uint32_t skip = received_ - in.streamBase;
  fresh = in.stream + skip;
  freshSize = in.streamSize - skip;
  received_ = end;
  return true;
}

SlaveReliableDelivery::SlaveLink::SlaveLink(const LinkRef& inner, SlaveReliableDelivery* shared,
                                            const mem::PoolRef& pool)
    : GenericLightweight(inner, inner->driver()->capabilities() | CAP_ORDERED | CAP_LOSSLESS, pool),
      shared_(shared) {}

void SlaveReliableDelivery::SlaveLink::send(LinkList*, const Fragment* packet) {
  if (getState() != LINK_OPEN) return;
  // Success means queued, not sent: the bytes leave with the next send on the master link. A full
  // ring closes the link, since dropping the message would break the lossless capability.
  if (shared_->queue(packet)) return;
  reportClosing("a message that does not fit the free stream buffer");
  close();
}

void SlaveReliableDelivery::SlaveLink::onPacket(const LinkRef&, const void* data, unsigned size) {
  if (getState() != LINK_OPEN) return;
  // A processor may drop the last outside reference while we deliver.
  LinkRef self(this);
  Incoming in;
  const char* fault = nullptr;
  const std::uint8_t* fresh;
  std::uint32_t freshSize;
  // take() has released lock_ when it returns, so processors called below may queue new messages.
  if (!parse(static_cast<const std::uint8_t*>(data), size, in, fault) || !shared_->take(in, fresh, freshSize, fault)) {
    reportClosing(fault);
    close();
    return;
  }
  // Fresh bytes start at a length prefix, because streams are sent in whole messages and received_
  // moves only to the end of a stream. The state is tested each time as a processor may close the
  // link.
  while (freshSize && getState() == LINK_OPEN) {
    std::uint32_t length;
    const unsigned lengthSize = varint::decode(fresh, freshSize, length);
    // The prefix was decoded within freshSize, so the subtraction cannot wrap.
    if (lengthSize == 0 || length > freshSize - lengthSize) {
      reportClosing("a message that runs past its stream");
      close();
      return;
    }
    deliver(fresh + lengthSize, length);
    fresh += lengthSize + length;
    freshSize -= lengthSize + length;
  }
}

SlaveReliableDelivery::MasterLink::MasterLink(const LinkRef& inner, SlaveReliableDelivery* shared,
                                              const mem::PoolRef& pool)
    : GenericLightweight(inner, inner->driver()->capabilities(), pool), shared_(shared) {}

// The unacknowledged stream goes out from the ring itself, in one range or
// two when it wraps; the lock stays held until the inner send returns.
void SlaveReliableDelivery::MasterLink::send(LinkList* targets, const Fragment* packet) {
  if (getState() != LINK_OPEN) return;
  SlaveReliableDelivery& s = *shared_;
  std::lock_guard guard(s.lock_);
  std::uint8_t header[kMaxHeader];
  writeBig32(header, s.received_);
  // n counts the base as well: ten queued bytes give 14, an empty ring gives 0.
  const std::uint32_t n = s.used_ ? s.used_ + kBaseSize : 0;
  unsigned headerSize = kAckSize + varint::encode(n, header + kAckSize);
  if (n) {
    writeBig32(header + headerSize, s.base_);
    headerSize += kBaseSize;
  }
  const std::uint32_t toEnd = static_cast<std::uint32_t>(s.bufferEnd_ - s.readPos_);
  const std::uint32_t firstSize = s.used_ < toEnd ? s.used_ : toEnd;
  // The chain is built from its tail: header, bytes from readPos_, wrapped bytes, packet, with
  // empty ranges left out. With ten bytes from position 12 of a 16-byte ring, first holds 4 and
  // wrapped 6. Sending releases nothing; only an acknowledgement in take() does.
  Fragment wrapped{nullptr, packet, s.bufferStart_, s.used_ - firstSize};
  Fragment first{nullptr, wrapped.size ? &wrapped : packet, s.readPos_, firstSize};
  Fragment root{nullptr, firstSize ? &first : packet, header, headerSize};
  forward(targets, &root);
}

void SlaveReliableDelivery::MasterLink::onPacket(const LinkRef&, const void* data, unsigned size) {
  if (getState() != LINK_OPEN) return;
  Incoming in;
  const char* fault = nullptr;
  // Parsed again only to find where the header ends; the acknowledgement and the stream are the
  // slave link's work.
  if (!parse(static_cast<const std::uint8_t*>(data), size, in, fault)) {
    reportClosing(fault);
    close();
    return;
  }
  // parse() keeps headerSize within size, so the difference cannot wrap; it is 0 when the packet
  // carried no payload, and an empty one is delivered.
  deliver(static_cast<const std::uint8_t*>(data) + in.headerSize, size - in.headerSize);
}

}  // namespace net::core::drivers
