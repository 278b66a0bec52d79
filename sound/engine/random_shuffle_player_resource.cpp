#include "sound/engine/random_shuffle_player_resource.h"

#include <algorithm>
#include <utility>

#include "datacompile/type/compiled_type.h"
#include "math/random/random.h"
#include "sound/engine/composite_audio_instance.h"

namespace sound::engine {

DATACOMPILE_REGISTER(RandomShufflePlayerResource);

AudioInstance* RandomShufflePlayerResource::play(const EmitterParameters& parameters) {
  return CompositeAudioInstance<RandomShufflePlayerResource>::create(this, parameters, repeatCount);
}

std::uint32_t RandomShufflePlayerResource::typeId() const { return datacompile::makeRttiDef(kRttiName); }

AudioResource* RandomShufflePlayerResource::nextItem() {
  std::uint32_t n = items.size();
  if (n == 0) return nullptr;
  // The choice range stays one item at least: a pass blocks no more than all
  // but one, and a count the image brought in that says otherwise starts over.
  if (position >= n) position = 0;
  blocked = std::min(blocked, n - 1 - position);
  auto r = static_cast<std::uint32_t>(math::rand15());
  std::uint32_t i = position + r % (n - blocked - position);
  std::swap(items[i], items[position]);
  AudioResource* item = items[position].as<AudioResource>();
  if (++position == n) {
    position = 0;
    blocked = std::min(noRepeat, n - 1);
  } else if (blocked > 0) {
    --blocked;
  }
  return item;
}

}  // namespace sound::engine
