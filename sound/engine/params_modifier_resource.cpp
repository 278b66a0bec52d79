/*
 * Changes a tree node's offsets and queues the node and its descendants for the engine's refresh,
 * since their instances sum offsets up the parent chain.
 */
#include "sound/engine/params_modifier_resource.h"

#include "datacompile/type/compiled_type.h"
#include "sound/engine/params_modifier_resource_ptr.h"
#include "sound/sound_engine.h"

namespace sound::engine {

DATACOMPILE_REGISTER(ParamsModifierResource);
DATACOMPILE_REGISTER(ParamsModifierResourcePtr);
DATACOMPILE_REGISTER(ValueModifierResource);
DATACOMPILE_REGISTER(RegulatedValueModifierResource);

void ParamsModifierResource::markChanged() {
  SoundEngine* engine = SoundEngine::instance();
  if (!engine || isLinked()) return;
  // Queued before the children are visited; the link then marks the node as done for later calls.
  engine->queueDirtyNode(this);
  for (const ParamsModifierResourcePtr& child : children)
    if (child.resource) child->markChanged();
}

void ParamsModifierResource::setVolumeOffset(float value, bool absolute) {
  // From -6, a value of 2 gives 2 when absolute and -4 otherwise.
  volume.offset = absolute ? value : volume.offset + value;
  markChanged();
}

void ParamsModifierResource::setPitchOffset(float value, bool absolute) {
  pitch.offset = absolute ? value : pitch.offset + value;
  markChanged();
}

}  // namespace sound::engine
