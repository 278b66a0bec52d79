#pragma once

// Developer mode and the background flag, read from "-dev" at start-up.
// Developer mode enables the debug keys; the background flag keeps the game
// running (and deaf to activation changes) when its window loses focus.
namespace gprj {

bool developerMode();
bool backgroundFlag();
void setDeveloperMode(bool on);
void setBackgroundFlag(bool on);

}  // namespace gprj
