/*
 * Passes parameter changes on to live instances and supplies the base play, which makes nothing.
 */
#include "sound/engine/audio_resource.h"

#include "datacompile/type/compiled_type.h"

namespace sound::engine {

DATACOMPILE_REGISTER(AudioResource);
DATACOMPILE_REGISTER(PlayList);

void AudioResource::onParametersChanged() {
  // The list item's owner() is the instance itself, not its listener. The next link is read after
  // the call, so a refresh must not destroy the instance.
  for (PlayListItem* i = instances.first(); i != PlayList::end(); i = i->next) i->owner()->refreshParameters();
}

AudioInstance* AudioResource::play(const EmitterParameters&) { return nullptr; }

std::uint32_t AudioResource::typeId() const { return datacompile::makeRttiDef(kRttiName); }

}  // namespace sound::engine
