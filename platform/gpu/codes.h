#pragma once

#include <cstdint>

// The device's codes. The names and numbers are ours; they keep the meanings
// and the values the renderer was written against, so a number read from data
// or a log means the same thing here as it did there.
namespace platform::gpu {

enum Result : std::uint32_t {
  OK = 0,
  NOT_READY = 1,  // a query whose answer has not arrived
  ERR_OUTOFVIDEOMEMORY = 0x8876017C,
  ERR_DEVICELOST = 0x88760868,
  ERR_DEVICENOTRESET = 0x88760869,
  ERR_NOTAVAILABLE = 0x8876086A,
  ERR_INVALIDCALL = 0x8876086C,
};

enum RenderStateType : std::uint32_t {
  RS_ZENABLE = 7,
  RS_FILLMODE = 8,
  RS_ZWRITEENABLE = 14,
  RS_ALPHATESTENABLE = 15,
  RS_SRCBLEND = 19,
  RS_DESTBLEND = 20,
  RS_CULLMODE = 22,
  RS_ZFUNC = 23,
  RS_ALPHAREF = 24,
  RS_ALPHAFUNC = 25,
  RS_ALPHABLENDENABLE = 27,
  RS_STENCILENABLE = 52,
  RS_STENCILFAIL = 53,
  RS_STENCILZFAIL = 54,
  RS_STENCILPASS = 55,
  RS_STENCILFUNC = 56,
  RS_STENCILREF = 57,
  RS_STENCILMASK = 58,
  RS_STENCILWRITEMASK = 59,
  RS_COLORWRITEENABLE = 168,
  RS_BLENDOP = 171,
  RS_SCISSORTESTENABLE = 174,
  RS_SLOPESCALEDEPTHBIAS = 175,
  RS_TWOSIDEDSTENCILMODE = 185,
  RS_CCW_STENCILFAIL = 186,
  RS_CCW_STENCILZFAIL = 187,
  RS_CCW_STENCILPASS = 188,
  RS_CCW_STENCILFUNC = 189,
  RS_BLENDFACTOR = 193,
  RS_DEPTHBIAS = 195,
  RS_SEPARATEALPHABLENDENABLE = 206,
  RS_SRCBLENDALPHA = 207,
  RS_DESTBLENDALPHA = 208,
  RS_BLENDOPALPHA = 209,
};
inline constexpr std::uint32_t kRenderStateSlots = 210;

enum SamplerStateType : std::uint32_t {
  SAMP_ADDRESSU = 1,
  SAMP_ADDRESSV = 2,
  SAMP_ADDRESSW = 3,
  SAMP_BORDERCOLOR = 4,
  SAMP_MAGFILTER = 5,
  SAMP_MINFILTER = 6,
  SAMP_MIPFILTER = 7,
  SAMP_MIPMAPLODBIAS = 8,  // float bits
  SAMP_MAXMIPLEVEL = 9,
  SAMP_MAXANISOTROPY = 10,
};
inline constexpr std::uint32_t kSamplerStateSlots = 11;

// Samplers 0 to 15 feed the pixel program; 257 to 260 the vertex program.
inline constexpr std::uint32_t kPixelSamplers = 16;
inline constexpr std::uint32_t kVertexSamplers = 4;
inline constexpr std::uint32_t kVertexSamplerBase = 257;

enum Compare : std::uint32_t {
  CMP_NEVER = 1,
  CMP_LESS = 2,
  CMP_EQUAL = 3,
  CMP_LESSEQUAL = 4,
  CMP_GREATER = 5,
  CMP_NOTEQUAL = 6,
  CMP_GREATEREQUAL = 7,
  CMP_ALWAYS = 8,
};

enum Blend : std::uint32_t {
  BLEND_ZERO = 1,
  BLEND_ONE = 2,
  BLEND_SRCCOLOR = 3,
  BLEND_INVSRCCOLOR = 4,
  BLEND_SRCALPHA = 5,
  BLEND_INVSRCALPHA = 6,
  BLEND_DESTALPHA = 7,
  BLEND_INVDESTALPHA = 8,
  BLEND_DESTCOLOR = 9,
  BLEND_INVDESTCOLOR = 10,
  BLEND_SRCALPHASAT = 11,
  BLEND_BLENDFACTOR = 14,
  BLEND_INVBLENDFACTOR = 15,
};

enum BlendOp : std::uint32_t {
  BLENDOP_ADD = 1,
  BLENDOP_SUBTRACT = 2,
  BLENDOP_REVSUBTRACT = 3,
  BLENDOP_MIN = 4,
  BLENDOP_MAX = 5,
};

enum TextureFilter : std::uint32_t {
  TEXF_NONE = 0,
  TEXF_POINT = 1,
  TEXF_LINEAR = 2,
  TEXF_ANISOTROPIC = 3,
};

enum TextureAddress : std::uint32_t {
  TADDRESS_WRAP = 1,
  TADDRESS_MIRROR = 2,
  TADDRESS_CLAMP = 3,
  TADDRESS_BORDER = 4,
  TADDRESS_MIRRORONCE = 5,
};

enum StencilOp : std::uint32_t {
  STENCILOP_KEEP = 1,
  STENCILOP_ZERO = 2,
  STENCILOP_REPLACE = 3,
  STENCILOP_INCRSAT = 4,
  STENCILOP_DECRSAT = 5,
  STENCILOP_INVERT = 6,
  STENCILOP_INCR = 7,
  STENCILOP_DECR = 8,
};

// Which winding, as seen on the finished image, is culled.
enum Cull : std::uint32_t {
  CULL_NONE = 1,
  CULL_CW = 2,
  CULL_CCW = 3,
};

enum FillMode : std::uint32_t {
  FILL_POINT = 1,
  FILL_WIREFRAME = 2,
  FILL_SOLID = 3,
};

constexpr std::uint32_t fourCC(char a, char b, char c, char d) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}

// Names give the components from the most significant bit down.
enum Format : std::uint32_t {
  FMT_UNKNOWN = 0,
  FMT_A8R8G8B8 = 21,
  FMT_X8R8G8B8 = 22,
  FMT_R5G6B5 = 23,
  FMT_A1R5G5B5 = 25,
  FMT_A4R4G4B4 = 26,
  FMT_A8 = 28,
  FMT_A2B10G10R10 = 31,
  FMT_A8B8G8R8 = 32,
  FMT_G16R16 = 34,
  FMT_A2R10G10B10 = 35,
  FMT_A16B16G16R16 = 36,
  FMT_L8 = 50,
  FMT_D32 = 71,
  FMT_D24S8 = 75,
  FMT_D24X8 = 77,
  FMT_D16 = 80,
  FMT_INDEX16 = 101,
  FMT_INDEX32 = 102,
  FMT_R16F = 111,
  FMT_G16R16F = 112,
  FMT_A16B16G16R16F = 113,
  FMT_R32F = 114,
  FMT_G32R32F = 115,
  FMT_A32B32G32R32F = 116,
  FMT_DXT1 = fourCC('D', 'X', 'T', '1'),
  FMT_DXT3 = fourCC('D', 'X', 'T', '3'),
  FMT_DXT5 = fourCC('D', 'X', 'T', '5'),
  // Depth formats that a texture can be sampled from; here every depth texture can.
  FMT_INTZ = fourCC('I', 'N', 'T', 'Z'),
  FMT_RAWZ = fourCC('R', 'A', 'W', 'Z'),
  FMT_DF24 = fourCC('D', 'F', '2', '4'),
  FMT_DF16 = fourCC('D', 'F', '1', '6'),
};

enum MultisampleType : std::uint32_t {
  MULTISAMPLE_NONE = 0,
  MULTISAMPLE_2_SAMPLES = 2,
  MULTISAMPLE_4_SAMPLES = 4,
};

enum Usage : std::uint32_t {
  USAGE_RENDERTARGET = 0x1,
  USAGE_DEPTHSTENCIL = 0x2,
  USAGE_WRITEONLY = 0x8,
  USAGE_DYNAMIC = 0x200,
};

// What survives a lost device: the managed pool is kept and restored by the
// layer; the default pool is lost and its owners recreate it; system memory
// never leaves the process.
enum Pool : std::uint32_t {
  POOL_DEFAULT = 0,
  POOL_MANAGED = 1,
  POOL_SYSTEMMEM = 2,
};

enum LockFlags : std::uint32_t {
  LOCK_READONLY = 0x10,
  LOCK_NOOVERWRITE = 0x1000,
  LOCK_DISCARD = 0x2000,
};

enum ClearFlags : std::uint32_t {
  CLEAR_TARGET = 1,
  CLEAR_ZBUFFER = 2,
  CLEAR_STENCIL = 4,
};

enum PrimitiveType : std::uint32_t {
  PT_POINTLIST = 1,
  PT_LINELIST = 2,
  PT_LINESTRIP = 3,
  PT_TRIANGLELIST = 4,
  PT_TRIANGLESTRIP = 5,
  PT_TRIANGLEFAN = 6,
};

enum DeclType : std::uint8_t {
  DECLTYPE_FLOAT1 = 0,
  DECLTYPE_FLOAT2 = 1,
  DECLTYPE_FLOAT3 = 2,
  DECLTYPE_FLOAT4 = 3,
  DECLTYPE_COLOR = 4,  // 32-bit ARGB, read as normalised (r, g, b, a)
  DECLTYPE_UBYTE4 = 5,
  DECLTYPE_SHORT2 = 6,
  DECLTYPE_SHORT4 = 7,
  DECLTYPE_UBYTE4N = 8,
  DECLTYPE_SHORT2N = 9,
  DECLTYPE_SHORT4N = 10,
  DECLTYPE_USHORT2N = 11,
  DECLTYPE_USHORT4N = 12,
  DECLTYPE_FLOAT16_2 = 15,
  DECLTYPE_FLOAT16_4 = 16,
  DECLTYPE_UNUSED = 17,
};

enum DeclUsage : std::uint8_t {
  DECLUSAGE_POSITION = 0,
  DECLUSAGE_BLENDWEIGHT = 1,
  DECLUSAGE_BLENDINDICES = 2,
  DECLUSAGE_NORMAL = 3,
  DECLUSAGE_TEXCOORD = 5,
  DECLUSAGE_TANGENT = 6,
  DECLUSAGE_BINORMAL = 7,
  DECLUSAGE_COLOR = 10,
};

// Stream frequencies: stream 0 draws the indexed data that many times, the
// instance stream advances once per instance.
inline constexpr std::uint32_t kStreamIndexedData = 0x40000000;
inline constexpr std::uint32_t kStreamInstanceData = 0x80000000;

enum QueryType : std::uint32_t {
  QUERYTYPE_EVENT = 8,
  QUERYTYPE_OCCLUSION = 9,
};

enum QueryIssue : std::uint32_t {
  ISSUE_END = 1,
  ISSUE_BEGIN = 2,
};

inline constexpr std::uint32_t kGetDataFlush = 1;
// Waits for the answer instead of answering NOT_READY.
inline constexpr std::uint32_t kGetDataWait = 2;

enum CubeFace : std::uint32_t {
  CUBEMAP_FACE_POSITIVE_X = 0,
  CUBEMAP_FACE_NEGATIVE_X = 1,
  CUBEMAP_FACE_POSITIVE_Y = 2,
  CUBEMAP_FACE_NEGATIVE_Y = 3,
  CUBEMAP_FACE_POSITIVE_Z = 4,
  CUBEMAP_FACE_NEGATIVE_Z = 5,
};

enum PresentInterval : std::uint32_t {
  PRESENT_INTERVAL_DEFAULT = 0,
  PRESENT_INTERVAL_ONE = 1,
  PRESENT_INTERVAL_TWO = 2,
  PRESENT_INTERVAL_IMMEDIATE = 0x80000000,
};

enum ResourceType : std::uint32_t {
  RTYPE_SURFACE = 1,
  RTYPE_TEXTURE = 3,
  RTYPE_CUBETEXTURE = 5,
};

inline constexpr std::uint32_t kMaxRenderTargets = 4;

// Names for logs and messages ("CULLMODE"); "?" for a code the layer does not know.
const char* renderStateName(std::uint32_t state);
const char* samplerStateName(std::uint32_t state);

// The default of a render state after creation and reset.
std::uint32_t defaultRenderState(std::uint32_t state);
std::uint32_t defaultSamplerState(std::uint32_t state);

}  // namespace platform::gpu
