/*
 * Keeps the installed game-mode source and asks it anew on each call, so a changed mode shows at
 * once.
 */
#include "game/ports/game_mode.h"

#include "game/level/game_mode.h"

namespace game::ports {

namespace {
const GameModeSource* gGameMode = nullptr;
}  // namespace

void installGameMode(const GameModeSource* source) { gGameMode = source; }
const GameModeSource* gameModeSource() { return gGameMode; }
std::uint32_t currentGameMode() { return gGameMode ? gGameMode->gameMode().currentMode : 0; }

}  // namespace game::ports
