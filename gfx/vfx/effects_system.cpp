/*
 * Creates the manager before the importer that feeds it and destroys them in reverse order. If the
 * importer cannot be created the manager is taken down again, so startup leaves both or neither.
 */
#include "gfx/vfx/effects_system.h"

#include "gfx/vfx/effects_holder_importer.h"
#include "gfx/vfx/effects_holder_manager.h"

namespace vfx {

namespace {

bool startEffects() {
  if (!EffectsHolderManager::create()) return false;
  if (EffectsHolderImporter::create()) return true;
  EffectsHolderManager::destroy();
  return false;
}

void stopEffects() {
  EffectsHolderImporter::destroy();
  EffectsHolderManager::destroy();
}

}  // namespace

gprj::SubsystemEntry effectsHolderEntry() {
  return {&startEffects, &stopEffects, nullptr, nullptr, "Failed to create the effects-holder manager"};
}

}  // namespace vfx
