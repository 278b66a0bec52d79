/*
 * Answers what a render or sampler state is called and what value it starts with. Two constant
 * tables hold the facts, one for each kind of state, and the four public functions search them
 * through find. Nothing here changes at run time, so the calls need no order. A new state code
 * needs a row here as well as its enum entry, or it is treated as unknown.
 */
#include "platform/gpu/codes.h"

namespace platform::gpu {

namespace {

// One row of either table. Values are the raw 32-bit words a state is set with, so a float state
// holds its bit pattern; 0 is also the pattern of 0.0f.
struct StateInfo {
  std::uint32_t state;
  const char* name;
  std::uint32_t initial;
};

// Every render state the layer knows, with its value after creation and reset.
// There is no automatic depth buffer, so the depth test starts off.
constexpr StateInfo kRenderStates[] = {
    {RS_ZENABLE, "ZENABLE", 0},
    {RS_FILLMODE, "FILLMODE", FILL_SOLID},
    {RS_ZWRITEENABLE, "ZWRITEENABLE", 1},
    {RS_ALPHATESTENABLE, "ALPHATESTENABLE", 0},
    {RS_SRCBLEND, "SRCBLEND", BLEND_ONE},
    {RS_DESTBLEND, "DESTBLEND", BLEND_ZERO},
    {RS_CULLMODE, "CULLMODE", CULL_CCW},
    {RS_ZFUNC, "ZFUNC", CMP_LESSEQUAL},
    {RS_ALPHAREF, "ALPHAREF", 0},
    {RS_ALPHAFUNC, "ALPHAFUNC", CMP_ALWAYS},
    {RS_ALPHABLENDENABLE, "ALPHABLENDENABLE", 0},
    {RS_STENCILENABLE, "STENCILENABLE", 0},
    {RS_STENCILFAIL, "STENCILFAIL", STENCILOP_KEEP},
    {RS_STENCILZFAIL, "STENCILZFAIL", STENCILOP_KEEP},
    {RS_STENCILPASS, "STENCILPASS", STENCILOP_KEEP},
    {RS_STENCILFUNC, "STENCILFUNC", CMP_ALWAYS},
    {RS_STENCILREF, "STENCILREF", 0},
    {RS_STENCILMASK, "STENCILMASK", 0xFFFFFFFF},
    {RS_STENCILWRITEMASK, "STENCILWRITEMASK", 0xFFFFFFFF},
    {RS_COLORWRITEENABLE, "COLORWRITEENABLE", 0xF},
    {RS_BLENDOP, "BLENDOP", BLENDOP_ADD},
    {RS_SCISSORTESTENABLE, "SCISSORTESTENABLE", 0},
    {RS_SLOPESCALEDEPTHBIAS, "SLOPESCALEDEPTHBIAS", 0},
    {RS_TWOSIDEDSTENCILMODE, "TWOSIDEDSTENCILMODE", 0},
    {RS_CCW_STENCILFAIL, "CCW_STENCILFAIL", STENCILOP_KEEP},
    {RS_CCW_STENCILZFAIL, "CCW_STENCILZFAIL", STENCILOP_KEEP},
    {RS_CCW_STENCILPASS, "CCW_STENCILPASS", STENCILOP_KEEP},
    {RS_CCW_STENCILFUNC, "CCW_STENCILFUNC", CMP_ALWAYS},
    {RS_BLENDFACTOR, "BLENDFACTOR", 0xFFFFFFFF},
    {RS_DEPTHBIAS, "DEPTHBIAS", 0},
    {RS_SEPARATEALPHABLENDENABLE, "SEPARATEALPHABLENDENABLE", 0},
    {RS_SRCBLENDALPHA, "SRCBLENDALPHA", BLEND_ONE},
    {RS_DESTBLENDALPHA, "DESTBLENDALPHA", BLEND_ZERO},
    {RS_BLENDOPALPHA, "BLENDOPALPHA", BLENDOP_ADD},
};

// Kept apart from the render states because the two sets of codes overlap: 8 is FILLMODE there and
// MIPMAPLODBIAS here.
constexpr StateInfo kSamplerStates[] = {
    {SAMP_ADDRESSU, "ADDRESSU", TADDRESS_WRAP},
    {SAMP_ADDRESSV, "ADDRESSV", TADDRESS_WRAP},
    {SAMP_ADDRESSW, "ADDRESSW", TADDRESS_WRAP},
    {SAMP_BORDERCOLOR, "BORDERCOLOR", 0},
    {SAMP_MAGFILTER, "MAGFILTER", TEXF_POINT},
    {SAMP_MINFILTER, "MINFILTER", TEXF_POINT},
    {SAMP_MIPFILTER, "MIPFILTER", TEXF_NONE},
    {SAMP_MIPMAPLODBIAS, "MIPMAPLODBIAS", 0},
    {SAMP_MAXMIPLEVEL, "MAXMIPLEVEL", 0},
    {SAMP_MAXANISOTROPY, "MAXANISOTROPY", 1},
};

// Scans the whole table, as the codes have gaps and cannot serve as row numbers. Taking the array
// by reference lets N follow the table's length. Null means no row has the code.
template <std::size_t N>
const StateInfo* find(const StateInfo (&table)[N], std::uint32_t state) {
  for (const StateInfo& s : table)
    if (s.state == state) return &s;
  return nullptr;
}

}  // namespace

// The result is never null, so it can go straight into a log format: 22 gives "CULLMODE", while
// 21, which has no row, gives "?".
const char* renderStateName(std::uint32_t state) {
  const StateInfo* s = find(kRenderStates, state);
  return s ? s->name : "?";
}

const char* samplerStateName(std::uint32_t state) {
  const StateInfo* s = find(kSamplerStates, state);
  return s ? s->name : "?";
}

// An unknown code gives 0, which is also the true default of states such as ZENABLE, so the result
// cannot tell whether a code is known. For 22 it is CULL_CCW, 3.
std::uint32_t defaultRenderState(std::uint32_t state) {
  const StateInfo* s = find(kRenderStates, state);
  return s ? s->initial : 0;
}

std::uint32_t defaultSamplerState(std::uint32_t state) {
  const StateInfo* s = find(kSamplerStates, state);
  return s ? s->initial : 0;
}

}  // namespace platform::gpu
