#pragma once

#include "core/cstl/array_runtime.h"
#include "datamng/ext_pointer_data.h"
#include "gfx/scene/render_item.h"

namespace gfx::geo {

// The render items of a mesh as the mesh tool writes them: the root of the
// mesh's image, one item per material group.
using MeshItems = cstl::ArrayRuntime<RenderItemData*>;

// The items a handle to a mesh image resolves to; null while it is not loaded.
const MeshItems* resolveMeshItems(const datamng::ExtPointerData& handle);

}  // namespace gfx::geo
