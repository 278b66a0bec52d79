#pragma once

#include <cstdint>

#include "datacompile/cstl/pointer.h"
#include "datacompile/type/describe.h"
#include "sound/engine/array.h"
#include "sound/engine/audio_resource.h"

namespace sound::engine {

// Plays its items one at a time, each chosen freely but for the noRepeat
// played last.
class RandomStandardPlayerResource : public AudioResource {
 public:
  static constexpr const char* kRttiName = "sound::engine::RandomStandardPlayerResource";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<AudioResource>, &RandomStandardPlayerResource::items, &RandomStandardPlayerResource::noRepeat,
      &RandomStandardPlayerResource::excluded, &RandomStandardPlayerResource::position,
      &RandomStandardPlayerResource::repeatCount);
  }

  RandomStandardPlayerResource() = default;
  explicit RandomStandardPlayerResource(const datacompile::FieldVisitor& v) : AudioResource(v) {}

  // A player instance; its first item is chosen when it first plays.
  AudioInstance* play(const EmitterParameters& parameters) override;
  std::uint32_t typeId() const override;
  // The item to play next, reordering the items in place; null without items.
  AudioResource* nextItem();

  Array<cstl::Pointer<char>> items;  // audio resources
  std::uint32_t noRepeat = 0;
  std::uint32_t excluded = 0;  // the first excluded items are out of the choice
  std::uint32_t position = 0;  // the excluded slot the next choice takes
  std::int32_t repeatCount = 0;
};

}  // namespace sound::engine
