/*
 * Picks items at random while keeping the recent ones at the front of the array, out of the draw.
 * Each call swaps its pick into one of those front slots, and the item that held the slot returns
 * to the choice. The order and counters belong to the resource, so its instances share them.
 */
#include "sound/engine/random_standard_player_resource.h"

#include <algorithm>
#include <utility>

#include "datacompile/type/compiled_type.h"
#include "math/random/random.h"
#include "sound/engine/composite_audio_instance.h"

namespace sound::engine {

DATACOMPILE_REGISTER(RandomStandardPlayerResource);

AudioInstance* RandomStandardPlayerResource::play(const EmitterParameters& parameters) {
  return CompositeAudioInstance<RandomStandardPlayerResource>::create(this, parameters, repeatCount);
}

std::uint32_t RandomStandardPlayerResource::typeId() const { return datacompile::makeRttiDef(kRttiName); }

AudioResource* RandomStandardPlayerResource::nextItem() {
  std::uint32_t n = items.size();
  if (n == 0) return nullptr;
  // At most all items but one are excluded, so there is always a choice.
  std::uint32_t limit = std::min(noRepeat, n - 1);
  excluded = std::min(excluded, limit);
  if (position >= std::max(excluded, 1u)) position = 0;
  auto r = static_cast<std::uint32_t>(math::rand15());
  // With 5 items and excluded at 2, the draw covers indices 2 to 4 while position alternates
  // between slots 0 and 1.
  std::uint32_t i = excluded + r % (n - excluded);
  AudioResource* item = items[i].as<AudioResource>();
  std::swap(items[i], items[position]);
  ++position;
  if (excluded < limit) ++excluded;
  if (position >= excluded) position = 0;
  return item;
}

}  // namespace sound::engine
