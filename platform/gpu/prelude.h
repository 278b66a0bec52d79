#pragma once

#include <cstdint>

// The text every program body is compiled behind: "#version 330 core", the
// stage's define (VEL_VERTEX or VEL_PIXEL) and the prelude, which gives
//   - the attribute locations per semantic and usage index (VEL_POSITION,
//     VEL_NORMAL, VEL_COLOR0, VEL_TEXCOORD0 ... VEL_TEXCOORD7 ...), for
//     `layout(location = VEL_TEXCOORD1) in vec4 uv1;`;
//   - the register files: vsC[256], vsI[16], vsB(n) in the vertex stage and
//     psC[224], psI[16], psB(n) in the pixel stage; a matrix is held one row a
//     register and vsTransform(v, first) / psTransform(v, first) compute v × M;
//   - velOutputPosition(clip) in the vertex stage (no y flip, no half-pixel
//     offset: the device keeps every image top row first and depth 0 to 1);
//   - velOutput(colour) in the pixel stage: the alpha test, then target 0;
//     further targets are written to velColor1 ... velColor3.
// Samplers are uniforms named s0 ... s15 (pixel) and vs0 ... vs3 (vertex);
// a sampler2DShadow compares with less-or-equal.
namespace platform::gpu {

enum class ShaderStage { Vertex, Pixel };

const char* shaderHeader(ShaderStage stage);
const char* shaderPrelude();

inline constexpr std::uint32_t kVertexFloatRegisters = 256;
inline constexpr std::uint32_t kPixelFloatRegisters = 224;
inline constexpr std::uint32_t kIntRegisters = 16;
inline constexpr std::uint32_t kBoolRegisters = 16;

// Uniform-block binding points of the register files.
enum BlockBinding : std::uint32_t {
  kBindVertexFloats,
  kBindVertexInts,
  kBindVertexBools,
  kBindPixelFloats,
  kBindPixelInts,
  kBindPixelBools,
  kBlockBindings
};
const char* blockName(BlockBinding binding);

inline constexpr std::uint32_t kAttributeLocations = 16;
// The attribute location of a semantic and usage index; -1 when it has none.
int attributeLocation(std::uint32_t usage, std::uint32_t usageIndex);

}  // namespace platform::gpu
