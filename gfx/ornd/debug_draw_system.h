#pragma once

namespace ornd {

// The statistics display, once the fonts and the HUD renderer exist; the
// debug-draw manager is one of the game's subsystems.
bool startStatDisplay();
void stopStatDisplay();

}  // namespace ornd
