#pragma once

#include <cstdint>
#include <cstring>

#include "anim/pose/operation_queue.h"
#include "anim/pose/pose.h"

// How the records lie in a queue's buffer: the code word, then the fields in
// order without padding, pointers native. Read and written with memcpy.
namespace anim::records {

inline constexpr std::uint32_t kEmptyStored = 4;
inline constexpr std::uint32_t kSampleStored = 4 + 4 + 4 + sizeof(void*) + sizeof(void*) + 4 + 4;
inline constexpr std::uint32_t kBlendStored = 4 + 4 + 4;
inline constexpr std::uint32_t kMaskStored = 4 + sizeof(void*) + 4;

template <typename T>
std::uint8_t* put(std::uint8_t* at, const T& value) {
  std::memcpy(at, &value, sizeof value);
  return at + sizeof value;
}
template <typename T>
const std::uint8_t* get(const std::uint8_t* at, T& value) {
  std::memcpy(&value, at, sizeof value);
  return at + sizeof value;
}

inline void storeSample(std::uint8_t* at, std::uint32_t code, const SampleRecord& r) {
  at = put(put(put(at, code), r.boneCount), r.channelCount);
  put(put(put(put(at, r.clip), r.mapping), r.time), r.step);
}
inline SampleRecord loadSample(const std::uint8_t* at) {
  SampleRecord r;
  at = get(get(get(at + 4, r.boneCount), r.channelCount), r.clip);
  get(get(get(at, r.mapping), r.time), r.step);
  return r;
}

inline void storeBlend(std::uint8_t* at, const BlendRecord& r) { put(put(put(at, std::uint32_t{kOpBlend}), r.weight), r.mode); }
inline BlendRecord loadBlend(const std::uint8_t* at) {
  BlendRecord r;
  get(get(at + 4, r.weight), r.mode);
  return r;
}

inline void storeMask(std::uint8_t* at, const MaskRecord& r) {
  put(put(put(at, std::uint32_t{kOpMask}), r.bits), r.bitCount);
}
inline MaskRecord loadMask(const std::uint8_t* at) {
  MaskRecord r;
  get(get(at + 4, r.bits), r.bitCount);
  return r;
}

// Stored size of a record by its code; 0 for a code no push writes.
inline std::uint32_t storedSize(std::uint32_t code) {
  switch (code) {
    case kOpEmpty: return kEmptyStored;
    case kOpSampleKeyed:
    case kOpSampleUniform: return kSampleStored;
    case kOpBlend: return kBlendStored;
    case kOpMask: return kMaskStored;
    default: return 0;
  }
}

}  // namespace anim::records
