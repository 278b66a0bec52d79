/*
 * Bundles start and shutdown of the texture singletons into one subsystem entry; a failed first
 * creation skips the second, and shutdown runs in reverse order.
 */
#include "gfx/tex/texture_system.h"

#include "gfx/tex/default_textures.h"
#include "gfx/tex/texture_item_importer.h"

namespace gfx::tex {

namespace {

bool startTextures() { return DefaultTextures::create() && TextureItemImporter::create(); }

void shutdownTextures() {
  TextureItemImporter::destroy();
  DefaultTextures::destroy();
}

}  // namespace

gprj::SubsystemEntry textureSystemEntry() {
  return {&startTextures, &shutdownTextures, nullptr, nullptr, "texture system init failed"};
}

}  // namespace gfx::tex
