/*
 * Creates and destroys the importers for the described records of a level, one factory per record
 * type. Each factory is a thin call into the scene library's importer template, which takes the
 * type from its argument. The group functions run the whole set, so start-up and shutdown need no
 * knowledge of the single types.
 */
#include "game/records/described_importers.h"

#include "scene/records/obj_importer.h"
#include "game/level/slo_mo_record.h"
#include "game/npc/npc_records.h"
#include "game/records/game_world_records.h"
#include "game/render/render_settings_record.h"
#include "input/vdm/vibra_action_data.h"

namespace game {

bool createRenderSettingsImporter() { return sei::createImporter<DescrRenderSettingsEIData>(); }
bool createSloMoImporter() { return sei::createImporter<DescrSloMoData>(); }
bool createLoadingScreenImporter() { return sei::createImporter<DescrLoadingScreenEIData>(); }
bool createPeopleImporter() { return sei::createImporter<npc::DescrPeopleEIData>(); }
bool createSeagullImporter() { return sei::createImporter<npc::DescrSeagullEIData>(); }
bool createHidingCarImporter() { return sei::createImporter<npc::DescrHidingCarEIData>(); }
bool createDogImporter() { return sei::createImporter<npc::DescrDogEIData>(); }
bool createFrogImporter() { return sei::createImporter<npc::DescrFrogEIData>(); }
bool createStandingFishermanImporter() { return sei::createImporter<npc::DescrStandingFishermanEIData>(); }
bool createSittingFishermanImporter() { return sei::createImporter<npc::DescrSittingFishermanEIData>(); }
bool createVibraActionImporter() { return sei::createImporter<vdm::DescrVibraActionData>(); }

bool createDescribedImporters() {
  // The order of this table is the creation order, and destroyDescribedImporters repeats it by
  // hand. A new kind needs an entry in both places.
  bool (*const factories[])() = {
      &createRenderSettingsImporter, &createSloMoImporter, &createLoadingScreenImporter,
      &createPeopleImporter,         &createSeagullImporter, &createHidingCarImporter,
      &createDogImporter,            &createFrogImporter,  &createStandingFishermanImporter,
      &createSittingFishermanImporter, &createVibraActionImporter};
  bool all = true;
  // The factory call stands left of the && so that it runs even after an earlier failure. Written
  // the other way round, one false would skip the remaining factories.
  for (auto* factory : factories) all = factory() && all;
  return all;
}

// Takes no account of which factories succeeded: the full set is gone through, whatever
// createDescribedImporters returned.
void destroyDescribedImporters() {
  sei::destroyImporter<DescrRenderSettingsEIData>();
  sei::destroyImporter<DescrSloMoData>();
  sei::destroyImporter<DescrLoadingScreenEIData>();
  sei::destroyImporter<npc::DescrPeopleEIData>();
  sei::destroyImporter<npc::DescrSeagullEIData>();
  sei::destroyImporter<npc::DescrHidingCarEIData>();
  sei::destroyImporter<npc::DescrDogEIData>();
  sei::destroyImporter<npc::DescrFrogEIData>();
  sei::destroyImporter<npc::DescrStandingFishermanEIData>();
  sei::destroyImporter<npc::DescrSittingFishermanEIData>();
  sei::destroyImporter<vdm::DescrVibraActionData>();
}

}  // namespace game
