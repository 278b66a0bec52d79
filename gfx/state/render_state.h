#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"
#include "gfx/state/render_state_words.h"

namespace platform::gpu {
class Device;
}

namespace gfx {

// Packed state words as materials and passes store them.
//
// Alpha test: bits 0-7 reference, bit 8 on, bits 9-11 comparison.
using AlphaTestState = std::uint32_t;
// Blend: bit 0 on; colour operation bits 1-3, source 4-8, destination 9-13;
// alpha operation 14-16, source 17-21, destination 22-26.
using BlendState = std::uint32_t;
// Depth: bits 0-7 comparison, bits 8-15 non-zero writes; both bytes zero: no test.
using DepthState = std::uint32_t;
// Sampler: bits 0-7 anisotropy, minification 8-10, magnification 11-13, mip
// filter 14-16, address u 17-19, address v 20-22.
using SamplerState = std::uint32_t;

enum CullMode : std::uint32_t { CULL_NONE = 0, CULL_CLOCKWISE = 1, CULL_COUNTERCLOCKWISE = 2 };

// Operation words: bits 0-2 pass, 3-5 fail, 6-8 depth fail, 10-12 comparison.
struct StencilState {
  std::uint16_t oneSided;
  std::uint16_t front;
  std::uint16_t back;
  std::uint8_t readMask;
  std::uint8_t writeMask;
  std::uint8_t reference;
  std::uint8_t enable;
  std::uint32_t mode;  // 0 one-sided, 1 two-sided
};

struct DepthBias {
  float bias;
  float slopeScaled;
};

// The cache of every fixed-function state the renderer changes between draws:
// a state reaches the device only when its word differs from the one last sent.
class RenderState : public cstl::Singleton<RenderState> {
 public:
  static constexpr std::uint32_t kPixelSamplers = 16;
  static constexpr std::uint32_t kVertexSamplers = 4;
  static constexpr BlendState kDefaultBlend = state_words::kBlendOff;
  static constexpr DepthState kDefaultDepth = state_words::kDepthLessEqualWrite;
  static constexpr SamplerState kDefaultSampler = state_words::kSamplerPoint;

  explicit RenderState(platform::gpu::Device* device);

  void setCullMode(CullMode mode);
  void setAlphaTest(AlphaTestState word);
  void setBlend(BlendState word);
  void setDepth(DepthState word);
  void setSampler(std::uint32_t sampler, SamplerState word);
  void setVertexSampler(std::uint32_t sampler, SamplerState word);

  void setMipLodBias(float bias);
  void setMaxAnisotropy(std::int32_t anisotropy);
  void setCullFlip(bool flip);
  // Bit 0 red, 1 green, 2 blue, 3 alpha; sent only when it changes.
  void setColorWriteMask(std::uint32_t mask);
  std::uint32_t colorWriteMask() const { return colorWriteMask_; }
  void invalidateSamplers();
  void setDefaults();
  void applyDepthBias(const DepthBias& bias);
  void applyStencil(const StencilState& stencil);

  CullMode cullMode() const { return cullMode_; }
  bool cullFlip() const { return cullFlip_; }

 private:
  void sendCull();
  void sendAlphaTest();
  void sendBlend();
  void sendDepth();
  void sendSampler(std::uint32_t slot);

  platform::gpu::Device* device_;
  float mipLodBias_ = 0.0f;
  std::int32_t maxAnisotropy_ = 0;
  bool cullFlip_ = false;
  AlphaTestState alphaTest_ = 0;
  BlendState blend_ = kDefaultBlend;
  DepthState depth_ = kDefaultDepth;
  // Pixel samplers 0-15, then vertex samplers 0-3.
  SamplerState samplers_[kPixelSamplers + kVertexSamplers];
  CullMode cullMode_ = CULL_NONE;
  std::uint32_t colorWriteMask_ = 0xF;
  // A sampler whose word must be sent at its next set whatever it holds.
  bool samplerInvalid_[kPixelSamplers + kVertexSamplers] = {};
};

}  // namespace gfx
