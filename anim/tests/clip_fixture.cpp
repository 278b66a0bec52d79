/*
 * Builds track data for test clips: each helper gathers its values and hands them to one routine,
 * which copies them into a 16-byte aligned block for the clip to own.
 */
#include "clip_fixture.h"

#include <cstring>
#include <vector>

#include "datacompile/block/block.h"

namespace cliptest {

anim::ClipDataByte* block(const void* bytes, std::size_t size) {
  auto* b = static_cast<anim::ClipDataByte*>(datacompile::allocBlockAligned(16, size));
  std::memcpy(b, bytes, size);
  return b;
}

anim::ClipDataByte* floats(std::initializer_list<float> values) {
  return block(values.begin(), values.size() * sizeof(float));
}

anim::ClipDataByte* bytes(std::initializer_list<std::uint8_t> values) { return block(values.begin(), values.size()); }

anim::ClipDataByte* words(std::initializer_list<std::uint32_t> header, std::initializer_list<std::uint32_t> keys) {
  std::vector<std::uint32_t> all(header);
  all.insert(all.end(), keys);
  return block(all.data(), all.size() * 4);
}

// Translation has one x, y, z triple per key, so offset 10 with 3 keys gives x of 10, 11 and 12,
// while rotation and scale hold one value each under the constant flags. The count is stored in 16
// bits, so keys must not exceed 65535.
void rawTrack(anim::ClipUniform::Entry& e, std::uint32_t keys, float offset) {
  std::vector<float> t;
  for (std::uint32_t k = 0; k < keys; ++k) t.insert(t.end(), {offset + static_cast<float>(k), 0, 0});
  e.flags = anim::ClipUniform::kConstantRotation | anim::ClipUniform::kConstantScale;
  e.keys = static_cast<std::uint16_t>(keys);
  e.translation = block(t.data(), t.size() * sizeof(float));
  e.rotation = floats({1, 0, 0, 0});
  e.scale = floats({1, 1, 1});
}

bool marked(const void* value) { return anim::isMarked(value); }

}  // namespace cliptest
