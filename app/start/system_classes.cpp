/*
 * Creates and destroys nine shared singletons. Each creation stands to the left of && ok, so it is
 * called whatever came before, and a failure only turns the result false.
 */
#include "app/start/system_classes.h"

#include "game/vmrk/manager_params.h"
#include "game/vmrk/marker_import.h"
#include "game/vmrk/volume_import.h"
#include "gfx/font/font_library.h"
#include "gfx/material/material_system.h"
#include "gfx/particle/anim_directional_params_importer.h"
#include "gfx/tex/default_textures.h"
#include "gfx/tex/texture_item_importer.h"
#include "scene/datio/spline_importers.h"

namespace gprj {

bool initSystemClasses() {
  bool ok = gfx::tex::TextureItemImporter::create();
  ok = gfx::tex::DefaultTextures::create() && ok;
  ok = font3::FontLibrary::create(font3::FontLibrary::kGamePoolSize, true) && ok;
  ok = vmrk::IMPORT_VOLUME::create() && ok;
  ok = vmrk::IMPORT_MARKER::create() && ok;
  ok = vmrk::VMRKManagerParamsImporter::create() && ok;
  ok = datio::createSplineImporters() && ok;
  ok = gfx::MaterialSystem::create() && ok;
  ok = part::AnimDirectionalParamsImporter::create() && ok;
  return ok;
}

// Not the reverse of the creation: the material system still goes before the fonts and textures,
// but the spline and vmrk importers, made in the middle, go last.
void releaseSystemClasses() {
  part::AnimDirectionalParamsImporter::destroy();
  gfx::MaterialSystem::destroy();
  font3::FontLibrary::destroy();
  gfx::tex::DefaultTextures::destroy();
  gfx::tex::TextureItemImporter::destroy();
  datio::destroySplineImporters();
  vmrk::VMRKManagerParamsImporter::destroy();
  vmrk::IMPORT_VOLUME::destroy();
  vmrk::IMPORT_MARKER::destroy();
}

}  // namespace gprj
