/*
 * Puts a varint length in front of each outgoing message and uses it to cut the incoming bytes
 * back into messages, however the inner link splits them. onPacket() is a state machine:
 * readLength() collects the prefix, then the body is delivered directly or gathered in current_,
 * and resetMessage() starts the next one. All progress is kept in the link's fields, so a prefix
 * or body may continue in a later call. After fail(), input is ignored until recycle().
 */
#include "net/core/drivers/reliable_boundary.h"

#include <cstring>

#include "core/log/log_sink.h"
#include "core/mem/allocation.h"
#include "net/core/detail/new_driver.h"
#include "net/core/fragments.h"
#include "net/core/varint.h"

namespace net::core::drivers {

namespace {

constexpr std::uint8_t kMaxShift = 7 * varint::kMaxBytes;

}  // namespace

ReliableBoundaryLink::~ReliableBoundaryLink() { freeHeapBuffer(); }

void ReliableBoundaryLink::onPacket(const LinkRef&, const void* data, unsigned size) {
  if (failed_) return;
  // A processor may drop the last outside reference while we deliver.
  LinkRef self(this);
  const auto* p = static_cast<const std::uint8_t*>(data);
  const std::uint8_t* end = p + size;
  while (p < end) {
    if (!lengthComplete_ && !readLength(p, end)) return;
    auto unread = static_cast<std::uint32_t>(end - p);
    // Also taken for an empty message, and for a message whose prefix ended the previous piece,
    // since none of its body has been stored yet.
    if (received_ == 0 && length_ <= unread) {
      // Whole in this piece: straight from the inner link's bytes.
      const std::uint8_t* message = p;
      std::uint32_t length = length_;
      resetMessage();
      p += length;
      deliver(message, length);
      continue;
    }
    // Room for the whole message is made before its first byte is stored, so the buffer never
    // moves in the middle of a message.
    if (received_ == 0 && capacity() < length_ && !makeRoom()) return;
    std::uint32_t take = length_ - received_ < unread ? length_ - received_ : unread;
    std::memcpy(current_ + received_, p, take);
    p += take;
    received_ += take;
    if (received_ < length_) continue;
    std::uint32_t length = length_;
    // Clears only the counters; the bytes in current_ stay in place for the delivery, and the
    // length was saved above.
    resetMessage();
    deliver(current_, length);
  }
}

// Adds seven bits per byte, lowest group first: AC 02 gives 44, then 44 + (2 << 7) = 300. length_
// and shift_ survive between calls, so running out of data returns false without failing the link.
bool ReliableBoundaryLink::readLength(const std::uint8_t*& p, const std::uint8_t* end) {
  while (p < end) {
    std::uint8_t byte = *p++;
    // Computed in 64 bits because the fifth group is shifted by 28 and can reach beyond 32 bits.
    // Later groups can only enlarge the value, so the limit can be tested after every byte.
    std::uint64_t length = length_ | std::uint64_t{byte & 0x7Fu} << shift_;
    if (length > owner().maxMessage()) {
      vel::logSinkf(vel::MSG_ERROR, "net", "message framing: a message of %llu bytes or more is announced, above %u",
                    static_cast<unsigned long long>(length), owner().maxMessage());
      fail();
      return false;
    }
    length_ = static_cast<std::uint32_t>(length);
    shift_ = static_cast<std::uint8_t>(shift_ + 7);
    if (!(byte & 0x80)) {
      lengthComplete_ = true;
      return true;
    }
    // Reached when the fifth byte still has its continuation bit set: shift_ is then 5 * 7 = 35.
    if (shift_ == kMaxShift) {
      vel::logSinkf(vel::MSG_ERROR, "net", "message framing: a length prefix runs past %u bytes", varint::kMaxBytes);
      fail();
      return false;
    }
  }
  return false;
}

bool ReliableBoundaryLink::makeRoom() {
  void* grown = owner().pool()->reallocate(heap_, length_, 4, mem::ownCodeAddress(), mem::kKindRaw);
  if (!grown) {
    vel::logSinkf(vel::MSG_ERROR, "net", "message framing: no buffer for a message of %u bytes", length_);
    fail();
    return false;
  }
  // The fields change only after success, so on failure heap_ still names the old buffer for
  // freeHeapBuffer().
  heap_ = static_cast<std::uint8_t*>(grown);
  heapCapacity_ = length_;
  current_ = heap_;
  return true;
}

void ReliableBoundaryLink::resetMessage() {
  received_ = 0;
  length_ = 0;
  shift_ = 0;
  lengthComplete_ = false;
}

void ReliableBoundaryLink::freeHeapBuffer() {
  if (heap_) owner().pool()->free(heap_, mem::ownCodeAddress(), mem::kKindRaw);
  heap_ = nullptr;
  heapCapacity_ = 0;
  // current_ must leave the heap buffer together with it, or capacity() and the next copy would
  // use freed memory.
  current_ = inline_;
}

void ReliableBoundaryLink::fail() {
  // The rest of the stream has no known boundaries left.
  failed_ = true;
  close();
}

void ReliableBoundaryLink::recycle() {
  freeHeapBuffer();
  resetMessage();
  failed_ = false;
  WrappingLink::recycle();
}

cstl::RefPtr<ReliableBoundary> ReliableBoundary::create(Driver* inner, std::uint32_t linkCount,
                                                        const mem::PoolRef& pool, std::uint32_t maxMessage) {
  if (!inner) return {};
  return detail::newDriver<ReliableBoundary>(pool, inner, linkCount, pool, maxMessage);
}

ReliableBoundary::ReliableBoundary(Driver* inner, std::uint32_t linkCount, const mem::PoolRef& pool,
                                   std::uint32_t maxMessage)
    : WrappingBaseWithLinks(inner, linkCount, inner->capabilities() | CAP_BOUNDARIES, innerSourceMode(inner), pool),
      maxMessage_(maxMessage) {}

void ReliableBoundary::send(LinkList* targets, const Fragment* packet) {
  std::uint64_t total = 0;
  auto sum = [&total](const void*, std::uint32_t size) {
    total += size;
    return true;
  };
  forEachRange(packet, sum);
  // The prefix is encoded from a 32-bit value, so a larger total would be cut short and announce
  // the wrong length. maxMessage() is applied by readLength() on the receiving side.
  if (total > 0xFFFFFFFFu) {
    vel::logSinkf(vel::MSG_ERROR, "net", "message framing: a message of %llu bytes cannot be framed: not sent",
                  static_cast<unsigned long long>(total));
    return;
  }
  std::uint8_t prefix[varint::kMaxBytes];
  // The prefix becomes a fragment with the packet behind it, so the payload is not copied. Both
  // live on the stack and are valid only until forward() returns.
  Fragment framed{nullptr, packet, prefix, varint::encode(static_cast<std::uint32_t>(total), prefix)};
  forward(targets, &framed);
}

}  // namespace net::core::drivers
