/*
 * Turns a queue of recorded operations into one pose. Samples and empty records push poses onto a
 * stack laid over the caller's scratch, blends and masks pop their inputs and push the result, and
 * the last record writes straight into the output. Since only that last record touches the output,
 * each early return before it leaves the output unchanged.
 */
#include "anim/pose/execute.h"

#include <algorithm>
#include <cstdint>

#include "anim/clip/sample.h"
#include "anim/pose/operation_queue.h"
#include "anim/pose/operation_records.h"
#include "anim/pose/pose.h"

namespace anim {

namespace {

class PoseStack {
 public:
  PoseStack(const Pose& out, void* scratch, std::size_t size) : out_(out) {
    auto start = reinterpret_cast<std::uintptr_t>(scratch);
    // Rounds up to the next multiple of 16: a start ending in 0x05 moves to 0x10, which skips 11
    // bytes.
    std::uintptr_t aligned = (start + 15) & ~std::uintptr_t{15};
    std::size_t skipped = aligned - start;
    base_ = reinterpret_cast<std::uint8_t*>(aligned);
    // Scratch smaller than the skipped bytes counts as no room, since the unsigned subtraction
    // would wrap.
    usable_ = size > skipped ? size - skipped : 0;
    poseSize_ = Pose::byteSize(out.boneCount(), out.channelCount());
  }

  std::uint32_t depth() const { return depth_; }

  // False when the scratch has no room for it.
  bool push(Pose& pose) {
    if (cursor_ + poseSize_ > usable_) return false;
    lay(pose, cursor_);
    cursor_ += poseSize_;
    ++depth_;
    return true;
  }
  // The popped pose still points at its slot, so its contents stay readable until a later push
  // reuses the slot. The caller checks depth first.
  void pop(Pose& pose) {
    cursor_ -= poseSize_;
    --depth_;
    lay(pose, cursor_);
  }

 private:
  void lay(Pose& pose, std::size_t at) {
    // Counts go first, because setBuffer places the root records and channels by them.
    pose.setCounts(out_.boneCount(), out_.channelCount());
    pose.setRootIndex(-1);
    pose.setBuffer(base_ + at);
  }

  const Pose& out_;
  std::uint8_t* base_;
  std::size_t usable_;
  std::size_t cursor_ = 0;
  std::uint32_t poseSize_;
  std::uint32_t depth_ = 0;
};

void sample(std::uint32_t code, SampleRecord r, const Pose& out, Pose& into) {
  // A record never writes past the poses it samples into.
  r.boneCount = std::min(r.boneCount, out.boneCount());
  r.channelCount = std::min(r.channelCount, out.channelCount());
  if (code == kOpSampleUniform)
    sampleUniformClip(r, into);
  else
    sampleKeyedClip(r, into);
}

}  // namespace

void executeOperations(Pose& out, const OperationQueue& queue, void* scratch, std::size_t scratchSize) {
  const std::uint8_t* at = queue.records();
  const std::uint32_t end = queue.end();
  if (!at || end == 0 || !out.valid()) return;
  PoseStack stack(out, scratch, scratchSize);
  Pose top, below;
  std::uint32_t position = 0;
  while (position < end) {
    std::uint32_t code;
    records::get(at + position, code);
    std::uint32_t size = records::storedSize(code);
    // An unknown code has size 0 and would never advance; a record reaching past the end is not
    // read either.
    if (size == 0 || size > end - position) return;
    const std::uint8_t* record = at + position;
    const bool last = position + size == end;
    switch (code) {
      case kOpEmpty:
      case kOpSampleKeyed:
      case kOpSampleUniform: {
        Pose* into = &out;
        if (!last) {
          if (!stack.push(top)) return;
          into = &top;
        }
        if (code == kOpEmpty)
          into->fillNotAnimated();
        else
          sample(code, records::loadSample(record), out, *into);
        break;
      }
      case kOpBlend: {
        if (stack.depth() < 2) return;
        // The top comes off first, so it is the second input of the blend and the pose under it
        // the first.
        stack.pop(top);
        stack.pop(below);
        Pose* result = &out;
        if (!last) {
          // This push cannot fail: two slots were just freed. It lands on the slot below already
          // occupies, so the blend runs in place.
          stack.push(below);
          result = &below;
        }
        Pose::blend(records::loadBlend(record), *result, below, top);
        break;
      }
      case kOpMask: {
        if (stack.depth() < 1) return;
        stack.pop(top);
        Pose* result = &out;
        if (!last) {
          stack.push(top);
          result = &top;
        }
        Pose::copyMasked(records::loadMask(record), *result, top);
        break;
      }
    }
    position += size;
  }
}

}  // namespace anim
