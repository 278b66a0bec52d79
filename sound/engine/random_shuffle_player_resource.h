#pragma once

#include <cstdint>

#include "datacompile/cstl/pointer.h"
#include "datacompile/type/describe.h"
#include "sound/engine/array.h"
#include "sound/engine/audio_resource.h"

namespace sound::engine {

// Plays its items one at a time in shuffled passes: every item once a pass,
// and the last noRepeat of a pass not first in the next.
class RandomShufflePlayerResource : public AudioResource {
 public:
  static constexpr const char* kRttiName = "sound::engine::RandomShufflePlayerResource";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<AudioResource>, &RandomShufflePlayerResource::items, &RandomShufflePlayerResource::noRepeat,
      &RandomShufflePlayerResource::repeatCount, &RandomShufflePlayerResource::position,
      &RandomShufflePlayerResource::blocked);
  }

  RandomShufflePlayerResource() = default;
  explicit RandomShufflePlayerResource(const datacompile::FieldVisitor& v) : AudioResource(v) {}

  // A player instance; its first item is chosen when it first plays.
  AudioInstance* play(const EmitterParameters& parameters) override;
  std::uint32_t typeId() const override;
  // The item to play next, reordering the items in place; null without items.
  AudioResource* nextItem();

  Array<cstl::Pointer<char>> items;  // audio resources
  std::uint32_t noRepeat = 0;
  std::int32_t repeatCount = 0;  // items an instance plays after its first; -1 without end
  std::uint32_t position = 0;    // into the current pass
  std::uint32_t blocked = 0;     // items at the end of the array out of the choice
};

}  // namespace sound::engine
