/*
 * Drives gfx::RenderState against a recording device and checks what reaches the device. The first
 * test walks a table of cases: each gets a new device and state, clears what its setup sent, runs
 * the setters and compares the call log, as text, with the exact list expected, so an empty list
 * means silence. The second test walks the index tables and reads the value the device ends up
 * holding instead of the log. Together they fix how packed words split into device states and when
 * a repeated word is dropped.
 */
#include "gfx/state/render_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gpu/recording_device.h"

namespace {

namespace gpu = platform::gpu;
using ::testing::ElementsAreArray;

struct Case {
  const char* name;
  // Prepares, clears the log, then makes the calls under test.
  std::function<void(gfx::RenderState&, gpu::RecordingDevice&)> run;
  std::vector<std::string> sent;
};

// Leaves the word in the state's cache but takes its calls out of the log, so that a later set
// shows only what is sent again.
void sample(gfx::RenderState& s, gpu::RecordingDevice& d, std::uint32_t sampler, std::uint32_t word) {
  s.setSampler(sampler, word);
  d.clearCalls();
}

// What word 0x901 sends to sampler 0: bits 8 to 10 and 11 to 13 each hold 1, point filtering, the
// mip field at bit 14 holds 0, and the low byte is the anisotropy, 1.
const std::vector<std::string> kSamplerZeroPoint = {
    "setSamplerState(0, ADDRESSU, 1)",  "setSamplerState(0, ADDRESSV, 1)",     "setSamplerState(0, MIPMAPLODBIAS, 0)",
    "setSamplerState(0, MINFILTER, 1)", "setSamplerState(0, MAGFILTER, 1)",    "setSamplerState(0, MAXANISOTROPY, 1)",
    "setSamplerState(0, MIPFILTER, 0)", "setSamplerState(0, BORDERCOLOR, 4294967295)"};

// The strings hold device values, not the indices packed in the words. Blend word 0xC40621 has bit
// 0 set, index 2 at bit 4 and 3 at bit 9, which become 5 and 6; the alpha half repeats them at
// bits 17 and 22. Alpha-test word 0x980 carries reference 0x80, or 128, and comparison index 4,
// sent as 5. Depth word 0x0042 asks for index 66, past the eight rows, and gets row 0, always,
// sent as 8.
const Case kCases[] = {
    {"the same blend word twice is sent once",
     [](gfx::RenderState& s, gpu::RecordingDevice& d) {
       // The first 0 goes out on a state where no blend was set, so a new state must not count
       // word 0 as already sent.
       d.clearCalls();
       s.setBlend(0);
       s.setBlend(0);
     },
     {"setRenderState(ALPHABLENDENABLE, 0)"}},
    {"a blend word on sends both halves in order",
     [](gfx::RenderState& s, gpu::RecordingDevice&) { s.setBlend(0xC40621); },
     {"setRenderState(ALPHABLENDENABLE, 1)", "setRenderState(SEPARATEALPHABLENDENABLE, 1)",
      "setRenderState(BLENDOP, 1)", "setRenderState(SRCBLEND, 5)", "setRenderState(DESTBLEND, 6)",
      "setRenderState(BLENDOPALPHA, 1)", "setRenderState(SRCBLENDALPHA, 5)", "setRenderState(DESTBLENDALPHA, 6)"}},
    {"a word whose low byte is 0xFF is sent again after invalidation",
     [](gfx::RenderState& s, gpu::RecordingDevice& d) {
       // Invalidation must hold even for a word with 0xFF in its anisotropy byte. The first set
       // afterwards sends all eight states, and the second is silent because the word is cached
       // again.
       s.setSampler(0, 0x9FF);
       s.invalidateSamplers();
       d.clearCalls();
       s.setSampler(0, 0x9FF);
       s.setSampler(0, 0x9FF);
     },
     {"setSamplerState(0, ADDRESSU, 1)", "setSamplerState(0, ADDRESSV, 1)", "setSamplerState(0, MIPMAPLODBIAS, 0)",
      "setSamplerState(0, MINFILTER, 1)", "setSamplerState(0, MAGFILTER, 1)", "setSamplerState(0, MAXANISOTROPY, 255)",
      "setSamplerState(0, MIPFILTER, 0)", "setSamplerState(0, BORDERCOLOR, 4294967295)"}},
    {"an unchanged valid sampler word is not sent",
     [](gfx::RenderState& s, gpu::RecordingDevice& d) {
       sample(s, d, 0, 0x9201);
       s.setSampler(0, 0x9201);
     },
     {}},
    {"the flip turns clockwise culling counter-clockwise",
     [](gfx::RenderState& s, gpu::RecordingDevice& d) {
       // Changing the flip sends the cull value at once, without waiting for a new mode: on gives
       // 3, off gives 2. The repeated clockwise mode in between adds no call, as the requested
       // mode has not changed.
       s.setCullMode(gfx::CULL_CLOCKWISE);
       d.clearCalls();
       s.setCullFlip(true);
       s.setCullMode(gfx::CULL_CLOCKWISE);
       s.setCullFlip(false);
     },
     {"setRenderState(CULLMODE, 3)", "setRenderState(CULLMODE, 2)"}},
    {"a cull mode equal in its low byte is not sent",
     [](gfx::RenderState& s, gpu::RecordingDevice& d) {
       d.clearCalls();
       // 0x100 has 0 in its low byte, like the mode a new state starts with, so the comparison
       // finds no change.
       s.setCullMode(static_cast<gfx::CullMode>(0x100));
     },
     {}},
    {"an alpha-test word differing above bit 15 is not sent",
     [](gfx::RenderState& s, gpu::RecordingDevice& d) {
       // Only the low 16 bits count: 0x900 and 0xABCD0900 share 0x0900 there, so the second is a
       // repeat.
       s.setAlphaTest(0x900);
       d.clearCalls();
       s.setAlphaTest(0xABCD0900);
     },
     {}},
    {"alpha test on sends comparison and reference",
     [](gfx::RenderState& s, gpu::RecordingDevice&) { s.setAlphaTest(0x980); },
     {"setRenderState(ALPHATESTENABLE, 1)", "setRenderState(ALPHAFUNC, 5)", "setRenderState(ALPHAREF, 128)"}},
    {"depth word 0x100 tests with always and writes",
     [](gfx::RenderState& s, gpu::RecordingDevice&) { s.setDepth(0x100); },
     {"setRenderState(ZENABLE, 1)", "setRenderState(ZFUNC, 8)", "setRenderState(ZWRITEENABLE, 1)"}},
    {"depth word 0 switches the test off",
     [](gfx::RenderState& s, gpu::RecordingDevice&) { s.setDepth(0); },
     {"setRenderState(ZENABLE, 0)"}},
    {"a comparison index past the table reads its first row",
     [](gfx::RenderState& s, gpu::RecordingDevice&) { s.setDepth(0x0042); },
     {"setRenderState(ZENABLE, 1)", "setRenderState(ZFUNC, 8)", "setRenderState(ZWRITEENABLE, 0)"}},
    {"depth bias 1.0 with a D24S8 target sends 2^-24",
     [](gfx::RenderState& s, gpu::RecordingDevice& d) {
       // The bias is scaled by the bound target's depth bits and logged as the float's bit
       // pattern. 2^-24 has the exponent field 127 - 24 = 103, and 103 << 23 is 864026624; with 16
       // bits it is 111 << 23, or 931135488. The slope factor goes out unscaled: 2.0f is
       // 0x40000000, or 1073741824.
       gpu::SurfaceHandle depth;
       d.createDepthStencilSurface(16, 16, gpu::FMT_D24S8, gpu::MULTISAMPLE_NONE, &depth);
       d.setDepthStencilSurface(depth);
       d.clearCalls();
       s.applyDepthBias({1.0f, 2.0f});
     },
     {"getDepthStencilSurface()", "releaseSurface(2)", "setRenderState(DEPTHBIAS, 864026624)",
      "setRenderState(SLOPESCALEDEPTHBIAS, 1073741824)"}},
    {"depth bias 1.0 with a D16 target sends 2^-16",
     [](gfx::RenderState& s, gpu::RecordingDevice& d) {
       gpu::SurfaceHandle depth;
       d.createDepthStencilSurface(16, 16, gpu::FMT_D16, gpu::MULTISAMPLE_NONE, &depth);
       d.setDepthStencilSurface(depth);
       d.clearCalls();
       s.applyDepthBias({1.0f, 0.0f});
     },
     {"getDepthStencilSurface()", "releaseSurface(2)", "setRenderState(DEPTHBIAS, 931135488)",
      "setRenderState(SLOPESCALEDEPTHBIAS, 0)"}},
    {"depth bias 1.0 without a depth target sends 2^-16",
     [](gfx::RenderState& s, gpu::RecordingDevice& d) {
       // With no depth target bound there is no surface to release after the query, and the 16-bit
       // scale is the fallback.
       d.clearCalls();
       s.applyDepthBias({1.0f, 0.0f});
     },
     {"getDepthStencilSurface()", "setRenderState(DEPTHBIAS, 931135488)", "setRenderState(SLOPESCALEDEPTHBIAS, 0)"}},
    {"anisotropy 8 overrides a point-filter word of a pixel sampler",
     [](gfx::RenderState& s, gpu::RecordingDevice& d) {
       // The limit takes effect when the word is turned into states. 0x901 asks for point filters
       // and anisotropy 1, yet the device gets anisotropic minification (3), linear magnification
       // (2) and 8; addressing and mip filter still follow the word.
       s.setMaxAnisotropy(8);
       d.clearCalls();
       s.setSampler(3, 0x901);
     },
     {"setSamplerState(3, ADDRESSU, 1)", "setSamplerState(3, ADDRESSV, 1)", "setSamplerState(3, MIPMAPLODBIAS, 0)",
      "setSamplerState(3, MINFILTER, 3)", "setSamplerState(3, MAGFILTER, 2)", "setSamplerState(3, MAXANISOTROPY, 8)",
      "setSamplerState(3, MIPFILTER, 0)", "setSamplerState(3, BORDERCOLOR, 4294967295)"}},
    {"anisotropy and bias leave a vertex sampler alone",
     [](gfx::RenderState& s, gpu::RecordingDevice& d) {
       s.setMaxAnisotropy(8);
       s.setMipLodBias(-0.5f);
       d.clearCalls();
       // Vertex sampler 1 reaches the device as 258, an offset of 257. The word's filter fields
       // hold 2, 2 and 1 and both address fields hold 4, border; they pass through unchanged, with
       // anisotropy 1 and bias 0 despite the global settings.
       s.setVertexSampler(1, 0x485201);
     },
     {"setSamplerState(258, ADDRESSU, 4)", "setSamplerState(258, ADDRESSV, 4)",
      "setSamplerState(258, MIPMAPLODBIAS, 0)", "setSamplerState(258, MINFILTER, 2)",
      "setSamplerState(258, MAGFILTER, 2)", "setSamplerState(258, MAXANISOTROPY, 1)",
      "setSamplerState(258, MIPFILTER, 1)", "setSamplerState(258, BORDERCOLOR, 4294967295)"}},
    {"the global bias reaches pixel samplers",
     [](gfx::RenderState& s, gpu::RecordingDevice& d) {
       s.setMipLodBias(-0.5f);
       d.clearCalls();
       s.setSampler(0, 0x901);
     },
     {"setSamplerState(0, ADDRESSU, 1)", "setSamplerState(0, ADDRESSV, 1)", "setSamplerState(0, MIPMAPLODBIAS, -0.5)",
      "setSamplerState(0, MINFILTER, 1)", "setSamplerState(0, MAGFILTER, 1)", "setSamplerState(0, MAXANISOTROPY, 1)",
      "setSamplerState(0, MIPFILTER, 0)", "setSamplerState(0, BORDERCOLOR, 4294967295)"}},
    {"samplers past the counts are ignored",
     [](gfx::RenderState& s, gpu::RecordingDevice& d) {
       d.clearCalls();
       s.setSampler(16, 0x9201);
       s.setVertexSampler(4, 0x9201);
     },
     {}},
    {"one-sided stencil",
     [](gfx::RenderState& s, gpu::RecordingDevice&) {
       // The first word packs pass index 2 at bit 0, fail 1 at bit 3, depth fail 3 at bit 6 and
       // comparison 6 at bit 10, sent as 3, 2, 4 and 3. The last five values are compare mask,
       // write mask, reference, enable and mode.
       s.applyStencil({static_cast<std::uint16_t>(2 | 1 << 3 | 3 << 6 | 6 << 10), 0, 0, 0x0F, 0xF0, 7, 1, 0});
     },
     {"setRenderState(STENCILENABLE, 1)", "setRenderState(TWOSIDEDSTENCILMODE, 0)", "setRenderState(STENCILPASS, 3)",
      "setRenderState(STENCILFAIL, 2)", "setRenderState(STENCILZFAIL, 4)", "setRenderState(STENCILFUNC, 3)",
      "setRenderState(STENCILREF, 7)", "setRenderState(STENCILMASK, 15)", "setRenderState(STENCILWRITEMASK, 240)"}},
    {"two-sided stencil",
     [](gfx::RenderState& s, gpu::RecordingDevice&) {
       // Mode 1 ignores the first word. The second gives pass index 6, sent as 7; the third feeds
       // the CCW states with pass 7, sent as 8, and comparison 2.
       s.applyStencil({0, 6, static_cast<std::uint16_t>(7 | 2 << 10), 0xFF, 0xFF, 1, 1, 1});
     },
     {"setRenderState(STENCILENABLE, 1)", "setRenderState(TWOSIDEDSTENCILMODE, 1)", "setRenderState(STENCILPASS, 7)",
      "setRenderState(STENCILFAIL, 1)", "setRenderState(STENCILZFAIL, 1)", "setRenderState(STENCILFUNC, 8)",
      "setRenderState(CCW_STENCILPASS, 8)", "setRenderState(CCW_STENCILFAIL, 1)",
      "setRenderState(CCW_STENCILZFAIL, 1)", "setRenderState(CCW_STENCILFUNC, 2)", "setRenderState(STENCILREF, 1)",
      "setRenderState(STENCILMASK, 255)", "setRenderState(STENCILWRITEMASK, 255)"}},
    {"stencil of another mode only switches on",
     [](gfx::RenderState& s, gpu::RecordingDevice&) { s.applyStencil({0, 0, 0, 0xFF, 0xFF, 0, 1, 2}); },
     {"setRenderState(STENCILENABLE, 1)"}},
    {"stencil off",
     [](gfx::RenderState& s, gpu::RecordingDevice&) { s.applyStencil({0xFFFF, 0, 0, 0xFF, 0xFF, 0, 0, 0}); },
     {"setRenderState(STENCILENABLE, 0)"}},
    {"defaults resend cull twice, then alpha, blend, depth and stencil",
     [](gfx::RenderState& s, gpu::RecordingDevice& d) {
       // The mode in force, 3, goes out once more before 1, no culling, replaces it.
       s.setCullMode(gfx::CULL_COUNTERCLOCKWISE);
       d.clearCalls();
       s.setDefaults();
     },
     {"setRenderState(CULLMODE, 3)", "setRenderState(CULLMODE, 1)", "setRenderState(ALPHATESTENABLE, 0)",
      "setRenderState(ALPHABLENDENABLE, 0)", "setRenderState(ZENABLE, 1)", "setRenderState(ZFUNC, 4)",
      "setRenderState(ZWRITEENABLE, 1)", "setRenderState(STENCILENABLE, 0)"}},
    {"defaults leave every sampler to be sent at its next set",
     [](gfx::RenderState& s, gpu::RecordingDevice& d) {
       sample(s, d, 0, 0x901);
       // The defaults forget the cached sampler words without sending any, so the same 0x901 then
       // goes out in full.
       s.setDefaults();
       d.clearCalls();
       s.setSampler(0, 0x901);
     },
     kSamplerZeroPoint},
};

TEST(RenderState, EdgeCases) {
  for (const Case& c : kCases) {
    // The device is declared first so that it outlives the state pointing to it. The log is
    // cleared after construction so that calls made by the constructor do not count.
    gpu::RecordingDevice device;
    gfx::RenderState state(&device);
    device.clearCalls();
    c.run(state, device);
    EXPECT_THAT(device.calls(), ElementsAreArray(c.sent)) << c.name;
  }
}

// Every row of every index table, read through the words that hold the index.
TEST(RenderState, IndexTables) {
  struct Row {
    std::function<void(gfx::RenderState&, std::uint32_t)> set;
    gpu::RenderStateType renderState;
    gpu::SamplerStateType samplerState;
    std::vector<std::uint32_t> expected;
  };
  // Some words carry more than the index. Blend words need bit 0, since a word with blending off
  // sends just ALPHABLENDENABLE, and depth words need 0x100, since depth word 0 switches the test
  // off and sends no comparison.
  const std::vector<Row> rows = {
      {[](gfx::RenderState& s, std::uint32_t i) { s.setDepth(0x100 | i); }, gpu::RS_ZFUNC, gpu::SamplerStateType{},
       {gpu::CMP_ALWAYS, gpu::CMP_NEVER, gpu::CMP_LESS, gpu::CMP_LESSEQUAL, gpu::CMP_GREATER, gpu::CMP_GREATEREQUAL,
        gpu::CMP_EQUAL, gpu::CMP_NOTEQUAL}},
      {[](gfx::RenderState& s, std::uint32_t i) { s.setBlend(1 | i << 4); }, gpu::RS_SRCBLEND,
       gpu::SamplerStateType{},
       {gpu::BLEND_ZERO, gpu::BLEND_ONE, gpu::BLEND_SRCALPHA, gpu::BLEND_INVSRCALPHA, gpu::BLEND_DESTALPHA,
        gpu::BLEND_INVDESTALPHA, gpu::BLEND_SRCCOLOR, gpu::BLEND_DESTCOLOR}},
      {[](gfx::RenderState& s, std::uint32_t i) { s.setBlend(1 | i << 22); }, gpu::RS_DESTBLENDALPHA,
       gpu::SamplerStateType{},
       {gpu::BLEND_ZERO, gpu::BLEND_ONE, gpu::BLEND_SRCALPHA, gpu::BLEND_INVSRCALPHA, gpu::BLEND_DESTALPHA,
        gpu::BLEND_INVDESTALPHA, gpu::BLEND_SRCCOLOR, gpu::BLEND_DESTCOLOR}},
      {[](gfx::RenderState& s, std::uint32_t i) { s.setBlend(1 | i << 1); }, gpu::RS_BLENDOP, gpu::SamplerStateType{},
       {gpu::BLENDOP_ADD, gpu::BLENDOP_SUBTRACT, gpu::BLENDOP_MIN, gpu::BLENDOP_MAX, gpu::BLENDOP_REVSUBTRACT}},
      {[](gfx::RenderState& s, std::uint32_t i) { s.setBlend(1 | i << 14); }, gpu::RS_BLENDOPALPHA,
       gpu::SamplerStateType{},
       {gpu::BLENDOP_ADD, gpu::BLENDOP_SUBTRACT, gpu::BLENDOP_MIN, gpu::BLENDOP_MAX, gpu::BLENDOP_REVSUBTRACT}},
      {[](gfx::RenderState& s, std::uint32_t i) { s.setSampler(0, i << 8); }, gpu::RenderStateType{},
       gpu::SAMP_MINFILTER, {gpu::TEXF_NONE, gpu::TEXF_POINT, gpu::TEXF_LINEAR, gpu::TEXF_ANISOTROPIC}},
      {[](gfx::RenderState& s, std::uint32_t i) { s.setSampler(0, i << 14); }, gpu::RenderStateType{},
       gpu::SAMP_MIPFILTER, {gpu::TEXF_NONE, gpu::TEXF_POINT, gpu::TEXF_LINEAR, gpu::TEXF_ANISOTROPIC}},
      {[](gfx::RenderState& s, std::uint32_t i) { s.setSampler(0, i << 20); }, gpu::RenderStateType{},
       gpu::SAMP_ADDRESSV,
       {gpu::TADDRESS_WRAP, gpu::TADDRESS_MIRROR, gpu::TADDRESS_CLAMP, gpu::TADDRESS_MIRRORONCE,
        gpu::TADDRESS_BORDER}},
      {[](gfx::RenderState& s, std::uint32_t i) {
         s.applyStencil({static_cast<std::uint16_t>(i), 0, 0, 0xFF, 0xFF, 0, 1, 0});
       },
       gpu::RS_STENCILPASS, gpu::SamplerStateType{},
       {gpu::STENCILOP_KEEP, gpu::STENCILOP_ZERO, gpu::STENCILOP_REPLACE, gpu::STENCILOP_INCRSAT,
        gpu::STENCILOP_DECRSAT, gpu::STENCILOP_INVERT, gpu::STENCILOP_INCR, gpu::STENCILOP_DECR}},
  };
  for (const Row& r : rows)
    for (std::uint32_t i = 0; i < r.expected.size(); ++i) {
      gpu::RecordingDevice device;
      gfx::RenderState state(&device);
      state.setSampler(0, 0xFFFFFFFF);  // so that every index differs from the cached word
      r.set(state, i);
      // A value-initialised type is zero and marks the unused half of a row, so a zero renderState
      // means sampler 0 is read.
      std::uint32_t sent = r.renderState ? device.renderState(r.renderState) : device.samplerState(0, r.samplerState);
      EXPECT_EQ(sent, r.expected[i]) << "row " << static_cast<std::uint32_t>(r.renderState) << "/" << static_cast<std::uint32_t>(r.samplerState) << " index " << i;
    }
}

}  // namespace
