/*
 * Keeps an instance on its resource's list for its whole life; the destructor still uses the
 * resource, so the resource must outlive its instances.
 */
#include "sound/engine/audio_instance.h"

#include "datacompile/rtti/rtti_table.h"
#include "sound/engine/audio_resource.h"

namespace sound::engine {

AudioInstance::AudioInstance(AudioResource* resource) : resource_(resource) { resource->instances.append(this); }

AudioInstance::~AudioInstance() { resource_->instances.remove(this); }

std::uint32_t AudioInstance::typeId() const { return datacompile::makeRttiDef(kRttiName); }

}  // namespace sound::engine
