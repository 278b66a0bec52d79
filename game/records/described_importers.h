#pragma once

namespace game {

// The importers of the eleven described-record kinds a level's scenes carry,
// in creation order. Each factory makes its importer from the default pool and
// registers it under the record's section type; false when it could not.
bool createRenderSettingsImporter();
bool createSloMoImporter();
bool createLoadingScreenImporter();
bool createPeopleImporter();
bool createSeagullImporter();
bool createHidingCarImporter();
bool createDogImporter();
bool createFrogImporter();
bool createStandingFishermanImporter();
bool createSittingFishermanImporter();
bool createVibraActionImporter();

// Runs all eleven factories, going on past a failure: true when all succeeded.
bool createDescribedImporters();
// Destroys the eleven in creation order, clearing each global pointer.
void destroyDescribedImporters();

}  // namespace game
