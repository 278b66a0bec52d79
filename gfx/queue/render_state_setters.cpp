/*
 * Adapts the device wrappers and the shared RenderState to one table of plain functions. Constants
 * go straight to the device. A texture setter binds the texture first and then hands its sampler
 * word to RenderState; the remaining setters only hand a word to RenderState, and without an
 * instance that word is dropped.
 */
#include "gfx/device/device_wrappers.h"
#include "gfx/queue/render_queue.h"

namespace gfx {

namespace {

void setVertexConstants(void*, std::uint32_t start, const float* data, std::uint32_t registers) {
  win32::setVertexShaderConstantsF(start, data, registers);
}

void setPixelConstants(void*, std::uint32_t start, const float* data, std::uint32_t registers) {
  win32::setPixelShaderConstantsF(start, data, registers);
}

void setVertexTexture(void*, std::uint32_t n, platform::gpu::TextureHandle texture, SamplerState word) {
  win32::setVertexTexture(n, texture);
  if (RenderState* rs = RenderState::get()) rs->setVertexSampler(n, word);
}

void setPixelTexture(void*, std::uint32_t n, platform::gpu::TextureHandle texture, SamplerState word) {
  win32::setTexture(n, texture);
  if (RenderState* rs = RenderState::get()) rs->setSampler(n, word);
}

void setCullMode(void*, std::uint32_t word) {
  if (RenderState* rs = RenderState::get()) rs->setCullMode(static_cast<CullMode>(word));
}

void setAlphaTest(void*, std::uint32_t word) {
  if (RenderState* rs = RenderState::get()) rs->setAlphaTest(word);
}

void setBlend(void*, std::uint32_t word) {
  if (RenderState* rs = RenderState::get()) rs->setBlend(word);
}

void setDepth(void*, std::uint32_t word) {
  if (RenderState* rs = RenderState::get()) rs->setDepth(word);
}

}  // namespace

// Filled by position: the two constant setters share one signature, as do the two texture setters
// and the four word setters, so swapping two of a kind still compiles and sends state to the wrong
// place.
const RenderStateSetters RenderStateSetters::kTable = {
    {nullptr, nullptr}, setVertexConstants, setPixelConstants, setVertexTexture, setPixelTexture,
    setCullMode, setAlphaTest, setBlend, setDepth};

}  // namespace gfx
