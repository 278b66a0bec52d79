/*
 * Stores pose operations back to back in one aligned block, behind a header that holds their
 * stored length. Two measures run side by side: used_ and capacity_ are in counted bytes and
 * decide whether a record fits, while end() is in stored bytes and decides where it goes. Each
 * push builds its record in a local buffer and hands it to append, which is the one place that
 * checks room and advances both measures.
 */
#include "anim/pose/operation_queue.h"

#include <cstring>

#include "anim/clip/clip.h"
#include "anim/pose/operation_records.h"
#include "datacompile/block/block.h"

namespace anim {

namespace {

constexpr std::uint32_t kHeader = 16;
constexpr std::uint32_t kAlign = 16;

// No record stores more than twice its counted size: a sample goes from 28 to 36 bytes and a mask
// from 8 to 16 with 8-byte pointers. A check on counted bytes therefore also bounds the stored
// ones.
std::uint32_t storedRoom(std::uint32_t capacity) { return 2 * capacity + 4; }

}  // namespace

OperationQueue::OperationQueue(std::uint32_t capacity) { allocate(capacity); }

OperationQueue::OperationQueue(const OperationQueue& other) {
  allocate(other.capacity_);
  // The new queue has the same capacity and is empty, so the counted bytes of the other one fit.
  appendQueue(other);
}

OperationQueue& OperationQueue::operator=(const OperationQueue& other) {
  if (this == &other) return *this;
  release();
  allocate(other.capacity_);
  appendQueue(other);
  return *this;
}

OperationQueue::~OperationQueue() { release(); }

void OperationQueue::allocate(std::uint32_t capacity) {
  used_ = 0;
  capacity_ = capacity;
  buffer_ = nullptr;
  if (capacity == 0) return;
  buffer_ = static_cast<std::uint8_t*>(datacompile::allocBlockAligned(kAlign, kHeader + storedRoom(capacity)));
  if (!buffer_) {
    // With capacity 0 and no buffer, every push returns null instead of writing.
    capacity_ = 0;
    return;
  }
  setEnd(0);
}

void OperationQueue::release() {
  if (buffer_) datacompile::freeBlockAligned(buffer_);
  buffer_ = nullptr;
  used_ = capacity_ = 0;
}

void OperationQueue::clear() {
  used_ = 0;
  if (buffer_) setEnd(0);
}

const std::uint8_t* OperationQueue::records() const { return buffer_ ? buffer_ + kHeader : nullptr; }

std::uint32_t OperationQueue::end() const {
  if (!buffer_) return 0;
  std::uint32_t end;
  std::memcpy(&end, buffer_, sizeof end);
  return end;
}

void OperationQueue::setEnd(std::uint32_t end) { std::memcpy(buffer_, &end, sizeof end); }

void* OperationQueue::append(const void* bytes, std::uint32_t length, std::uint32_t counted) {
  if (!buffer_) return nullptr;
  std::uint32_t at = end();
  // used_ never exceeds capacity_, so the subtraction cannot wrap. With capacity 40 and one
  // sample, 28 are used and 36 stored; a second sample does not fit in the 12 left, so three zero
  // words follow, end becomes 48 and used_ 40.
  if (counted > capacity_ - used_) {
    // The rest of the room becomes code-0 records, as many as it counts.
    std::uint32_t words = (capacity_ - used_) / 4;
    std::memset(buffer_ + kHeader + at, 0, words * 4);
    setEnd(at + words * 4);
    used_ = capacity_;
    return nullptr;
  }
  std::uint8_t* to = buffer_ + kHeader + at;
  if (length) std::memcpy(to, bytes, length);
  setEnd(at + length);
  used_ += counted;
  return to;
}

void* OperationQueue::pushEmpty() {
  const std::uint32_t code = kOpEmpty;
  return append(&code, sizeof code, kEmptySize);
}

void* OperationQueue::pushSample(const Clip* clip, const NodeMapping* mapping, float time, float step) {
  if (!clip) return nullptr;
  std::uint32_t code;
  if (clip->kind == kClipUniform)
    code = kOpSampleUniform;
  else if (clip->kind == kClipKeyed)
    code = kOpSampleKeyed;
  else
    return nullptr;
  // Must match the counts the poses are meant to have; the executor lowers them to its output's
  // counts but never raises them.
  SampleRecord r{mapping ? mapping->boneCount : clip->boneCount, mapping ? mapping->channelCount : clip->channelCount,
                 clip, mapping, time, step};
  std::uint8_t bytes[records::kSampleStored];
  records::storeSample(bytes, code, r);
  return append(bytes, sizeof bytes, kSampleSize);
}

void* OperationQueue::pushBlend(float weight, std::uint32_t mode) {
  std::uint8_t bytes[records::kBlendStored];
  records::storeBlend(bytes, BlendRecord{weight, mode});
  return append(bytes, sizeof bytes, kBlendSize);
}

void* OperationQueue::pushMask(const std::uint8_t* mask, std::uint32_t bitCount) {
  std::uint8_t bytes[records::kMaskStored];
  // A null mask gets a bit count of 0, so every bit reads as clear and bits is never dereferenced.
  records::storeMask(bytes, MaskRecord{mask, mask ? bitCount : 0});
  return append(bytes, sizeof bytes, kMaskSize);
}

void* OperationQueue::appendQueue(const OperationQueue& other) {
  if (other.used_ == 0) return nullptr;
  // The whole piece goes in or none of it does: one check covers the sum of the other queue's
  // counted bytes.
  return append(other.records(), other.end(), other.used_);
}

}  // namespace anim
