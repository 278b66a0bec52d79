#pragma once

#include "game/level/mesh_layout.h"

namespace datacompile {
class CreateContext;
}
namespace mem {
class PoolRef;
}

namespace gfx {

// What a prop draws and animates: the run-time copy of a loaded mesh
// description with its own node tree, render items, name index and
// animation bindings, in the description's layout. Clips and the node
// mapping stay the description's. The constraint lists start empty.
struct SceneInstance : game::MeshLayout<game::MeshInstanceForm> {
  using ItemEntry = game::RenderEntryLayout<game::MeshInstanceForm>;

  SceneInstance();

  // The copy, made in the context: data the context already holds is shared,
  // the rest is made once (a render item in two lists, a node in the index
  // and the tree get one copy each). With no context a temporary one over
  // pool serves, which empties the process's creation table at the end. Null
  // when the instance cannot be allocated.
  static SceneInstance* create(const game::LevelMesh* description, const mem::PoolRef& pool,
                               datacompile::CreateContext* context);
  // Destroys what the instance made that the context does not hand to
  // others, the constraints left in its lists, and the instance.
  static void destroy(SceneInstance* instance, const mem::PoolRef& pool, datacompile::CreateContext* context);
};

}  // namespace gfx
