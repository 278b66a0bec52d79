#pragma once

namespace game {

// The occlusion port over the occlusion importers, which the game's
// subsystem creation makes.
bool startOcclusionPort();
void stopOcclusionPort();

}  // namespace game
