#pragma once

namespace orn {

// The game's level loader with the level's share of the game: the scripts
// started afresh with every binding, then the sound, at the scripts step;
// the sound, the scripts and the network race released at the unload's; the
// loading screen's and the common data's own loads advanced before every step.
bool createGameLoader();
void destroyGameLoader();

}  // namespace orn
