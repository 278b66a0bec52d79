#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gpu/device.h"

// The thin calls through which shaders, materials and geometry reach the
// render device's current device. Without a device they do nothing and answer
// ERR_INVALIDCALL.
namespace gfx::win32 {

using platform::gpu::Result;

// Constants by register: float and integer registers hold four values, a boolean register one.
Result setVertexShaderConstantsF(std::uint32_t start, const float* data, std::uint32_t count);
Result setPixelShaderConstantsF(std::uint32_t start, const float* data, std::uint32_t count);
Result setVertexShaderConstantsI(std::uint32_t start, const std::int32_t* data, std::uint32_t count);
Result setPixelShaderConstantsI(std::uint32_t start, const std::int32_t* data, std::uint32_t count);
Result setVertexShaderConstantB(std::uint32_t reg, const std::int32_t* data);
Result setPixelShaderConstantB(std::uint32_t reg, const std::int32_t* data);

// A pixel sampler, or vertex-texture sampler n.
Result setTexture(std::uint32_t sampler, platform::gpu::TextureHandle texture);
Result setVertexTexture(std::uint32_t n, platform::gpu::TextureHandle texture);

// The two programs of a pass.
struct ShaderPair {
  platform::gpu::ShaderHandle vertex;
  platform::gpu::ShaderHandle pixel;
};

// Why a pair was not made: which step failed and the driver's message.
struct ShaderPairError {
  enum Step { kNone, kNoDevice, kBlob, kVertex, kPixel, kLink } step = kNone;
  std::string message;
};

// Each blob is one 32-bit word and then the program's text; the two are
// compiled and linked. False, with nothing made, when a blob is too short or
// a program does not build.
bool createShaderPair(ShaderPair* pair, const void* vertexBlob, std::size_t vertexSize, const void* pixelBlob,
                      std::size_t pixelSize, ShaderPairError* error = nullptr);
Result bindShaderPair(const ShaderPair& pair);
void releaseShaderPair(ShaderPair* pair);

}  // namespace gfx::win32

namespace gfx {

platform::gpu::Result setVertexDeclaration(platform::gpu::DeclarationHandle declaration);
// Called by every geometry draw right after its declaration; nothing to do on this device.
inline void deviceStateHook() {}

}  // namespace gfx
