/*
 * Pairs the creation of two singletons with their removal in reverse order, packed as one start-up
 * entry.
 */
#include "game/render/start_up.h"

#include "game/hud/minimap_import.h"
#include "game/render/screen_fader.h"

namespace game {

namespace {

bool start() {
  if (!hud::MinimapImport::create()) return false;
  if (ScreenFader::create()) return true;
  // A failed start leaves neither singleton behind.
  hud::MinimapImport::destroy();
  return false;
}

void stop() {
  ScreenFader::destroy();
  hud::MinimapImport::destroy();
}

}  // namespace

gprj::SubsystemEntry overlaysEntry() {
  return {&start, &stop, nullptr, nullptr, "Failed to create the minimap importer and the screen fader"};
}

}  // namespace game
