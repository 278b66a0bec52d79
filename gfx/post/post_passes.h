#pragma once

#include <cstdint>

#include "gfx/state/render_state.h"

namespace gfx {
class Material;
class Shader;
namespace tex {
class Texture;
}
namespace rhw {
class RenderTarget;
}
}  // namespace gfx

namespace gfx::system {

// Full-screen passes over the built-in post programs. Each makes a material
// of its program, draws one screen quad into the destination and destroys the
// material again. A program that is not registered (or sizes no down-sample
// program fits) draws nothing, begins and ends no scene and is logged once by
// name; the pass then answers false.

// A material with culling, depth test and alpha test off and blending off;
// null when the shader is not registered or its material cannot be made.
Material* makePostMaterial(const char* shaderName);
Material* makePostMaterial(Shader* shader);
void destroyPostMaterial(Material* material);

struct BlurDirection {
  float x, y;
};
inline constexpr BlurDirection kHorizontal{1.0f, 0.0f};
inline constexpr BlurDirection kVertical{0.0f, 1.0f};

// One-dimensional blur of the source along the direction; begin and end
// bracket the pass with its own scene so that passes can share one target.
bool blurPass(rhw::RenderTarget* destination, const tex::Texture* source, float radius, BlurDirection direction,
              BlendState blend, bool begin, bool end);
// A post program's material kept from call to call, so that a pass drawn
// every frame makes none; made again only when another program is asked for.
class KeptPostMaterial {
 public:
  KeptPostMaterial() = default;
  ~KeptPostMaterial();
  KeptPostMaterial(const KeptPostMaterial&) = delete;
  KeptPostMaterial& operator=(const KeptPostMaterial&) = delete;

  // The material of the named program; null (logged once) when it cannot be had.
  Material* get(const char* shaderName);
  // Destroys the material; the next pass makes it again.
  void release();

 private:
  Material* material_ = nullptr;
  char name_[32] = {};
};

// A blur's kept material, made again only when a radius needs another tap count.
class BlurMaterial {
 public:
  // The material of the blur program with this many taps; null (logged once)
  // when it cannot be had.
  Material* forTaps(std::uint32_t taps);
  void release() { kept_.release(); }

 private:
  KeptPostMaterial kept_;
};
// As above over the kept material.
bool blurPass(BlurMaterial& kept, rhw::RenderTarget* destination, const tex::Texture* source, float radius,
              BlurDirection direction, BlendState blend, bool begin, bool end);
// Horizontally into the intermediate target, then vertically from it into the destination.
bool separableBlur(rhw::RenderTarget* destination, rhw::RenderTarget* intermediate, BlendState blend,
                   const tex::Texture* source, float radius, bool end);
bool separableBlur(rhw::RenderTarget* destination, rhw::RenderTarget* intermediate, const tex::Texture* source,
                   float radius, bool end);
// As above, both directions over the one kept material.
bool separableBlur(BlurMaterial& kept, rhw::RenderTarget* destination, rhw::RenderTarget* intermediate,
                   BlendState blend, const tex::Texture* source, float radius, bool end);
bool blurOpaque(rhw::RenderTarget* destination, const tex::Texture* source, float radius, BlurDirection direction,
                bool begin, bool end);
bool blurHorizontal(rhw::RenderTarget* destination, const tex::Texture* source, float radius, bool begin, bool end);
bool blurVertical(rhw::RenderTarget* destination, const tex::Texture* source, float radius, bool begin, bool end);
bool blurHorizontal(rhw::RenderTarget* destination, const tex::Texture* source, float radius, BlendState blend,
                    bool begin, bool end);
bool blurVertical(rhw::RenderTarget* destination, const tex::Texture* source, float radius, BlendState blend,
                  bool begin, bool end);

// The program that shrinks a source of width x height by the integer ratios
// into the destination's size; null for equal sizes and ratios without one.
const char* downSampleShaderName(std::uint32_t destinationWidth, std::uint32_t destinationHeight,
                                 std::uint32_t sourceWidth, std::uint32_t sourceHeight);
// Always a scene of its own.
bool downSample(rhw::RenderTarget* destination, const tex::Texture* source);
bool downSample(KeptPostMaterial& kept, rhw::RenderTarget* destination, const tex::Texture* source);

// The source drawn with "Compose" under the given states.
bool compose(const tex::Texture* source, rhw::RenderTarget* destination, BlendState blend, DepthState depth,
             AlphaTestState alphaTest, bool begin, bool end);
bool compose(KeptPostMaterial& kept, const tex::Texture* source, rhw::RenderTarget* destination, BlendState blend,
             DepthState depth, AlphaTestState alphaTest, bool begin, bool end);

}  // namespace gfx::system
