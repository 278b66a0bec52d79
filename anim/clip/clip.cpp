/*
 * Builds and tears down uniform clips made at run time, and looks up names in name tables and clip
 * sets. The constructor gives a clip zeroed tables for the caller to fill; the destructor walks
 * them by the counts the constructor settled and frees the blocks before the table that points to
 * them. Lookups are linear and the first match wins.
 */
#include "anim/clip/clip.h"

#include <cstring>

#include "core/cstl/strings.h"
#include "datacompile/block/block.h"

namespace anim {

namespace {

void releaseAligned(void* block) {
  if (block) datacompile::freeBlockAligned(block);
}

template <typename T>
T* allocTable(std::uint32_t count) {
  return count ? static_cast<T*>(datacompile::allocZeroed(count, sizeof(T))) : nullptr;
}

}  // namespace

ClipUniform::ClipUniform(float duration, std::uint32_t boneCount, std::uint32_t channelCount, std::int32_t rootIndex,
                         std::uint32_t keyCount, float rate)
    : Clip(kClipUniform, duration, 0, 0, rootIndex), keyCount(keyCount), rate(rate) {
  // The parameters hide the members of the same name: boneCount here is the requested count, and
  // the member stays 0 until the table exists.
  tracks = allocTable<Entry>(boneCount);
  channels = allocTable<CustomEntry>(channelCount);
  // A table the pool refused leaves the clip without those tracks.
  this->boneCount = tracks ? boneCount : 0;
  this->channelCount = channels ? channelCount : 0;
}

ClipUniform::~ClipUniform() {
  for (std::uint32_t i = boneCount; i-- > 0;) {
    const Entry& e = tracks[i];
    bool shared = (e.flags & kSharedConstants) != 0;
    // Sharing covers constant components only: flags 0x84 keep the translation block but still
    // free rotation and scale.
    if (!(shared && (e.flags & kConstantTranslation))) releaseAligned(e.translation);
    if (!(shared && (e.flags & kConstantRotation))) releaseAligned(e.rotation);
    if (!(shared && (e.flags & kConstantScale))) releaseAligned(e.scale);
  }
  if (tracks) datacompile::freeBlock(tracks);
  for (std::uint32_t i = 0; i < channelCount; ++i) {
    releaseAligned(channels[i].reference);
    releaseAligned(channels[i].data);
  }
  if (channels) datacompile::freeBlock(channels);
  releaseAligned(rootKeys);
}

std::int32_t NameTable::find(const char* name) const {
  if (!name) return -1;
  for (std::uint32_t i = 0; i < count; ++i)
    if (entries[i].name && std::strcmp(entries[i].name, name) == 0) return static_cast<std::int32_t>(i);
  return -1;
}

Clip* ClipSet::find(const ClipSet* set, const char* name) {
  if (!set || !name) return nullptr;
  for (std::uint32_t i = 0; i < set->count; ++i) {
    const Entry& e = set->entries[i];
    // A match ends the search even if its clip is null, so a null result does not prove the name
    // absent.
    if (e.name && cstl::compareNoCase(e.name, name) == 0) return e.clip;
  }
  return nullptr;
}

}  // namespace anim
