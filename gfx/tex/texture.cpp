#include "gfx/tex/texture.h"

namespace gfx::tex {

platform::gpu::TextureHandle getDeviceTexture(const tex::Texture* texture) {
  // Every texture the renderer makes is a device texture; the base exists for the data's sake.
  const auto* t = static_cast<const win32::Texture*>(texture);
  return t ? t->deviceTexture : platform::gpu::TextureHandle{};
}

}  // namespace gfx::tex
