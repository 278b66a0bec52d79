/*
 * Binds a level mesh's geometry record to its data file as the scene loads: an empty handle takes
 * the record's name, an unresolved one is loaded synchronously, and the result is resolved as
 * geometry. An empty handle without a name ends the pass early.
 */
#include "game/level/level_geometry.h"

#include <new>

#include "core/log/log_sink.h"
#include "datamng/data_management.h"
#include "gfx/geo/geometry_buffer.h"
#include "scene/import_context.h"

namespace game {

void LevelGeometry::pass(LevelGeometry* geometry) {
  // What a scene section stored in the slot is no handle of ours.
  if (sbf2::currentImportContext().loader) new (&geometry->handle) datamng::ExtPointerData();
  if (geometry->handle.isEmpty()) {
    if (!geometry->name || !*geometry->name) {
      vel::logSinkf(vel::MSG_ERROR, "game", "A level mesh's geometry has no name");
      return;
    }
    geometry->handle.setName(geometry->name);
  }
  // A handle that is already resolved skips the load but still goes through resolveGeometry below.
  if (!geometry->handle.isResolved() && geometry->handle.getName())
    geometry->handle = datamng::loadNameSync(geometry->handle.getName());
  if (!gfx::geo::resolveGeometry(&geometry->handle))
    vel::logSinkf(vel::MSG_ERROR, "game", "The level geometry \"%s\" cannot be loaded",
                  geometry->name ? geometry->name : "");
}

}  // namespace game
