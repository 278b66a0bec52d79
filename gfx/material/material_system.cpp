/*
 * Resolves the shadow-map texture when it is set and keeps only its device handle.
 */
#include "gfx/material/material_system.h"

#include "gfx/tex/texture.h"

namespace gfx {

MaterialSystem::MaterialSystem() : shadowMatrix_{} {}

void MaterialSystem::setShadowMap(const tex::Texture* texture) { shadowMap_ = tex::getDeviceTexture(texture); }

}  // namespace gfx
