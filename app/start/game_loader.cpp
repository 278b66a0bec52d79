/*
 * Ties the game's scripts, sound, race manager, loading screen and common data to the level
 * loader's hooks. Apart from the script calls, each hook looks its objects up when it runs and
 * skips those that do not exist.
 */
#include "app/start/game_loader.h"

#include "app/game/orn/loader.h"
#include "bindings/root.h"
#include "game/loading/common_data_loader.h"
#include "game/loading/loading_screen.h"
#include "net/race/manager.h"
#include "script/lua/system/script_system.h"
#include "sound/game_sound/sound_manager.h"

namespace orn {

namespace {

class GameLoader final : public LOADER {
 protected:
  void SetUpLevel() override {
    luawrap::startLevelScripts();
    if (game_sound::SoundManager* sound = game_sound::SoundManager::get()) sound->setUp();
  }

  void ReleaseLevel() override {
    // The reverse of SetUpLevel: sound goes before the scripts.
    if (game_sound::SoundManager* sound = game_sound::SoundManager::get()) sound->tearDown();
    lua::system::shutdown();
    // The race's scripts stop with the level's.
    if (rk7net::Manager* race = rk7net::Manager::get()) race->onLevelUnloadStarted();
  }

  bool AdvanceLoading(float step) override {
    bool busy = false;
    if (game::LoadingScreen* screen = game::LoadingScreen::get()) {
      screen->updateLoading(step);
      busy = screen->isProcessing();
    }
    if (game::CommonDataLoader* common = game::CommonDataLoader::get()) {
      common->update(step);
      // True while either is busy: with the screen done and common data still loading, the result
      // is true.
      busy = common->isProcessing() || busy;
    }
    return busy;
  }
};

}  // namespace

bool createGameLoader() { return LOADER::Create<GameLoader>(); }

void destroyGameLoader() { LOADER::Destroy(); }

}  // namespace orn
