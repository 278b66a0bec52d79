#pragma once

namespace game::effects {

// The level's calls to the sparks and the trails, installed from start-up to
// shutdown; each goes to its importer while it exists.
bool startLevelEffects();
void stopLevelEffects();

}  // namespace game::effects
