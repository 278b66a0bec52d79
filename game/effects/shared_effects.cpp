#include "game/effects/shared_effects.h"

#include <optional>

#include "app/game/gprj/loader.h"
#include "core/log/log_sink.h"
#include "game/loading/common_data_loader.h"

namespace game::effects {

namespace {

std::optional<SharedEffects> gShared;

bool isMenuMap() {
  gprj::LOADER* loader = gprj::LOADER::Instance();
  return loader && loader->GetMapRequest().menuFlag != 0;
}

}  // namespace

bool SharedEffects::OnMapLoaded(const char*) {
  CommonDataLoader* common = CommonDataLoader::get();
  // A script that asked for them first keeps its own.
  if (holds_ || isMenuMap() || !common || common->isLoadedOrLoading(kSceneName)) return true;
  holds_ = common->loadNow(kSceneName);
  if (!holds_)
    vel::logSinkf(vel::MSG_ERROR, "game", "The shared effects \"%s\" did not load: the cars raise no dust", kSceneName);
  return true;
}

void SharedEffects::OnUnloadMap() {
  if (!holds_) return;
  holds_ = false;
  // A single unload would announce the common data ready again, and so run
  // the level while its map goes; the whole round goes unannounced.
  if (CommonDataLoader* common = CommonDataLoader::get()) common->unloadAll();
}

void startSharedEffects() { gShared.emplace(); }

void stopSharedEffects() { gShared.reset(); }

SharedEffects* sharedEffects() { return gShared ? &*gShared : nullptr; }

}  // namespace game::effects
