/*
 * Translates the device's numeric codes into OpenGL enums through constant tables and switches,
 * without calling GL or keeping state. Dense code ranges index an array by their distance from the
 * first code, while formats and vertex types are searched row by row. Unknown state codes get a
 * usable GL default, but an unknown format or vertex type gives null, which the caller must check.
 * The order of the array entries is the mapping itself, so an entry may not be moved or dropped.
 */
#include "platform/gpu/gl_table.h"

#include <epoxy/gl.h>

#include "platform/gpu/codes.h"

namespace platform::gpu::gl {

namespace {

// Looks up table[code - first]. The test code >= first comes before the subtraction, because an
// unsigned code below first would wrap round to a huge number. With 8 entries, first + 7 is the
// last code found and first + 8 gives the fallback.
template <typename T, std::size_t N>
T pick(const T (&table)[N], std::uint32_t code, std::uint32_t first, T fallback) {
  return code >= first && code - first < N ? table[code - first] : fallback;
}

}  // namespace

std::uint32_t compare(std::uint32_t cmp) {
  static constexpr std::uint32_t kTable[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                             GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  // CMP_NEVER + 3 lands on GL_LEQUAL. An unknown code lets everything pass.
  return pick(kTable, cmp, CMP_NEVER, std::uint32_t{GL_ALWAYS});
}

std::uint32_t blendFactor(std::uint32_t blend) {
  // Codes 12 and 13 (both-source-alpha) never existed outside fixed-function
  // pipelines; they fall back to ONE like any unknown code.
  static constexpr std::uint32_t kTable[] = {GL_ZERO,
                                             GL_ONE,
                                             GL_SRC_COLOR,
                                             GL_ONE_MINUS_SRC_COLOR,
                                             GL_SRC_ALPHA,
                                             GL_ONE_MINUS_SRC_ALPHA,
                                             GL_DST_ALPHA,
                                             GL_ONE_MINUS_DST_ALPHA,
                                             GL_DST_COLOR,
                                             GL_ONE_MINUS_DST_COLOR,
                                             GL_SRC_ALPHA_SATURATE,
                                             GL_ONE,
                                             GL_ONE,
                                             GL_CONSTANT_COLOR,
                                             GL_ONE_MINUS_CONSTANT_COLOR};
  // The two GL_ONE entries in a row hold the places of codes 12 and 13. Without them
  // GL_CONSTANT_COLOR would slide down two codes.
  return pick(kTable, blend, BLEND_ZERO, std::uint32_t{GL_ONE});
}

std::uint32_t blendEquation(std::uint32_t op) {
  static constexpr std::uint32_t kTable[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
  return pick(kTable, op, BLENDOP_ADD, std::uint32_t{GL_FUNC_ADD});
}

// The saturating GL_INCR and GL_DECR come before GL_INVERT, and the wrapping pair comes last; an
// unknown code leaves the stencil value as it is.
std::uint32_t stencilOp(std::uint32_t op) {
  static constexpr std::uint32_t kTable[] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                             GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
  return pick(kTable, op, STENCILOP_KEEP, std::uint32_t{GL_KEEP});
}

// The caller passes in whether the context has mirror-clamp, since nothing here can ask GL.
// Unknown modes repeat.
std::uint32_t address(std::uint32_t mode, bool mirrorClamp) {
  switch (mode) {
    case TADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case TADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case TADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case TADDRESS_MIRRORONCE: return mirrorClamp ? GL_MIRROR_CLAMP_TO_EDGE : GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
  }
}

// GL packs the minification and mip filters into one enum, so the two codes are combined here.
// Anisotropic counts as linear; the degree of anisotropy has no place in this value.
std::uint32_t minFilter(std::uint32_t min, std::uint32_t mip) {
  bool linear = min == TEXF_LINEAR || min == TEXF_ANISOTROPIC;
  switch (mip) {
    // Without a mip part in the enum GL samples the base level alone, so the texture needs no
    // complete mip chain.
    case TEXF_NONE: return linear ? GL_LINEAR : GL_NEAREST;
    case TEXF_POINT: return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    // Any other mip code, TEXF_LINEAR included, blends between two levels.
    default: return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  }
}

std::uint32_t magFilter(std::uint32_t mag) {
  return mag == TEXF_LINEAR || mag == TEXF_ANISOTROPIC ? GL_LINEAR : GL_NEAREST;
}

std::uint32_t primitive(std::uint32_t type) {
  static constexpr std::uint32_t kTable[] = {GL_POINTS,         GL_LINES,          GL_LINE_STRIP,
                                             GL_TRIANGLES,      GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};
  // An unknown type becomes GL_TRIANGLES, but vertexCount gives 0 for it.
  return pick(kTable, type, PT_POINTLIST, std::uint32_t{GL_TRIANGLES});
}

std::uint32_t vertexCount(std::uint32_t type, std::uint32_t n) {
  // Without this test an empty strip would ask for 1 or 2 vertices. With n = 5 a triangle list
  // takes 15 vertices and a strip or fan takes 7.
  if (n == 0) return 0;
  switch (type) {
    case PT_POINTLIST: return n;
    case PT_LINELIST: return 2 * n;
    case PT_LINESTRIP: return n + 1;
    case PT_TRIANGLELIST: return 3 * n;
    case PT_TRIANGLESTRIP:
    case PT_TRIANGLEFAN: return n + 2;
    default: return 0;
  }
}

std::uint32_t frontFace() { return GL_CW; }

// Depends on frontFace() being GL_CW: clockwise faces are GL's front faces, so culling them means
// GL_FRONT. Changing one function requires changing the other.
std::uint32_t cullFace(std::uint32_t cull) {
  switch (cull) {
    case CULL_CW: return GL_FRONT;
    case CULL_CCW: return GL_BACK;
    default: return 0;
  }
}

// The pointer leads into a static table, so it stays valid for the whole run and must not be
// freed.
const Format* format(std::uint32_t fmt) {
  // Short names for the swizzle column. Z and O are the constants zero and one, not channels.
  constexpr std::uint32_t R = GL_RED, G = GL_GREEN, B = GL_BLUE, A = GL_ALPHA, Z = GL_ZERO, O = GL_ONE;
  // Channels a format lacks read as 1, as the renderer's programs expect.
  struct Row {
    std::uint32_t code;
    Format f;
  };
  // The _REV types read a pixel as one packed word with the first listed channel in the lowest
  // bits, so GL_BGRA puts blue there and alpha on top. A8R8G8B8 and X8R8G8B8 share their storage
  // and differ in the alpha swizzle alone. Block formats have no pixel format or type, and their
  // size is per 4x4 block: a 64x64 DXT1 level is 16 x 16 x 8 = 2048 bytes. Depth formats repeat
  // the depth value in r, g and b.
  static constexpr Row kRows[] = {
      {FMT_A8R8G8B8, {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, false, false, false, {R, G, B, A}}},
      {FMT_X8R8G8B8, {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, false, false, false, {R, G, B, O}}},
      {FMT_A8B8G8R8, {GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, false, false, false, {R, G, B, A}}},
      {FMT_R5G6B5, {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, false, false, false, {R, G, B, O}}},
      {FMT_A1R5G5B5, {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, false, false, false, {R, G, B, A}}},
      {FMT_A4R4G4B4, {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, false, false, false, {R, G, B, A}}},
      {FMT_A8, {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, false, false, {Z, Z, Z, R}}},
      {FMT_L8, {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, false, false, {R, R, R, O}}},
      {FMT_A2R10G10B10, {GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, false, false, false, {R, G, B, A}}},
      {FMT_A2B10G10R10, {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, false, false, false, {R, G, B, A}}},
      {FMT_G16R16, {GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 4, false, false, false, {R, G, O, O}}},
      {FMT_A16B16G16R16, {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8, false, false, false, {R, G, B, A}}},
      {FMT_R16F, {GL_R16F, GL_RED, GL_HALF_FLOAT, 2, false, false, false, {R, O, O, O}}},
      {FMT_G16R16F, {GL_RG16F, GL_RG, GL_HALF_FLOAT, 4, false, false, false, {R, G, O, O}}},
      {FMT_A16B16G16R16F, {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, false, false, false, {R, G, B, A}}},
      {FMT_R32F, {GL_R32F, GL_RED, GL_FLOAT, 4, false, false, false, {R, O, O, O}}},
      {FMT_G32R32F, {GL_RG32F, GL_RG, GL_FLOAT, 8, false, false, false, {R, G, O, O}}},
      {FMT_A32B32G32R32F, {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, false, false, false, {R, G, B, A}}},
      {FMT_DXT1, {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 8, true, false, false, {R, G, B, A}}},
      {FMT_DXT3, {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 16, true, false, false, {R, G, B, A}}},
      {FMT_DXT5, {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 16, true, false, false, {R, G, B, A}}},
      {FMT_D24S8, {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, false, true, true, {R, R, R, O}}},
      {FMT_INTZ, {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, false, true, true, {R, R, R, O}}},
      {FMT_RAWZ, {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, false, true, true, {R, R, R, O}}},
      {FMT_DF24, {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4, false, true, false, {R, R, R, O}}},
      {FMT_D24X8, {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4, false, true, false, {R, R, R, O}}},
      {FMT_D32, {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4, false, true, false, {R, R, R, O}}},
      {FMT_D16, {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, false, true, false, {R, R, R, O}}},
      {FMT_DF16, {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, false, true, false, {R, R, R, O}}},
  };
  for (const Row& r : kRows)
    if (r.code == fmt) return &r.f;
  return nullptr;
}

// As with format(), the result points into static storage. The size column is in bytes, so SHORT4N
// has 4 components of 2 bytes, which makes 8.
const AttributeType* attributeType(std::uint32_t declType) {
  struct Row {
    std::uint32_t code;
    AttributeType t;
  };
  // Normalized integers are scaled to 0 to 1, or -1 to 1 when signed; the others keep their value,
  // so a UBYTE4 byte of 255 reads as 255. GL accepts GL_BGRA as a component count only together
  // with normalization, so the COLOR row needs its true.
  static constexpr Row kRows[] = {
      {DECLTYPE_FLOAT1, {1, GL_FLOAT, false, 4}},
      {DECLTYPE_FLOAT2, {2, GL_FLOAT, false, 8}},
      {DECLTYPE_FLOAT3, {3, GL_FLOAT, false, 12}},
      {DECLTYPE_FLOAT4, {4, GL_FLOAT, false, 16}},
      {DECLTYPE_COLOR, {GL_BGRA, GL_UNSIGNED_BYTE, true, 4}},
      {DECLTYPE_UBYTE4, {4, GL_UNSIGNED_BYTE, false, 4}},
      {DECLTYPE_SHORT2, {2, GL_SHORT, false, 4}},
      {DECLTYPE_SHORT4, {4, GL_SHORT, false, 8}},
      {DECLTYPE_UBYTE4N, {4, GL_UNSIGNED_BYTE, true, 4}},
      {DECLTYPE_SHORT2N, {2, GL_SHORT, true, 4}},
      {DECLTYPE_SHORT4N, {4, GL_SHORT, true, 8}},
      {DECLTYPE_USHORT2N, {2, GL_UNSIGNED_SHORT, true, 4}},
      {DECLTYPE_USHORT4N, {4, GL_UNSIGNED_SHORT, true, 8}},
      {DECLTYPE_FLOAT16_2, {2, GL_HALF_FLOAT, false, 4}},
      {DECLTYPE_FLOAT16_4, {4, GL_HALF_FLOAT, false, 8}},
  };
  for (const Row& r : kRows)
    if (r.code == declType) return &r.t;
  return nullptr;
}

}  // namespace platform::gpu::gl
