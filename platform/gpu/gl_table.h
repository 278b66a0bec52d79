#pragma once

#include <cstdint>

// The one table from the device's codes to OpenGL's values. Kept free of GL
// headers: the values are GLenums as plain numbers.
namespace platform::gpu::gl {

std::uint32_t compare(std::uint32_t cmp);
std::uint32_t blendFactor(std::uint32_t blend);
std::uint32_t blendEquation(std::uint32_t op);
std::uint32_t stencilOp(std::uint32_t op);
// Mirror-once falls back to mirrored repeat where GL_MIRROR_CLAMP_TO_EDGE is missing.
std::uint32_t address(std::uint32_t mode, bool mirrorClamp);
std::uint32_t minFilter(std::uint32_t min, std::uint32_t mip);
std::uint32_t magFilter(std::uint32_t mag);
std::uint32_t primitive(std::uint32_t type);
// Vertices that primitiveCount primitives of the type take.
std::uint32_t vertexCount(std::uint32_t type, std::uint32_t primitiveCount);

// The winding the device treats as front: clockwise as seen on the finished
// image. The upper-left clip control that keeps every target top row first
// also turns GL's reckoning of the winding round, so that is GL_CW too.
std::uint32_t frontFace();
// The GL face a cull mode removes; 0 for none.
std::uint32_t cullFace(std::uint32_t cull);

struct Format {
  std::uint32_t internalFormat;
  std::uint32_t format;  // 0 for a block format
  std::uint32_t type;
  std::uint32_t unitBytes;  // bytes per pixel, or per 4x4 block
  bool block;
  bool depth;
  bool stencil;
  std::uint32_t swizzle[4];  // what r, g, b, a read
};
// Null for a format the layer cannot make.
const Format* format(std::uint32_t fmt);

struct AttributeType {
  std::int32_t components;  // GL_BGRA for the 32-bit colour
  std::uint32_t type;
  bool normalized;
  std::uint32_t size;
};
// Null for a type that cannot be drawn.
const AttributeType* attributeType(std::uint32_t declType);

}  // namespace platform::gpu::gl
