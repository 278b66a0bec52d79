/*
 * Checks that the platform's numeric codes turn into the right OpenGL constants and layouts. Each
 * test runs rows of code and expected result through one gl lookup, or a few related ones, and
 * compares the answers. The lookups are called directly with no device or context set up here, so
 * only epoxy's constants are used. Besides the named codes, several tests pin what comes back for
 * a code with no mapping: a default enum for comparisons and blending, zero for vertex counts,
 * null for formats and attribute types.
 */
#include "platform/gpu/gl_table.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "platform/gpu/codes.h"

namespace {

namespace gpu = platform::gpu;
namespace gl = platform::gpu::gl;

// Serves the tests where one code maps to one enum. Both sides are plain 32-bit numbers, so the
// same loop shape works for every such table.
struct Row {
  std::uint32_t code;
  std::uint32_t expected;
};

TEST(GlTable, Comparisons) {
  // The last two rows pass bare numbers instead of named comparisons and pin the fallback: 0 and 9
  // both become GL_ALWAYS, so an unmapped code lets everything pass rather than nothing.
  const Row rows[] = {{gpu::CMP_NEVER, GL_NEVER},       {gpu::CMP_LESS, GL_LESS},
                      {gpu::CMP_EQUAL, GL_EQUAL},       {gpu::CMP_LESSEQUAL, GL_LEQUAL},
                      {gpu::CMP_GREATER, GL_GREATER},   {gpu::CMP_NOTEQUAL, GL_NOTEQUAL},
                      {gpu::CMP_GREATEREQUAL, GL_GEQUAL}, {gpu::CMP_ALWAYS, GL_ALWAYS},
                      {0, GL_ALWAYS},                   {9, GL_ALWAYS}};
  // The code is streamed into the message because the line number is the same for every row.
  // EXPECT lets the remaining rows run after a mismatch.
  for (const Row& r : rows) EXPECT_EQ(gl::compare(r.code), r.expected) << r.code;
}

TEST(GlTable, BlendFactors) {
  // BLEND_ZERO and the bare number 0 are different codes: the first row wants GL_ZERO, while 0 and
  // 99 near the end want the fallback GL_ONE. A lookup that returned 0 for unmapped codes would
  // yield GL_ZERO and fail here.
  const Row rows[] = {{gpu::BLEND_ZERO, GL_ZERO},
                      {gpu::BLEND_ONE, GL_ONE},
                      {gpu::BLEND_SRCCOLOR, GL_SRC_COLOR},
                      {gpu::BLEND_INVSRCCOLOR, GL_ONE_MINUS_SRC_COLOR},
                      {gpu::BLEND_SRCALPHA, GL_SRC_ALPHA},
                      {gpu::BLEND_INVSRCALPHA, GL_ONE_MINUS_SRC_ALPHA},
                      {gpu::BLEND_DESTALPHA, GL_DST_ALPHA},
                      {gpu::BLEND_INVDESTALPHA, GL_ONE_MINUS_DST_ALPHA},
                      {gpu::BLEND_DESTCOLOR, GL_DST_COLOR},
                      {gpu::BLEND_INVDESTCOLOR, GL_ONE_MINUS_DST_COLOR},
                      {gpu::BLEND_SRCALPHASAT, GL_SRC_ALPHA_SATURATE},
                      {gpu::BLEND_BLENDFACTOR, GL_CONSTANT_COLOR},
                      {gpu::BLEND_INVBLENDFACTOR, GL_ONE_MINUS_CONSTANT_COLOR},
                      {0, GL_ONE},
                      {99, GL_ONE}};
  for (const Row& r : rows) EXPECT_EQ(gl::blendFactor(r.code), r.expected) << r.code;
}

TEST(GlTable, BlendOperations) {
  // The bare 0 pins the fallback: an unmapped operation adds.
  const Row rows[] = {{gpu::BLENDOP_ADD, GL_FUNC_ADD},
                      {gpu::BLENDOP_SUBTRACT, GL_FUNC_SUBTRACT},
                      {gpu::BLENDOP_REVSUBTRACT, GL_FUNC_REVERSE_SUBTRACT},
                      {gpu::BLENDOP_MIN, GL_MIN},
                      {gpu::BLENDOP_MAX, GL_MAX},
                      {0, GL_FUNC_ADD}};
  for (const Row& r : rows) EXPECT_EQ(gl::blendEquation(r.code), r.expected) << r.code;
}

TEST(GlTable, StencilOperations) {
  // The names cross over between the two sides. GL_INCR and GL_DECR clamp at the ends of the
  // range, so they belong to the SAT codes, and the plain INCR and DECR codes need the _WRAP
  // enums. Swapping them would show only when a stencil value reaches its limit.
  const Row rows[] = {{gpu::STENCILOP_KEEP, GL_KEEP},       {gpu::STENCILOP_ZERO, GL_ZERO},
                      {gpu::STENCILOP_REPLACE, GL_REPLACE}, {gpu::STENCILOP_INCRSAT, GL_INCR},
                      {gpu::STENCILOP_DECRSAT, GL_DECR},    {gpu::STENCILOP_INVERT, GL_INVERT},
                      {gpu::STENCILOP_INCR, GL_INCR_WRAP},  {gpu::STENCILOP_DECR, GL_DECR_WRAP}};
  for (const Row& r : rows) EXPECT_EQ(gl::stencilOp(r.code), r.expected) << r.code;
}

TEST(GlTable, AddressModes) {
  const Row rows[] = {{gpu::TADDRESS_WRAP, GL_REPEAT},
                      {gpu::TADDRESS_MIRROR, GL_MIRRORED_REPEAT},
                      {gpu::TADDRESS_CLAMP, GL_CLAMP_TO_EDGE},
                      {gpu::TADDRESS_BORDER, GL_CLAMP_TO_BORDER},
                      {gpu::TADDRESS_MIRRORONCE, GL_MIRROR_CLAMP_TO_EDGE}};
  // The flag says whether mirror-clamp-to-edge may be used; with true, MIRRORONCE gets its exact
  // GL counterpart.
  for (const Row& r : rows) EXPECT_EQ(gl::address(r.code, true), r.expected) << r.code;
  // With the flag off, MIRRORONCE falls back to repeated mirroring. The GLenum braces make the
  // macro unsigned like the result, which avoids a signed comparison.
  EXPECT_EQ(gl::address(gpu::TADDRESS_MIRRORONCE, false), GLenum{GL_MIRRORED_REPEAT});
}

TEST(GlTable, Filters) {
  // GL packs the minification filter and the mip filter into one enum, so a row needs two inputs
  // for one result.
  struct FilterRow {
    std::uint32_t min, mip, expected;
  };
  // In the GL names the first word is the filter within a level and the last is the filter between
  // levels, so LINEAR with a POINT mip filter gives GL_LINEAR_MIPMAP_NEAREST. A mip filter of NONE
  // must give an enum without MIPMAP, which keeps sampling on the base level. Anisotropic counts
  // as linear, and a min filter of NONE counts as nearest.
  const FilterRow rows[] = {
      {gpu::TEXF_POINT, gpu::TEXF_NONE, GL_NEAREST},
      {gpu::TEXF_LINEAR, gpu::TEXF_NONE, GL_LINEAR},
      {gpu::TEXF_ANISOTROPIC, gpu::TEXF_NONE, GL_LINEAR},
      {gpu::TEXF_POINT, gpu::TEXF_POINT, GL_NEAREST_MIPMAP_NEAREST},
      {gpu::TEXF_LINEAR, gpu::TEXF_POINT, GL_LINEAR_MIPMAP_NEAREST},
      {gpu::TEXF_POINT, gpu::TEXF_LINEAR, GL_NEAREST_MIPMAP_LINEAR},
      {gpu::TEXF_LINEAR, gpu::TEXF_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
      {gpu::TEXF_NONE, gpu::TEXF_NONE, GL_NEAREST},
  };
  for (const FilterRow& r : rows) EXPECT_EQ(gl::minFilter(r.min, r.mip), r.expected) << r.min << " " << r.mip;
  // Magnification has no mip part in GL, so this lookup takes a single code.
  EXPECT_EQ(gl::magFilter(gpu::TEXF_POINT), GLenum{GL_NEAREST});
  EXPECT_EQ(gl::magFilter(gpu::TEXF_LINEAR), GLenum{GL_LINEAR});
  EXPECT_EQ(gl::magFilter(gpu::TEXF_ANISOTROPIC), GLenum{GL_LINEAR});
}

TEST(GlTable, Primitives) {
  struct PrimitiveRow {
    // The last field is the number of vertices that two primitives of the type need.
    std::uint32_t type, mode, verticesForTwo;
  };
  // Two primitives are enough to tell lists from strips. Lists share nothing: 2 points take 2
  // vertices, 2 lines take 4, 2 triangles take 6. Strips and fans share vertices: a line strip
  // takes 2 + 1 = 3, a triangle strip or fan 2 + 2 = 4.
  const PrimitiveRow rows[] = {{gpu::PT_POINTLIST, GL_POINTS, 2},          {gpu::PT_LINELIST, GL_LINES, 4},
                               {gpu::PT_LINESTRIP, GL_LINE_STRIP, 3},      {gpu::PT_TRIANGLELIST, GL_TRIANGLES, 6},
                               {gpu::PT_TRIANGLESTRIP, GL_TRIANGLE_STRIP, 4}, {gpu::PT_TRIANGLEFAN, GL_TRIANGLE_FAN, 4}};
  for (const PrimitiveRow& r : rows) {
    EXPECT_EQ(gl::primitive(r.type), r.mode) << r.type;
    EXPECT_EQ(gl::vertexCount(r.type, 2), r.verticesForTwo) << r.type;
    // Zero primitives must need zero vertices for strips and fans too, where the bare sum 0 + 2
    // would ask for two.
    EXPECT_EQ(gl::vertexCount(r.type, 0), 0u) << r.type;
  }
  // An unmapped primitive type gives no vertices whatever the count.
  EXPECT_EQ(gl::vertexCount(0, 5), 0u);
}

TEST(GlTable, CullModes) {
  // 0 is no face that glCullFace accepts; it tells the caller that there is nothing to cull.
  EXPECT_EQ(gl::cullFace(gpu::CULL_NONE), 0u);
  // Culling clockwise triangles means culling GL's front, so the mapping counts clockwise winding
  // as front-facing.
  EXPECT_EQ(gl::cullFace(gpu::CULL_CW), GLenum{GL_FRONT});
  EXPECT_EQ(gl::cullFace(gpu::CULL_CCW), GLenum{GL_BACK});
}

TEST(GlTable, Formats) {
  struct FormatRow {
    // unitBytes is the size of one texel, or of one 4x4 block where the block flag is set.
    std::uint32_t code, internal, unitBytes;
    bool block, depth, stencil;
  };
  // Several codes share one internal format, so that format alone does not identify the code: the
  // three 8-bit colour codes all become GL_RGBA8, and A8 and L8 both become GL_R8. DXT1 packs a
  // 4x4 block into 8 bytes, DXT3 and DXT5 into 16. The stencil flag is what separates D24S8, INTZ
  // and RAWZ from the other depth codes, and D32 maps to a floating-point depth format.
  const FormatRow rows[] = {
      {gpu::FMT_A8R8G8B8, GL_RGBA8, 4, false, false, false},
      {gpu::FMT_X8R8G8B8, GL_RGBA8, 4, false, false, false},
      {gpu::FMT_A8B8G8R8, GL_RGBA8, 4, false, false, false},
      {gpu::FMT_R5G6B5, GL_RGB565, 2, false, false, false},
      {gpu::FMT_A1R5G5B5, GL_RGB5_A1, 2, false, false, false},
      {gpu::FMT_A4R4G4B4, GL_RGBA4, 2, false, false, false},
      {gpu::FMT_A8, GL_R8, 1, false, false, false},
      {gpu::FMT_L8, GL_R8, 1, false, false, false},
      {gpu::FMT_A2R10G10B10, GL_RGB10_A2, 4, false, false, false},
      {gpu::FMT_A2B10G10R10, GL_RGB10_A2, 4, false, false, false},
      {gpu::FMT_G16R16, GL_RG16, 4, false, false, false},
      {gpu::FMT_A16B16G16R16, GL_RGBA16, 8, false, false, false},
      {gpu::FMT_R16F, GL_R16F, 2, false, false, false},
      {gpu::FMT_G16R16F, GL_RG16F, 4, false, false, false},
      {gpu::FMT_A16B16G16R16F, GL_RGBA16F, 8, false, false, false},
      {gpu::FMT_R32F, GL_R32F, 4, false, false, false},
      {gpu::FMT_G32R32F, GL_RG32F, 8, false, false, false},
      {gpu::FMT_A32B32G32R32F, GL_RGBA32F, 16, false, false, false},
      {gpu::FMT_DXT1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 8, true, false, false},
      {gpu::FMT_DXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 16, true, false, false},
      {gpu::FMT_DXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 16, true, false, false},
      {gpu::FMT_D24S8, GL_DEPTH24_STENCIL8, 4, false, true, true},
      {gpu::FMT_INTZ, GL_DEPTH24_STENCIL8, 4, false, true, true},
      {gpu::FMT_RAWZ, GL_DEPTH24_STENCIL8, 4, false, true, true},
      {gpu::FMT_DF24, GL_DEPTH_COMPONENT24, 4, false, true, false},
      {gpu::FMT_D24X8, GL_DEPTH_COMPONENT24, 4, false, true, false},
      {gpu::FMT_D32, GL_DEPTH_COMPONENT32F, 4, false, true, false},
      {gpu::FMT_D16, GL_DEPTH_COMPONENT16, 2, false, true, false},
      {gpu::FMT_DF16, GL_DEPTH_COMPONENT16, 2, false, true, false},
  };
  for (const FormatRow& r : rows) {
    const gl::Format* f = gl::format(r.code);
    // ASSERT stops the test here because the following checks dereference the pointer.
    ASSERT_NE(f, nullptr) << r.code;
    EXPECT_EQ(f->internalFormat, r.internal) << r.code;
    EXPECT_EQ(f->unitBytes, r.unitBytes) << r.code;
    EXPECT_EQ(f->block, r.block) << r.code;
    EXPECT_EQ(f->depth, r.depth) << r.code;
    EXPECT_EQ(f->stencil, r.stencil) << r.code;
  }
  // Codes without a texture format give null, and an index buffer's format is one of them, so
  // callers must test the pointer before using it.
  EXPECT_EQ(gl::format(gpu::FMT_UNKNOWN), nullptr);
  EXPECT_EQ(gl::format(gpu::FMT_INDEX16), nullptr);
}

TEST(GlTable, FormatsReadMissingChannelsAsOne) {
  // The swizzle entries run red, green, blue, alpha. A channel the format does not store must read
  // as one, where GL by itself would give zero for a missing green or blue.
  const gl::Format* r16f = gl::format(gpu::FMT_R16F);
  EXPECT_EQ(r16f->swizzle[1], GLenum{GL_ONE});
  EXPECT_EQ(r16f->swizzle[3], GLenum{GL_ONE});
  // Storage is GL_RGBA8, so there is a fourth byte, but the X means its content has no meaning;
  // the swizzle hides it behind a constant one.
  EXPECT_EQ(gl::format(gpu::FMT_X8R8G8B8)->swizzle[3], GLenum{GL_ONE});
  // A8 is kept in a one-channel GL_R8 texture, so the stored value arrives as red. The swizzle
  // moves it to alpha and makes red read zero.
  EXPECT_EQ(gl::format(gpu::FMT_A8)->swizzle[0], GLenum{GL_ZERO});
  EXPECT_EQ(gl::format(gpu::FMT_A8)->swizzle[3], GLenum{GL_RED});
}

TEST(GlTable, AttributeTypes) {
  // components is signed like the size argument of glVertexAttribPointer, and it can hold GL_BGRA
  // in place of a count.
  struct AttributeRow {
    std::uint32_t code;
    std::int32_t components;
    std::uint32_t type;
    bool normalized;
    std::uint32_t size;
  };
  // COLOR passes GL_BGRA as its component count, which makes GL read the four bytes in blue-first
  // order and is allowed for bytes only when they are normalized. Normalizing decides the value a
  // shader sees: a byte of 255 arrives as 255.0 for UBYTE4 and as 1.0 for UBYTE4N. The size is
  // components times element size, so FLOAT3 is 3 * 4 = 12 and SHORT4 is 4 * 2 = 8.
  const AttributeRow rows[] = {
      {gpu::DECLTYPE_FLOAT1, 1, GL_FLOAT, false, 4},
      {gpu::DECLTYPE_FLOAT2, 2, GL_FLOAT, false, 8},
      {gpu::DECLTYPE_FLOAT3, 3, GL_FLOAT, false, 12},
      {gpu::DECLTYPE_FLOAT4, 4, GL_FLOAT, false, 16},
      {gpu::DECLTYPE_COLOR, GL_BGRA, GL_UNSIGNED_BYTE, true, 4},
      {gpu::DECLTYPE_UBYTE4, 4, GL_UNSIGNED_BYTE, false, 4},
      {gpu::DECLTYPE_SHORT2, 2, GL_SHORT, false, 4},
      {gpu::DECLTYPE_SHORT4, 4, GL_SHORT, false, 8},
      {gpu::DECLTYPE_UBYTE4N, 4, GL_UNSIGNED_BYTE, true, 4},
      {gpu::DECLTYPE_SHORT2N, 2, GL_SHORT, true, 4},
      {gpu::DECLTYPE_SHORT4N, 4, GL_SHORT, true, 8},
      {gpu::DECLTYPE_USHORT2N, 2, GL_UNSIGNED_SHORT, true, 4},
      {gpu::DECLTYPE_USHORT4N, 4, GL_UNSIGNED_SHORT, true, 8},
      {gpu::DECLTYPE_FLOAT16_2, 2, GL_HALF_FLOAT, false, 4},
      {gpu::DECLTYPE_FLOAT16_4, 4, GL_HALF_FLOAT, false, 8},
  };
  for (const AttributeRow& r : rows) {
    const gl::AttributeType* t = gl::attributeType(r.code);
    ASSERT_NE(t, nullptr) << r.code;
    EXPECT_EQ(t->components, r.components) << r.code;
    EXPECT_EQ(t->type, r.type) << r.code;
    EXPECT_EQ(t->normalized, r.normalized) << r.code;
    EXPECT_EQ(t->size, r.size) << r.code;
  }
  // UNUSED describes no data, so it has no type to return.
  EXPECT_EQ(gl::attributeType(gpu::DECLTYPE_UNUSED), nullptr);
}

}  // namespace
