/*
 * Checks handle pointers against the current singletons and hands the player's name to scripts.
 * The checks compare addresses and never read through the pointer, so it may point to an object
 * already destroyed.
 */
#include "bindings/flow/flow_adapters.h"

#include "app/game/orn/loader.h"
#include "bindings/widgets/wide_text.h"
#include "game/loading/common_data_loader.h"
#include "game/loading/loading_screen.h"
#include "game/render/pictogram.h"
#include "game/script_api/game_functions.h"

namespace bindings::flow {

// The null test matters when no singleton exists: two nulls would otherwise compare equal and pass
// as live.
bool liveLoader(orn::LOADER* loader) { return loader && loader == orn::LOADER::Instance(); }
bool liveGameMode(game::GameMode* mode) { return mode && mode == game::getGameMode(); }
bool livePictogram(game::Pictogram* pictogram) { return pictogram && pictogram == game::Pictogram::get(); }
bool liveCommonDataLoader(game::CommonDataLoader* loader) {
  return loader && loader == game::CommonDataLoader::get();
}
bool liveLoadingScreen(game::LoadingScreen* screen) { return screen && screen == game::LoadingScreen::get(); }

int pushPlayerName(lua_State* L) {
  widgets::pushWideText(L, game::getPlayerName());
  return 1;
}

}  // namespace bindings::flow
