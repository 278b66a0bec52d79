/*
 * Registers the mesh item array and casts a handle's target to it without checking its type.
 */
#include "gfx/geo/mesh_items.h"

#include "datacompile/type/compiled_type.h"
#include "gfx/shader/shader.h"

DATACOMPILE_REGISTER(gfx::geo::MeshItems);

namespace gfx::geo {

const MeshItems* resolveMeshItems(const datamng::ExtPointerData& handle) {
  return static_cast<const MeshItems*>(handle.get());
}

}  // namespace gfx::geo
