#pragma once

#include <cstdint>

#include "datacompile/image/field_visitor.h"
#include "datacompile/type/describe.h"

// The operations of one evaluation, written by the graph's nodes and run by
// executeOperations as a stack machine over poses:
//   0 push a pose with nothing animated
//   1 sample a keyed clip into a new pose, 2 sample a uniform clip
//   3 blend the two topmost poses, 4 mask the topmost pose
// Records are stored back to back with native pointers, but room and use are
// counted in the sizes the records have with 4-byte pointers (4, 28, 12 and
// 8 bytes), so a queue holds as many records here as the data expects. The
// buffer keeps twice the capacity: a mask grows most, from 8 to 16 bytes (it
// carries its bit count, so a mask shorter than the pose is never read past).
namespace anim {

class Clip;
struct NodeMapping;

enum OperationCode : std::uint32_t { kOpEmpty = 0, kOpSampleKeyed = 1, kOpSampleUniform = 2, kOpBlend = 3, kOpMask = 4 };

class OperationQueue {
 public:
  static constexpr const char* kRttiName = "anim::OperationQueue";
  template <typename F>
  static void fields(F& f) {
    f(&OperationQueue::buffer_, &OperationQueue::used_, &OperationQueue::capacity_);
  }
  // No pointer can be stored: a queue in an image is empty and has no buffer.
  static bool check(const OperationQueue& queue) { return queue.buffer_ == nullptr && queue.used_ == 0; }

  // Counted sizes of the records.
  static constexpr std::uint32_t kEmptySize = 4;
  static constexpr std::uint32_t kSampleSize = 28;
  static constexpr std::uint32_t kBlendSize = 12;
  static constexpr std::uint32_t kMaskSize = 8;

  explicit OperationQueue(std::uint32_t capacity = 0);
  OperationQueue(const OperationQueue& other);
  OperationQueue& operator=(const OperationQueue& other);
  ~OperationQueue();

  void clear();
  std::uint32_t used() const { return used_; }
  std::uint32_t capacity() const { return capacity_; }
  bool empty() const { return used_ == 0; }

  // Each returns the stored record, or null when it did not fit: then the
  // rest of the room is filled with code-0 records and every later push
  // fails until the queue is cleared.
  void* pushEmpty();
  // Code 1 or 2 by the clip's kind, counts from the mapping when one is given;
  // null and nothing written for a clip of another kind.
  void* pushSample(const Clip* clip, const NodeMapping* mapping, float time, float step);
  void* pushBlend(float weight, std::uint32_t mode);
  // bitCount bits; values past them are not animated.
  void* pushMask(const std::uint8_t* mask, std::uint32_t bitCount);
  // Appends the records of another queue as one piece.
  void* appendQueue(const OperationQueue& other);

  // The stored records, end() bytes long.
  const std::uint8_t* records() const;
  std::uint32_t end() const;

 private:
  // length stored bytes that count as counted bytes.
  void* append(const void* bytes, std::uint32_t length, std::uint32_t counted);
  void allocate(std::uint32_t capacity);
  void release();
  void setEnd(std::uint32_t end);

  std::uint8_t* buffer_ = nullptr;  // a header with the stored length, then the records
  std::uint32_t used_ = 0;
  std::uint32_t capacity_ = 0;
};

// The fields of a sampling record.
struct SampleRecord {
  std::uint32_t boneCount;
  std::uint32_t channelCount;
  const Clip* clip;
  const NodeMapping* mapping;
  float time;
  float step;
};

}  // namespace anim
