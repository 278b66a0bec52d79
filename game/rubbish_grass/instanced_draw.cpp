/*
 * Builds, draws and frees the container, scene node and render item of one instanced draw as a
 * unit: either all three exist or none does.
 */
#include "game/rubbish_grass/instanced_draw.h"

#include "core/mem/allocation.h"
#include "core/mem/code_address.h"
#include "gfx/geo/instance_container.h"
#include "gfx/geo/instance_proto.h"
#include "gfx/scene/render_item.h"
#include "gfx/scene/scene_node.h"

namespace game::rubbish_grass {

bool InstancedDraw::create(gfx::InstanceProto* proto, gfx::Material* material, std::uint32_t capacity,
                           const gfx::geo::VertexLayout& layout) {
  container = proto->createContainer(capacity, layout);
  node = new (MEM_NEW_IN(mem::getSystemDefaultPool())) gfx::SceneNode();
  item = container && node ? gfx::RenderItem::create(material, node, container) : nullptr;
  if (item) return true;
  // Frees whichever parts were made before the failure and leaves all three pointers null.
  destroy();
  return false;
}

// The item was created on the node and the container, so it goes first; the cleared pointers make
// a later render draw nothing.
void InstancedDraw::destroy() {
  mem::deleteFromPool(item, mem::getSystemDefaultPool(), mem::ownCodeAddress());
  mem::deleteFromPool(node, mem::getSystemDefaultPool(), mem::ownCodeAddress());
  if (container) container->destroyInstance(mem::getSystemDefaultPool(), nullptr);
  item = nullptr;
  node = nullptr;
  container = nullptr;
}

void InstancedDraw::render(const gfx::Camera& camera) const {
  if (item) item->render(camera);
}

}  // namespace game::rubbish_grass
