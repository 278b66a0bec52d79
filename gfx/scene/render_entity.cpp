/*
 * Gives the base entity its neutral answers: kind 0, no drawing and no run-time copy, so a loaded
 * entity that keeps the base createInstance leaves its item without one.
 */
#include "gfx/scene/render_entity.h"

#include "datacompile/type/compiled_type.h"

DATACOMPILE_REGISTER(gfx::RenderEntity);

namespace gfx {

void RenderEntity::render(const SceneNode*, const Camera&) {}

std::int32_t RenderEntity::getKind() const { return 0; }

RenderEntity* RenderEntity::createInstance(const mem::PoolRef&, datacompile::CreateContext*) { return nullptr; }

void RenderEntity::destroyInstance(const mem::PoolRef&, datacompile::CreateContext*) {}

const char* RenderEntity::getTypeName() const { return kRttiName; }

void RenderEntity::reservedHook(void*, void*) {}

}  // namespace gfx
