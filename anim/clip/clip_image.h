#pragma once

#include <cstddef>
#include <cstdint>

#include "anim/clip/clip.h"

// Loading a clip set image. The relocation checks every stored pointer; the
// clip samplers read further, by the counts and flags of each track, so a
// set is taken only when every block they can reach lies in the set's data.
namespace anim {

// Bytes of a track's translation, rotation and scale blocks by its flags and keys.
struct TrackBlockSizes {
  std::uint32_t translation;
  std::uint32_t rotation;
  std::uint32_t scale;
};
TrackBlockSizes trackBlockSizes(std::uint8_t flags, std::uint32_t keys);

// Relocates a blob-form image whose root is a clip set and checks its clips;
// the set, or null when refused (reported, the image unrelocated).
ClipSet* loadClipSetImage(void* blob, std::size_t size);
// Releases a set loadClipSetImage gave.
void releaseClipSetImage(void* blob, std::size_t size);

}  // namespace anim
