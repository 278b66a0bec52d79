/*
 * Creates the grass importer, then the rubbish importer, and destroys them in reverse order.
 */
#include "game/rubbish_grass/start_up.h"

#include "game/rubbish_grass/grass_importer.h"
#include "game/rubbish_grass/rubbish_importer.h"

namespace game {

namespace {

bool start() {
  if (!GrassImporter::create()) return false;
  if (RubbishImporter::create()) return true;
  // A failed start leaves neither importer behind, so it needs no stop.
  GrassImporter::destroy();
  return false;
}

void stop() {
  RubbishImporter::destroy();
  GrassImporter::destroy();
}

}  // namespace

gprj::SubsystemEntry rubbishAndGrassEntry() {
  return {&start, &stop, nullptr, nullptr, "Failed to create the grass and rubbish importers"};
}

}  // namespace game
