#pragma once

#include <cstdint>

namespace gfx {

namespace rhw {
class RenderTarget;
}
namespace tex {
class Texture;
}

// An off-screen pair for passes that only need depth: a depth target that can
// be sampled afterwards and the colour target bound beside it. The colour
// target is kept (callers clear it with the depth).
struct RenderTexture {
  // Creation flags.
  static constexpr std::uint32_t kDepth24 = 0x1;      // D24S8, else D16
  static constexpr std::uint32_t kReadable = 0x2;     // a depth format that can be read as a texture
  static constexpr std::uint32_t kClearToZero = 0x4;  // begin clears the depth to 0, else 1

  float clearDepth = 1.0f;
  rhw::RenderTarget* depthTarget = nullptr;
  rhw::RenderTarget* colorTarget = nullptr;
  // The depth target's texture; null without a depth target.
  tex::Texture* depthTexture = nullptr;

  // False when either target cannot be made (what was made stays for destroy).
  bool create(std::uint32_t width, std::uint32_t height, std::uint32_t flags);
  void destroy();
  // Binds both targets and clears them: the colour to 0, the depth to clearDepth.
  void begin();
  void end();
};

}  // namespace gfx
