#pragma once

#include <cstdint>
#include <tuple>
#include <type_traits>

#include "datacompile/cstl/pointer.h"
#include "datacompile/type/describe.h"
#include "sound/engine/array.h"
#include "sound/engine/audio_resource.h"

namespace sound::engine {

// Plays its items one at a time in a fixed order: Loop 1 goes round
// (0, 1, 2, 0, ...), Loop 0 goes back and forth (0, 1, 2, 1, 0, ...). The
// cursor is the resource's, so instances of one sequence take turns on it.
template <int Loop>
class SequencePlayerResource : public AudioResource {
 public:
  static constexpr const char* kRttiName = "sound::engine::SequencePlayerResource";
  using RttiArguments = std::tuple<std::integral_constant<int, Loop>>;
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<AudioResource>, &SequencePlayerResource::items, &SequencePlayerResource::cursor,
      &SequencePlayerResource::repeatCount);
  }

  SequencePlayerResource() = default;
  explicit SequencePlayerResource(const datacompile::FieldVisitor& v) : AudioResource(v) {}

  AudioInstance* play(const EmitterParameters& parameters) override;
  std::uint32_t typeId() const override;
  // The item to play next; null without items.
  AudioResource* nextItem();

  Array<cstl::Pointer<char>> items;  // audio resources
  // Loop 1: the next index. Loop 0: the next index, or minus it on the way back.
  std::int32_t cursor = 0;
  std::int32_t repeatCount = 0;
};

using PingPongSequence = SequencePlayerResource<0>;
using LoopSequence = SequencePlayerResource<1>;

template <>
AudioResource* SequencePlayerResource<0>::nextItem();
template <>
AudioResource* SequencePlayerResource<1>::nextItem();

extern template class SequencePlayerResource<0>;
extern template class SequencePlayerResource<1>;

}  // namespace sound::engine
