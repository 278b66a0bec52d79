#pragma once

#include <cstdint>
#include <cstring>

#include "math/types/quaternion.h"
#include "math/types/vector4.h"

// A pose: bone transforms, two root records and float channels, all in one
// 16-byte aligned block. A value whose first word is the not-animated marker
// is left alone by the blends: the other input wins.
namespace anim {

inline constexpr std::uint32_t kNotAnimated = 0xFEFEFEFEu;

inline bool isMarked(const void* value) {
  std::uint32_t word;
  std::memcpy(&word, value, sizeof word);
  return word == kNotAnimated;
}
inline void mark(void* value) { std::memcpy(value, &kNotAnimated, sizeof kNotAnimated); }

// Translation, rotation (scalar part first), scale; the fourth lanes of
// translation and scale carry nothing one may rely on.
struct alignas(16) BoneTransform {
  math::Vector4 translation;
  math::Quaternion rotation;
  math::Vector4 scale;
};
static_assert(sizeof(BoneTransform) == 48);

// Only the first 16 bytes carry a translation; the record keeps a bone's size.
using RootRecord = BoneTransform;

struct BlendRecord;
struct MaskRecord;

class Pose {
 public:
  // A pose over memory it does not own; setBuffer lays it out.
  Pose() = default;
  Pose(std::uint32_t boneCount, std::uint32_t channelCount, void* memory) : boneCount_(boneCount), channelCount_(channelCount) {
    setBuffer(memory);
  }
  // Owns its block (none when the pool refuses: every accessor gives null).
  Pose(std::uint32_t boneCount, std::uint32_t channelCount);
  ~Pose();
  Pose(const Pose&) = delete;
  Pose& operator=(const Pose&) = delete;

  static std::uint32_t byteSize(std::uint32_t boneCount, std::uint32_t channelCount);
  std::uint32_t byteSize() const { return byteSize(boneCount_, channelCount_); }
  // Lays bones, root records and channels over memory, 16-byte aligned, of byteSize() bytes.
  void setBuffer(void* memory);
  // For a pose laid over foreign memory.
  void setCounts(std::uint32_t boneCount, std::uint32_t channelCount) {
    boneCount_ = boneCount;
    channelCount_ = channelCount;
  }

  std::uint32_t boneCount() const { return boneCount_; }
  std::uint32_t channelCount() const { return channelCount_; }
  std::int32_t rootIndex() const { return rootIndex_; }
  void setRootIndex(std::int32_t index) { rootIndex_ = index; }

  BoneTransform* bone(std::uint32_t i) const { return bones_ && i < boneCount_ ? &bones_[i] : nullptr; }
  float* channel(std::uint32_t i) const { return channels_ && i < channelCount_ ? &channels_[i] : nullptr; }
  RootRecord* rootPosition() const { return rootPosition_; }
  RootRecord* rootDelta() const { return rootDelta_; }
  bool valid() const { return bones_ != nullptr; }

  // The marker into every bone, every channel and both root records.
  void fillNotAnimated();

  // Code 4: R = X with the values whose mask bits are clear marked.
  static void copyMasked(const MaskRecord& record, Pose& out, const Pose& in);
  // Code 3: out = A blended towards B by the record's weight and mode.
  static void blend(const BlendRecord& record, Pose& out, const Pose& a, const Pose& b);

 private:
  void* block_ = nullptr;
  BoneTransform* bones_ = nullptr;
  RootRecord* rootPosition_ = nullptr;
  RootRecord* rootDelta_ = nullptr;
  float* channels_ = nullptr;
  std::int32_t rootIndex_ = -1;
  std::uint32_t boneCount_ = 0;
  std::uint32_t channelCount_ = 0;
};

enum BlendMode : std::uint32_t { kBlend = 0, kAdd = 1, kSubtract = 2 };

struct BlendRecord {
  float weight;
  std::uint32_t mode;
};

// Bit i keeps bone i, bit boneCount + j channel j, bit rootIndex the root
// records; bits run from bit 0 of byte 0 upwards. Bits from bitCount on count as clear.
struct MaskRecord {
  const std::uint8_t* bits;
  std::uint32_t bitCount;
};

// The Hamilton product, scalar part first.
math::Quaternion quaternionProduct(const math::Quaternion& p, const math::Quaternion& q);
math::Quaternion quaternionConjugate(const math::Quaternion& q);

}  // namespace anim
