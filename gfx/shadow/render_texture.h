#pragma once

#include <cstdint>

namespace gfx {

namespace rhw {
class RenderTarget;
}
namespace tex {
class Texture;
}

// An off-screen target for passes that only need depth, sampled afterwards.
// The device draws depth with no colour target bound, so none is made: a map
// of 2048 texels a side would hold 16 MiB of colour nothing reads.
struct RenderTexture {
  // Creation flags.
  static constexpr std::uint32_t kDepth24 = 0x1;      // D24S8, else D16
  static constexpr std::uint32_t kReadable = 0x2;     // a depth format that can be read as a texture
  static constexpr std::uint32_t kClearToZero = 0x4;  // begin clears the depth to 0, else 1

  float clearDepth = 1.0f;
  rhw::RenderTarget* depthTarget = nullptr;
  rhw::RenderTarget* colorTarget = nullptr;  // stays null: the scene is a depth scene
  // The depth target's texture; null without a depth target.
  tex::Texture* depthTexture = nullptr;

  // False when the depth target cannot be made.
  bool create(std::uint32_t width, std::uint32_t height, std::uint32_t flags);
  void destroy();
  // Begins a depth scene on the depth target and clears it to clearDepth.
  void begin();
  void end();
};

}  // namespace gfx
