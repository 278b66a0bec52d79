#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "anim/clip/clip.h"
#include "anim/pose/pose.h"

// Clips made in memory for the tests, owning their blocks.
namespace cliptest {

// A block of the given bytes from the aligned allocator, which the clip frees.
anim::ClipDataByte* block(const void* bytes, std::size_t size);
anim::ClipDataByte* floats(std::initializer_list<float> values);
anim::ClipDataByte* bytes(std::initializer_list<std::uint8_t> values);
anim::ClipDataByte* words(std::initializer_list<std::uint32_t> header, std::initializer_list<std::uint32_t> keys);

// A raw track whose translation moves along x by one a key, rotation and
// scale constant.
void rawTrack(anim::ClipUniform::Entry& e, std::uint32_t keys, float offset);

bool marked(const void* value);

}  // namespace cliptest
