/*
 * Supplies the GLSL text placed before each program body, and the names and numbers that C++ code
 * needs to match it. A program is put together as header, prelude, body. The block names and
 * attribute locations are written twice, once in the GLSL text and once in the functions below,
 * and both copies must change together.
 */
#include "platform/gpu/prelude.h"

#include "platform/gpu/codes.h"

namespace platform::gpu {

namespace {

// Bools are packed four to an ivec4 because std140 pads every element of a plain int array to 16
// bytes; vsB(6) reads element 1, component 2. GLSL's mat4 constructor takes columns, so passing
// the rows as columns and multiplying from the left gives v times the matrix. The alpha test
// compares whole numbers: an alpha of 0.2 becomes 51.
constexpr const char* kPrelude = R"(
#define VEL_POSITION 0
#define VEL_BLENDWEIGHT 1
#define VEL_BLENDINDICES 2
#define VEL_NORMAL 3
#define VEL_TANGENT 4
#define VEL_BINORMAL 5
#define VEL_COLOR0 6
#define VEL_COLOR1 7
#define VEL_TEXCOORD0 8
#define VEL_TEXCOORD1 9
#define VEL_TEXCOORD2 10
#define VEL_TEXCOORD3 11
#define VEL_TEXCOORD4 12
#define VEL_TEXCOORD5 13
#define VEL_TEXCOORD6 14
#define VEL_TEXCOORD7 15

#ifdef VEL_VERTEX
layout(std140) uniform VelVertexFloats { vec4 vsC[256]; };
layout(std140) uniform VelVertexInts { ivec4 vsI[16]; };
layout(std140) uniform VelVertexBools { ivec4 velVertexBools[4]; };
#define vsB(n) (velVertexBools[(n) >> 2][(n) & 3] != 0)

// v times the matrix held one row a register from `first` on: v.x × row 0 + v.y × row 1 + ...
vec4 vsTransform(vec4 v, int first) { return mat4(vsC[first], vsC[first + 1], vsC[first + 2], vsC[first + 3]) * v; }

void velOutputPosition(vec4 clip) { gl_Position = clip; }
#endif

#ifdef VEL_PIXEL
layout(std140) uniform VelPixelFloats { vec4 psC[224]; };
layout(std140) uniform VelPixelInts { ivec4 psI[16]; };
layout(std140) uniform VelPixelBools { ivec4 velPixelBools[4]; };
#define psB(n) (velPixelBools[(n) >> 2][(n) & 3] != 0)

vec4 psTransform(vec4 v, int first) { return mat4(psC[first], psC[first + 1], psC[first + 2], psC[first + 3]) * v; }

// x: test on, y: comparison (1 never ... 8 always), z: reference 0 to 255.
uniform ivec4 velAlphaTest;

layout(location = 0) out vec4 velColor0;
layout(location = 1) out vec4 velColor1;
layout(location = 2) out vec4 velColor2;
layout(location = 3) out vec4 velColor3;

bool velAlphaPasses(float alpha) {
  int a = int(round(clamp(alpha, 0.0, 1.0) * 255.0));
  int r = velAlphaTest.z;
  switch (velAlphaTest.y) {
    case 1: return false;
    case 2: return a < r;
    case 3: return a == r;
    case 4: return a <= r;
    case 5: return a > r;
    case 6: return a != r;
    case 7: return a >= r;
    default: return true;
  }
}

void velOutput(vec4 color) {
  if (velAlphaTest.x != 0 && !velAlphaPasses(color.a)) discard;
  velColor0 = color;
}
#endif
)";

}  // namespace

// GLSL wants #version ahead of everything but comments and white space, so this text must come
// first. The define then selects one half of the prelude.
const char* shaderHeader(ShaderStage stage) {
  return stage == ShaderStage::Vertex ? "#version 330 core\n#define VEL_VERTEX 1\n"
                                      : "#version 330 core\n#define VEL_PIXEL 1\n";
}

const char* shaderPrelude() { return kPrelude; }

const char* blockName(BlockBinding binding) {
  // In the order of BlockBinding, and spelled as in the prelude, since GL finds uniform blocks by
  // name.
  static constexpr const char* kNames[kBlockBindings] = {"VelVertexFloats", "VelVertexInts", "VelVertexBools",
                                                         "VelPixelFloats",  "VelPixelInts",  "VelPixelBools"};
  // kBlockBindings is a count, not a block, and gets the empty name.
  return binding < kBlockBindings ? kNames[binding] : "";
}

// Repeats the VEL_ defines: COLOR 1 gives 7 and TEXCOORD 3 gives 11. The highest result is 15,
// which fits kAttributeLocations.
int attributeLocation(std::uint32_t usage, std::uint32_t usageIndex) {
  switch (usage) {
    case DECLUSAGE_POSITION: return usageIndex == 0 ? 0 : -1;
    case DECLUSAGE_BLENDWEIGHT: return usageIndex == 0 ? 1 : -1;
    case DECLUSAGE_BLENDINDICES: return usageIndex == 0 ? 2 : -1;
    case DECLUSAGE_NORMAL: return usageIndex == 0 ? 3 : -1;
    case DECLUSAGE_TANGENT: return usageIndex == 0 ? 4 : -1;
    case DECLUSAGE_BINORMAL: return usageIndex == 0 ? 5 : -1;
    case DECLUSAGE_COLOR: return usageIndex < 2 ? 6 + static_cast<int>(usageIndex) : -1;
    case DECLUSAGE_TEXCOORD: return usageIndex < 8 ? 8 + static_cast<int>(usageIndex) : -1;
    default: return -1;
  }
}

}  // namespace platform::gpu
