/*
 * Steps a cursor kept in the resource through the items, either round or back and forth. The sign
 * of the cursor holds the direction in the second case, so no separate flag is needed.
 */
#include "sound/engine/sequence_player_resource.h"

#include "datacompile/type/compiled_type.h"
#include "sound/engine/composite_audio_instance.h"

namespace sound::engine {

template <int Loop>
AudioInstance* SequencePlayerResource<Loop>::play(const EmitterParameters& parameters) {
  return CompositeAudioInstance<SequencePlayerResource>::create(this, parameters, repeatCount);
}

template <int Loop>
std::uint32_t SequencePlayerResource<Loop>::typeId() const {
  return datacompile::rttiDefOf<SequencePlayerResource>();
}

template <>
AudioResource* SequencePlayerResource<1>::nextItem() {
  auto n = static_cast<std::int32_t>(items.size());
  if (n == 0) return nullptr;
  // A cursor outside the items starts over at the first.
  if (cursor < 0 || cursor >= n) cursor = 0;
  AudioResource* item = items[static_cast<std::uint32_t>(cursor)].as<AudioResource>();
  if (++cursor == n) cursor = 0;
  return item;
}

template <>
AudioResource* SequencePlayerResource<0>::nextItem() {
  auto n = static_cast<std::int32_t>(items.size());
  if (n == 0) return nullptr;
  // One item has no way back: turning would point before the first.
  if (n == 1 || cursor >= n || cursor < 2 - n) cursor = 0;
  // The increment brings a negative cursor towards 0, where the forward pass begins again with the
  // first item.
  if (cursor < 0) return items[static_cast<std::uint32_t>(-cursor++)].as<AudioResource>();
  AudioResource* item = items[static_cast<std::uint32_t>(cursor)].as<AudioResource>();
  // With 4 items the cursor runs 0, 1, 2, 3, -2, -1, 0: the turn skips the last item, so neither
  // end plays twice in a row.
  if (++cursor == n) cursor = n == 1 ? 0 : 2 - n;
  return item;
}

template class SequencePlayerResource<0>;
template class SequencePlayerResource<1>;

DATACOMPILE_REGISTER(PingPongSequence);
DATACOMPILE_REGISTER(LoopSequence);

}  // namespace sound::engine
