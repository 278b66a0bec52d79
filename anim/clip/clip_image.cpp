/*
 * Turns a blob into a clip set that can be sampled in place, and back. After relocation each
 * non-null clip goes through ClipChecker, which tests the fields common to all clips and then, for
 * uniform clips, compares the extent of each block with the set's data run, using the sizes from
 * trackBlockSizes. The first complaint is reported, undoes the relocation and makes the load
 * return null.
 */
#include "anim/clip/clip_image.h"

#include <cmath>

#include "anim/clip/clip_keyed.h"
#include "datacompile/image/image_relocator.h"
#include "datacompile/report/report.h"
#include "datacompile/type/compiled_type.h"

namespace anim {

namespace {

class ClipChecker {
 public:
  ClipChecker(const datacompile::ImageRelocator& relocator, const ClipSet& set)
      : relocator_(relocator),
        start_(reinterpret_cast<std::uintptr_t>(set.data)),
        end_(start_ + (set.data ? set.dataSize : 0)) {}

  // Returns null for a clip that passes, else words that complete "clip N has ...". The negated
  // comparison also refuses NaN, for which every ordered comparison is false.
  const char* check(const Clip& clip) const {
    // A clip of no length holds its pose; one of negative or no finite length has no time at all.
    if (!(clip.duration >= 0) || !std::isfinite(clip.duration)) return "a duration that is negative or not a number";
    // The sign is tested before the cast, which would turn a negative index into a huge one. With
    // no bones only -1 passes.
    if (clip.rootIndex != -1 && (clip.rootIndex < 0 || static_cast<std::uint32_t>(clip.rootIndex) >= clip.boneCount))
      return "a root index that is no bone";
    if (clip.kind == kClipUniform) {
      const ClipUniform* uniform = relocator_.objectAt<ClipUniform>(&clip);
      return uniform ? checkUniform(*uniform) : "a uniform clip that is no uniform clip record";
    }
    if (clip.kind == kClipKeyed && !relocator_.objectAt<ClipKeyed>(&clip)) return "a keyed clip that is no keyed clip record";
    return nullptr;
  }

 private:
  bool inside(const void* block, std::uint64_t bytes) const {
    // Once at <= end_ holds, end_ - at cannot wrap, whereas at + bytes could. With the data at
    // 1000 to 1100, a block at 1090 of 12 bytes fails because only 10 remain.
    auto at = reinterpret_cast<std::uintptr_t>(block);
    return block && at >= start_ && at <= end_ && bytes <= end_ - at;
  }

  const char* checkUniform(const ClipUniform& clip) const {
    if (!(clip.rate >= 0) || !std::isfinite(clip.rate)) return "a key rate that is negative or not a number";
    for (std::uint32_t i = 0; i < clip.boneCount; ++i) {
      const ClipUniform::Entry& e = clip.tracks[i];
      // A track may store fewer keys than the clip, since the sampler then holds its last one; a
      // track of none would still have its first key read.
      if (e.keys == 0 || e.keys > clip.keyCount) return "a track whose keys are none or more than the clip's";
      TrackBlockSizes sizes = trackBlockSizes(e.flags, e.keys);
      if (!inside(e.translation, sizes.translation) || !inside(e.rotation, sizes.rotation) ||
          !inside(e.scale, sizes.scale))
        return "a track block outside the set's data";
    }
    // Held in 64 bits because 16 * keyCount would wrap in 32 bits from 2^28 keys on.
    const std::uint64_t values = clip.keyCount;
    for (std::uint32_t j = 0; j < clip.channelCount; ++j) {
      const ClipDataByte* data = clip.channels[j].data;
      if (data && !inside(data, 4 * values)) return "channel data outside the set's data";
    }
    if (clip.rootKeys && !inside(clip.rootKeys, 16 * values)) return "root keys outside the set's data";
    return nullptr;
  }

  const datacompile::ImageRelocator& relocator_;
  std::uintptr_t start_;
  std::uintptr_t end_;
};

}  // namespace

// These sizes mirror what TrackDecoder in the sampler reads, so a change to either layout must be
// made in both.
TrackBlockSizes trackBlockSizes(std::uint8_t flags, std::uint32_t keys) {
  const bool quantised = (flags & ClipUniform::kQuantised) != 0;
  // For 10 keys: 12 bytes when constant, 24 + 40 = 64 when quantised, 120 as plain floats.
  auto vector = [&](bool constant) { return constant ? 12u : quantised ? 24 + 4 * keys : 12 * keys; };
  TrackBlockSizes s;
  s.translation = vector((flags & ClipUniform::kConstantTranslation) != 0);
  bool constantRotation = (flags & ClipUniform::kConstantRotation) != 0;
  s.rotation = quantised ? (constantRotation ? 4 : 4 * keys) : (constantRotation ? 16 : 16 * keys);
  bool constantScale = (flags & ClipUniform::kConstantScale) != 0;
  if (flags & ClipUniform::kUniformScale)
    s.scale = constantScale ? 4 : quantised ? 8 + keys : 4 * keys;
  else
    s.scale = vector(constantScale);
  return s;
}

ClipSet* loadClipSetImage(void* blob, std::size_t size) {
  datacompile::ImageRelocator relocator;
  ClipSet* set = relocator.relocateBlob<ClipSet>(blob, size);
  if (!set) return nullptr;
  ClipChecker checker(relocator, *set);
  for (std::uint32_t i = 0; i < set->count; ++i) {
    const Clip* clip = set->entries[i].clip;
    const char* why = clip ? checker.check(*clip) : nullptr;
    if (why) {
      datacompile::reportError("clip set image refused: clip %u has %s", i, why);
      relocator.unrelocate(blob, size - 4);
      return nullptr;
    }
  }
  return set;
}

void releaseClipSetImage(void* blob, std::size_t size) {
  // A size below 4 would wrap in the subtraction that follows.
  if (!blob || size < 4) return;
  datacompile::ImageRelocator relocator;
  relocator.unrelocate(blob, size - 4);
}

}  // namespace anim
