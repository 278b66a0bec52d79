#pragma once

namespace game::effects {

// The level's calls to the sparks and the trails, installed from start-up to
// shutdown; each goes to its importer while it exists. The cars' shared
// effects join the map loads for as long.
bool startLevelEffects();
void stopLevelEffects();

}  // namespace game::effects
