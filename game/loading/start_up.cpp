/*
 * Packs the create, destroy and step functions of both loaders into subsystem entries, whose
 * advance callbacks return true while their loader is still working.
 */
#include "game/loading/start_up.h"

#include "game/loading/common_data_loader.h"
#include "game/loading/loading_allocator_map.h"
#include "game/loading/loading_screen.h"

namespace game {

namespace {

// The shutdown's steps: each one advances every unload or ends it in an error.
constexpr float kShutdownStep = 1.0f;

bool start() {
  if (!LoadingAllocatorMap::create()) return false;
  if (CommonDataLoader::create()) return true;
  // Undoes the first step when the second fails, so a failed start leaves no allocator map behind.
  LoadingAllocatorMap::destroy();
  return false;
}

void stop() {
  if (CommonDataLoader* loader = CommonDataLoader::get()) {
    // This only marks loaded slots as unloading. The loop after it carries the unloads out, which
    // must happen before the loader is destroyed.
    loader->unloadAll();
    while (loader->isProcessing()) loader->update(kShutdownStep);
  }
  CommonDataLoader::destroy();
  LoadingAllocatorMap::destroy();
}

bool advance(float step) {
  CommonDataLoader* loader = CommonDataLoader::get();
  // A missing loader reports no work, so it holds nothing back.
  if (!loader) return false;
  loader->update(step);
  return loader->isProcessing();
}

bool startScreen() { return LoadingScreen::create(); }
void stopScreen() { LoadingScreen::destroy(); }

bool advanceScreen(float step) {
  LoadingScreen* screen = LoadingScreen::get();
  if (!screen) return false;
  screen->updateLoading(step);
  return screen->isProcessing();
}

}  // namespace

gprj::SubsystemEntry commonDataEntry() {
  gprj::SubsystemEntry entry{&start, &stop, nullptr, nullptr, "Failed to create the common data loader"};
  entry.advanceLoading = &advance;
  return entry;
}

gprj::SubsystemEntry loadingScreenEntry() {
  gprj::SubsystemEntry entry{&startScreen, &stopScreen, nullptr, nullptr, "Failed to create the loading screen"};
  entry.advanceLoading = &advanceScreen;
  return entry;
}

}  // namespace game
