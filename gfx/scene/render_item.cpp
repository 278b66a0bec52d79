/*
 * Draws a render item and turns a loaded item into a run-time one and back. Both draw calls go
 * through one helper that differs only in the material it is given. Loading looks each part up in
 * a create context and copies it only when the lookup fails; releasing uses the same kind of
 * lookup to leave alone what the context knows.
 */
#include "gfx/scene/render_item.h"

#include <optional>

#include "core/mem/allocation.h"
#include "datacompile/image/create_context.h"
#include "datacompile/type/compiled_type.h"
#include "gfx/shader/shader.h"

DATACOMPILE_REGISTER(gfx::RenderItemData);

namespace gfx {

namespace {

constexpr std::uint32_t kPass = 0;

template <typename T>
T* instanceOf(const datacompile::CreateContext& context, const void* data) {
  return static_cast<T*>(context.findInstance(data));
}

// Camera constants, object constants, material: the order every draw keeps.
void drawWith(const Material* material, const RenderItem& item, const Camera& camera) {
  if (material) {
    Shader* shader = material->getShader();
    shader->setCameraConstants(camera, kPass);
    if (item.node) shader->setObjectConstants(*item.node, camera, kPass);
    shader->applyMaterial(*material, kPass);
  }
  // Runs even without a material, so the entity then draws with whatever shader state is already
  // set.
  if (item.entity) item.entity->render(item.node, camera);
}

}  // namespace

RenderItem* RenderItem::create(Material* material, SceneNode* node, RenderEntity* entity) {
  return new (MEM_NEW_IN(mem::getSystemDefaultPool())) RenderItem(node, entity, material);
}

void RenderItem::render(const Camera& camera) const { drawWith(material, *this, camera); }

void RenderItem::renderWithMaterial(const Camera& camera, const Material* substitute) const {
  drawWith(substitute, *this, camera);
}

void RenderItem::initFromData(const RenderItemData& data, datacompile::CreateContext* context) {
  std::optional<datacompile::CreateContext> temporary;
  // One context serves all three parts, so a copy registered in one step can be found by the next.
  if (!context) temporary.emplace(mem::getSystemDefaultPool());
  datacompile::CreateContext& c = context ? *context : *temporary;

  material = nullptr;
  if (data.material) {
    material = instanceOf<Material>(c, data.material);
    if (!material) material = Material::clone(data.material, &c);
  }
  entity = nullptr;
  if (data.entity) {
    entity = instanceOf<RenderEntity>(c, data.entity);
    if (!entity) entity = data.entity->createInstance(c.pool(), &c);
  }
  node = nullptr;
  if (data.node) {
    node = instanceOf<SceneNode>(c, data.node);
    if (!node) node = SceneNode::createTree(data.node, c.pool(), &c);
  }
  // The box is borrowed from the data, which must therefore outlive the item. This follows the
  // entity step because the kind is asked of the run-time entity; a skinned entity whose box has
  // no instance ends with null bounds.
  bounds = data.bounds;
  if (entity && entity->getKind() == RenderEntity::kSkinnedKind && data.bounds)
    bounds = instanceOf<math::AABB>(c, data.bounds);
  stateKey = data.stateKey;
  filterFlags = data.filterFlags;
}

void RenderItem::releaseData(datacompile::CreateContext* context) {
  std::optional<datacompile::CreateContext> temporary;
  if (!context) temporary.emplace(mem::getSystemDefaultPool());
  datacompile::CreateContext& c = context ? *context : *temporary;

  if (material && !c.findInstance(material)) Material::destroy(material, &c);
  if (entity && !c.findInstance(entity)) entity->destroyInstance(c.pool(), &c);
  if (node && !c.findInstance(node)) SceneNode::destroyTree(node, c.pool(), &c);
  // Cleared so that a second release finds nothing to destroy; bounds, stateKey and filterFlags
  // keep their values.
  material = nullptr;
  entity = nullptr;
  node = nullptr;
}

}  // namespace gfx
