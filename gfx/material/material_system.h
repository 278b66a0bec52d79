#pragma once

#include "core/cstl/singleton.h"
#include "math/types/matrix44.h"
#include "platform/gpu/device.h"

namespace gfx {

namespace tex {
class Texture;
}

// The values every shader reads beside its material: the time, the shadow
// matrix and the shadow map. Made by the game's start-up after the render system.
class MaterialSystem : public cstl::Singleton<MaterialSystem> {
 public:
  MaterialSystem();

  void advanceTime(float seconds) { time_ += seconds; }
  void setShadowMatrix(const math::Matrix44& matrix) { shadowMatrix_ = matrix; }
  // The texture's device texture; none for a null texture. A render target
  // passes its texture object.
  void setShadowMap(const tex::Texture* texture);

  float getTime() const { return time_; }
  const math::Matrix44& getShadowMatrix() const { return shadowMatrix_; }
  platform::gpu::TextureHandle getShadowMap() const { return shadowMap_; }

 private:
  float time_ = 0.0f;
  math::Matrix44 shadowMatrix_;
  platform::gpu::TextureHandle shadowMap_;
};

}  // namespace gfx
