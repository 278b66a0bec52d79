/*
 * Turns packed state words into device calls and remembers the last words so that repeats cost
 * nothing. A setter compares the new word with the cached one, stores it and calls a send method,
 * which cuts out the bit fields and maps them through the tables to device codes. Sampler words
 * also carry an invalid flag, because the mip bias and anisotropy shared by the pixel samplers can
 * change while the word stays the same. Depth bias and stencil are not cached and go out at each
 * call. The cache holds good only while these states are not changed on the device behind its
 * back.
 */
#include "gfx/state/render_state.h"

#include <cstring>

#include "platform/gpu/device.h"

namespace gfx {

namespace gpu = platform::gpu;

namespace {

// The words' small indices to device codes. An index past a column's rows
// (never written by the data, but possible in a broken file) reads row 0.
constexpr std::uint32_t kComparisons[] = {gpu::CMP_ALWAYS,  gpu::CMP_NEVER,        gpu::CMP_LESS,  gpu::CMP_LESSEQUAL,
                                          gpu::CMP_GREATER, gpu::CMP_GREATEREQUAL, gpu::CMP_EQUAL, gpu::CMP_NOTEQUAL};
constexpr std::uint32_t kBlendFactors[] = {gpu::BLEND_ZERO,      gpu::BLEND_ONE,          gpu::BLEND_SRCALPHA,
                                           gpu::BLEND_INVSRCALPHA, gpu::BLEND_DESTALPHA, gpu::BLEND_INVDESTALPHA,
                                           gpu::BLEND_SRCCOLOR,  gpu::BLEND_DESTCOLOR};
constexpr std::uint32_t kBlendOps[] = {gpu::BLENDOP_ADD, gpu::BLENDOP_SUBTRACT, gpu::BLENDOP_MIN, gpu::BLENDOP_MAX,
                                       gpu::BLENDOP_REVSUBTRACT};
constexpr std::uint32_t kFilters[] = {gpu::TEXF_NONE, gpu::TEXF_POINT, gpu::TEXF_LINEAR, gpu::TEXF_ANISOTROPIC};
constexpr std::uint32_t kAddresses[] = {gpu::TADDRESS_WRAP, gpu::TADDRESS_MIRROR, gpu::TADDRESS_CLAMP,
                                        gpu::TADDRESS_MIRRORONCE, gpu::TADDRESS_BORDER};
constexpr std::uint32_t kStencilOps[] = {gpu::STENCILOP_KEEP,    gpu::STENCILOP_ZERO,    gpu::STENCILOP_REPLACE,
                                         gpu::STENCILOP_INCRSAT, gpu::STENCILOP_DECRSAT, gpu::STENCILOP_INVERT,
                                         gpu::STENCILOP_INCR,    gpu::STENCILOP_DECR};
// Indexed by flip × 3 + cull mode.
constexpr std::uint32_t kCulls[] = {gpu::CULL_NONE, gpu::CULL_CW, gpu::CULL_CCW,
                                    gpu::CULL_NONE, gpu::CULL_CCW, gpu::CULL_CW};

// The array size is deduced, so a table can grow without a change here. Blend factor fields are
// five bits wide and can hold 31 while their table has eight rows; a field of 12 therefore gives
// BLEND_ZERO.
template <std::size_t N>
std::uint32_t row(const std::uint32_t (&table)[N], std::uint32_t index) {
  return index < N ? table[index] : table[0];
}

// The shift binds tighter than the mask: bits(0x103, 8, 8) is 0x103 >> 8 & 0xFF = 1. The count
// must stay below 32, or the shift that builds the mask is undefined.
std::uint32_t bits(std::uint32_t word, int first, int count) { return word >> first & ((1u << count) - 1); }

// The device takes float states as raw 32-bit patterns, so 1.0f must arrive as 0x3F800000 and not
// as the integer 1.
std::uint32_t floatBits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

constexpr std::uint32_t kOpaqueWhite = 0xFFFFFFFF;
constexpr float kDepthBiasScaleD24 = 1.0f / 16777216.0f;  // 2^-24
constexpr float kDepthBiasScaleOther = 1.0f / 65536.0f;   // 2^-16

// The depth formats that render targets of format index 15 (D24S8) are made in.
bool isD24S8(gpu::Format f) {
  // A surface reporting one of the last three formats would otherwise get the 2^-16 scale, 256
  // times too large.
  return f == gpu::FMT_D24S8 || f == gpu::FMT_INTZ || f == gpu::FMT_RAWZ || f == gpu::FMT_DF24;
}

}  // namespace

// Fills the cache without touching the device. setDefaults is what brings the two into step.
RenderState::RenderState(gpu::Device* device) : device_(device) {
  for (SamplerState& s : samplers_) s = kDefaultSampler;
}

// Compares the low byte alone, the part that sendCull reads. The flip needs no check here because
// setCullFlip sends for itself.
void RenderState::setCullMode(CullMode mode) {
  if ((mode & 0xFF) == (cullMode_ & 0xFF)) return;
  cullMode_ = mode;
  sendCull();
}

void RenderState::setAlphaTest(AlphaTestState word) {
  if ((word & 0xFFFF) == (alphaTest_ & 0xFFFF)) return;
  alphaTest_ = word;
  sendAlphaTest();
}

void RenderState::setBlend(BlendState word) {
  if (word == blend_) return;
  blend_ = word;
  sendBlend();
}

void RenderState::setDepth(DepthState word) {
  if (word == depth_) return;
  depth_ = word;
  sendDepth();
}

void RenderState::setSampler(std::uint32_t sampler, SamplerState word) {
  // The range test comes first, so an index past the end never reaches the arrays. An equal word
  // is still sent when its slot was invalidated.
  if (sampler >= kPixelSamplers || (word == samplers_[sampler] && !samplerInvalid_[sampler])) return;
  samplers_[sampler] = word;
  samplerInvalid_[sampler] = false;
  sendSampler(sampler);
}

void RenderState::setVertexSampler(std::uint32_t sampler, SamplerState word) {
  // Vertex samplers share the arrays behind the sixteen pixel ones: vertex sampler 2 is slot 18.
  std::uint32_t slot = kPixelSamplers + sampler;
  if (sampler >= kVertexSamplers || (word == samplers_[slot] && !samplerInvalid_[slot])) return;
  samplers_[slot] = word;
  samplerInvalid_[slot] = false;
  sendSampler(slot);
}

// Sends nothing by itself. The new bias reaches a pixel sampler the next time its word is set,
// even to the same value.
void RenderState::setMipLodBias(float bias) {
  mipLodBias_ = bias;
  invalidateSamplers();
}

void RenderState::setMaxAnisotropy(std::int32_t anisotropy) {
  maxAnisotropy_ = anisotropy;
  invalidateSamplers();
}

// Sends without comparing, since the same cull mode means the opposite device code once the flip
// changes.
void RenderState::setCullFlip(bool flip) {
  cullFlip_ = flip;
  sendCull();
}

void RenderState::setColorWriteMask(std::uint32_t mask) {
  // Masking before the comparison makes 0x1F count as 0xF, so stray high bits cause no call.
  mask &= 0xF;
  if (mask == colorWriteMask_) return;
  colorWriteMask_ = mask;
  device_->setRenderState(gpu::RS_COLORWRITEENABLE, mask);
}

// A flag of its own per sampler: marking the word itself would make a word
// that happens to hold the mark look already sent.
void RenderState::invalidateSamplers() {
  for (bool& invalid : samplerInvalid_) invalid = true;
}

// Writes the cached words directly and sends them, because the comparing setters would skip a
// default that the cache already holds even if the device does not. Samplers are just marked
// invalid and go out at their next set.
void RenderState::setDefaults() {
  setMipLodBias(0.0f);
  setMaxAnisotropy(0);
  setCullFlip(false);
  cullMode_ = CULL_NONE;
  sendCull();
  alphaTest_ = 0;
  sendAlphaTest();
  blend_ = kDefaultBlend;
  sendBlend();
  depth_ = kDefaultDepth;
  sendDepth();
  invalidateSamplers();
  // Left alone while every channel is written: the device starts that way.
  setColorWriteMask(0xF);
  // With enable at zero this sends the disable and nothing else; the masks do not reach the
  // device.
  applyStencil({0, 0, 0, 0xFF, 0xFF, 0, 0, 0});
}

// The scale comes from the depth surface bound at the time of the call, so bind the target first
// and call again after a change of depth format. If the surface or its description cannot be had,
// the 2^-16 scale is used.
void RenderState::applyDepthBias(const DepthBias& bias) {
  gpu::SurfaceHandle depth;
  gpu::SurfaceDesc desc{};
  bool d24 = false;
  if (device_->getDepthStencilSurface(&depth) == gpu::OK) {
    d24 = device_->getSurfaceDesc(depth, &desc) == gpu::OK && isD24S8(desc.format);
    // Given back whether or not the description could be read, or the surface would stay
    // referenced.
    device_->release(depth);
  }
  float scaled = bias.bias * (d24 ? kDepthBiasScaleD24 : kDepthBiasScaleOther);
  device_->setRenderState(gpu::RS_DEPTHBIAS, floatBits(scaled));
  device_->setRenderState(gpu::RS_SLOPESCALEDEPTHBIAS, floatBits(bias.slopeScaled));
}

void RenderState::applyStencil(const StencilState& s) {
  if (!s.enable) {
    device_->setRenderState(gpu::RS_STENCILENABLE, 0);
    return;
  }
  device_->setRenderState(gpu::RS_STENCILENABLE, 1);
  // Bit 9 belongs to no field. The word 0x0C02 gives pass 2 (replace), both fails 0 (keep) and
  // comparison 3 (less or equal).
  auto sendOps = [this](std::uint16_t word, gpu::RenderStateType pass, gpu::RenderStateType fail,
                        gpu::RenderStateType zfail, gpu::RenderStateType func) {
    device_->setRenderState(pass, row(kStencilOps, bits(word, 0, 3)));
    device_->setRenderState(fail, row(kStencilOps, bits(word, 3, 3)));
    device_->setRenderState(zfail, row(kStencilOps, bits(word, 6, 3)));
    device_->setRenderState(func, row(kComparisons, bits(word, 10, 3)));
  };
  if (s.mode == 0) {
    device_->setRenderState(gpu::RS_TWOSIDEDSTENCILMODE, 0);
    sendOps(s.oneSided, gpu::RS_STENCILPASS, gpu::RS_STENCILFAIL, gpu::RS_STENCILZFAIL, gpu::RS_STENCILFUNC);
  } else if (s.mode == 1) {
    device_->setRenderState(gpu::RS_TWOSIDEDSTENCILMODE, 1);
    // Front operations use the same states as the one-sided mode, and the back ones go to the CCW
    // set. Reference and masks below are shared by both faces.
    sendOps(s.front, gpu::RS_STENCILPASS, gpu::RS_STENCILFAIL, gpu::RS_STENCILZFAIL, gpu::RS_STENCILFUNC);
    sendOps(s.back, gpu::RS_CCW_STENCILPASS, gpu::RS_CCW_STENCILFAIL, gpu::RS_CCW_STENCILZFAIL,
            gpu::RS_CCW_STENCILFUNC);
  } else {
    return;
  }
  device_->setRenderState(gpu::RS_STENCILREF, s.reference);
  device_->setRenderState(gpu::RS_STENCILMASK, s.readMask);
  device_->setRenderState(gpu::RS_STENCILWRITEMASK, s.writeMask);
}

void RenderState::sendCull() {
  std::uint32_t mode = cullMode_ & 0xFF;
  // The limit keeps the index inside its half of the table: without it an unflipped mode 4 would
  // read the flipped half and cull.
  std::uint32_t cull = mode < 3 ? kCulls[(cullFlip_ ? 3 : 0) + mode] : gpu::CULL_NONE;
  device_->setRenderState(gpu::RS_CULLMODE, cull);
}

void RenderState::sendAlphaTest() {
  // When off, the comparison and reference stay stale on the device; turning the test on sends
  // both again. For example 0x780 is on, with reference 128 and comparison 3, less or equal.
  if (!(alphaTest_ & 0x100)) {
    device_->setRenderState(gpu::RS_ALPHATESTENABLE, 0);
    return;
  }
  device_->setRenderState(gpu::RS_ALPHATESTENABLE, 1);
  device_->setRenderState(gpu::RS_ALPHAFUNC, row(kComparisons, bits(alphaTest_, 9, 3)));
  device_->setRenderState(gpu::RS_ALPHAREF, bits(alphaTest_, 0, 8));
}

void RenderState::sendBlend() {
  if (!(blend_ & 1)) {
    device_->setRenderState(gpu::RS_ALPHABLENDENABLE, 0);
    return;
  }
  device_->setRenderState(gpu::RS_ALPHABLENDENABLE, 1);
  // Without this the device would ignore the alpha operation and factors sent below.
  device_->setRenderState(gpu::RS_SEPARATEALPHABLENDENABLE, 1);
  // kBlendAlpha, 0xc40621, decodes to operation 0 (add), source 2 (source alpha) and destination 3
  // (inverse source alpha), with the same three for alpha.
  device_->setRenderState(gpu::RS_BLENDOP, row(kBlendOps, bits(blend_, 1, 3)));
  device_->setRenderState(gpu::RS_SRCBLEND, row(kBlendFactors, bits(blend_, 4, 5)));
  device_->setRenderState(gpu::RS_DESTBLEND, row(kBlendFactors, bits(blend_, 9, 5)));
  device_->setRenderState(gpu::RS_BLENDOPALPHA, row(kBlendOps, bits(blend_, 14, 3)));
  device_->setRenderState(gpu::RS_SRCBLENDALPHA, row(kBlendFactors, bits(blend_, 17, 5)));
  device_->setRenderState(gpu::RS_DESTBLENDALPHA, row(kBlendFactors, bits(blend_, 22, 5)));
}

void RenderState::sendDepth() {
  // A word of 0x100 still enables the test, with comparison 0 (always), because the device writes
  // no depth while it is disabled. The default 259 is 0x103: less or equal, with writes.
  if (!(depth_ & 0xFFFF)) {
    device_->setRenderState(gpu::RS_ZENABLE, 0);
    return;
  }
  device_->setRenderState(gpu::RS_ZENABLE, 1);
  device_->setRenderState(gpu::RS_ZFUNC, row(kComparisons, bits(depth_, 0, 8)));
  device_->setRenderState(gpu::RS_ZWRITEENABLE, bits(depth_, 8, 8) ? 1 : 0);
}

void RenderState::sendSampler(std::uint32_t slot) {
  bool pixel = slot < kPixelSamplers;
  // Maps the cache slot to the device's numbering: slot 17 is kVertexSamplerBase + 1.
  std::uint32_t sampler = pixel ? slot : gpu::kVertexSamplerBase + slot - kPixelSamplers;
  SamplerState word = samplers_[slot];
  device_->setSamplerState(sampler, gpu::SAMP_ADDRESSU, row(kAddresses, bits(word, 17, 3)));
  device_->setSamplerState(sampler, gpu::SAMP_ADDRESSV, row(kAddresses, bits(word, 20, 3)));
  device_->setSamplerState(sampler, gpu::SAMP_MIPMAPLODBIAS, floatBits(pixel ? mipLodBias_ : 0.0f));
  // A non-zero global anisotropy overrides the word's minification and magnification filters on
  // pixel samplers. Addresses and mip filter still come from the word, and vertex samplers keep
  // their own filters.
  if (pixel && maxAnisotropy_ != 0) {
    device_->setSamplerState(sampler, gpu::SAMP_MINFILTER, gpu::TEXF_ANISOTROPIC);
    device_->setSamplerState(sampler, gpu::SAMP_MAGFILTER, gpu::TEXF_LINEAR);
    device_->setSamplerState(sampler, gpu::SAMP_MAXANISOTROPY, static_cast<std::uint32_t>(maxAnisotropy_));
  } else {
    device_->setSamplerState(sampler, gpu::SAMP_MINFILTER, row(kFilters, bits(word, 8, 3)));
    device_->setSamplerState(sampler, gpu::SAMP_MAGFILTER, row(kFilters, bits(word, 11, 3)));
    device_->setSamplerState(sampler, gpu::SAMP_MAXANISOTROPY, bits(word, 0, 8));
  }
  device_->setSamplerState(sampler, gpu::SAMP_MIPFILTER, row(kFilters, bits(word, 14, 3)));
  device_->setSamplerState(sampler, gpu::SAMP_BORDERCOLOR, kOpaqueWhite);
}

}  // namespace gfx
