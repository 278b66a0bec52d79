#pragma once

#include <lua.hpp>

namespace game {
class CommonDataLoader;
class LoadingScreen;
class Pictogram;
struct GameMode;
}  // namespace game
namespace orn {
class LOADER;
}

// What the game-flow bindings do by hand: the checks that a handle's
// singleton is still the one that exists (a level load replaces some of
// them), and the player's name as a wide text of the script's own.
namespace bindings::flow {

bool liveLoader(orn::LOADER* loader);
bool liveGameMode(game::GameMode* mode);
bool livePictogram(game::Pictogram* pictogram);
bool liveCommonDataLoader(game::CommonDataLoader* loader);
bool liveLoadingScreen(game::LoadingScreen* screen);

// "getPlayerName": a widget.gui.WideText copy of the name, nil without one.
int pushPlayerName(lua_State* L);

}  // namespace bindings::flow
