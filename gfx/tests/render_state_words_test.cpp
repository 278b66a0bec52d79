/*
 * Pins down the bit layout of the packed blend, depth and sampler words. One table compares packed
 * results with literal words or with the named constants of the header, which ties the argument
 * order to the constants as well. A second table pairs each sampler setter with the mask of its
 * field and checks that it replaces that field and leaves the rest alone.
 */
#include "gfx/state/render_state_words.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace gfx {
namespace {

namespace words = state_words;

struct Packed {
  const char* name;
  std::uint32_t word;
  std::uint32_t expected;
};

// Arguments wider than their field show where it ends: 0x3f at bit 4 keeps five bits and gives
// 0x1f0. The alpha blend row adds up as 1 | 2 << 4 | 3 << 9 | 2 << 17 | 3 << 22, or 0xC40621.
const Packed kPacked[] = {
    {"blend enable, first and third factor", packBlendWord(1, 1, 0, 1, 0), 0x20011},
    {"blend enable keeps one bit", packBlendWord(3, 0, 0, 0, 0), 0x1},
    {"blend first factor at bit 4, five bits", packBlendWord(0, 0x3f, 0, 0, 0), 0x1f0},
    {"blend second factor at bit 9, five bits", packBlendWord(0, 0, 0x3f, 0, 0), 0x3e00},
    {"blend third field at bit 17, five bits", packBlendWord(0, 0, 0, 0x3f, 0), 0x3e0000},
    {"blend fourth field at bit 22, eight bits", packBlendWord(0, 0, 0, 0, 0x1ff), 0x3fc00000},
    {"blend off", packBlendWord(0, 1, 0, 1, 0), words::kBlendOff},
    {"alpha blend", packBlendWord(1, 2, 3, 2, 3), words::kBlendAlpha},
    {"additive blend", packBlendWord(1, 1, 1, 0, 0), words::kBlendAdd},

    {"depth first field at bit 8", packDepthWord(7, 0, 0, 0), 0x700},
    {"depth second field at bit 11", packDepthWord(0, 7, 0, 0), 0x3800},
    {"depth third field at bit 14", packDepthWord(0, 0, 7, 0), 0x1c000},
    {"depth fields keep three bits", packDepthWord(0xf, 0xf, 0xf, 0), 0x1ff00},
    {"depth flags keep their low byte", packDepthWord(0, 0, 0, 0x1ab), 0xab},
    {"the queue's default depth", packDepthWord(1, 0, 0, 3), words::kDepthLessEqualWrite},

    {"sampler minification at bit 8", packSamplerWord(5, 0, 0, 0, 0, 0), 0x500},
    {"sampler magnification at bit 11", packSamplerWord(0, 5, 0, 0, 0, 0), 0x2800},
    {"sampler mip filter at bit 14", packSamplerWord(0, 0, 5, 0, 0, 0), 0x14000},
    {"sampler address u at bit 17", packSamplerWord(0, 0, 0, 5, 0, 0), 0xa0000},
    {"sampler address v at bit 20", packSamplerWord(0, 0, 0, 0, 5, 0), 0x500000},
    {"sampler flags keep their low byte", packSamplerWord(0, 0, 0, 0, 0, 0x1ab), 0xab},
    {"a sampler field of 9 is 1 and leaves the next field clear", packSamplerWord(9, 0, 0, 0, 0, 0), 0x100},
    {"the last sampler field of 9 spills nowhere", packSamplerWord(0, 0, 0, 0, 9, 0), 0x100000},
    {"every sampler field of 0xff", packSamplerWord(0xff, 0xff, 0xff, 0xff, 0xff, 0), 0x7fff00},
    {"linear sampler", packSamplerWord(2, 2, 0, 0, 0, 1), words::kSamplerLinear},
    {"linear clamped sampler", packSamplerWord(2, 2, 0, 2, 2, 1), words::kSamplerLinearClamp},
    {"point sampler", packSamplerWord(1, 1, 0, 0, 0, 1), words::kSamplerPoint},
};

TEST(RenderStateWords, PackEachFieldAtItsPlaceAndWidth) {
  for (const Packed& p : kPacked) EXPECT_EQ(p.word, p.expected) << p.name << std::hex << ": 0x" << p.word;
}

// The word is 0x20010, not zero, because its factor fields are filled in. Bit 0 alone tells that
// blending is off.
TEST(RenderStateWords, TheQueueDefaultBlendHasTheEnableBitClear) { EXPECT_EQ(words::kBlendOff & 1, 0u); }

struct Setter {
  const char* name;
  void (*set)(std::uint32_t&, std::uint32_t);
  std::uint32_t bits;  // the field the setter owns
};

const Setter kSetters[] = {
    {"minification", setSamplerMinFilter, 0x700}, {"magnification", setSamplerMagFilter, 0x3800},
    {"mip filter", setSamplerMipFilter, 0x1c000}, {"address u", setSamplerAddressU, 0xe0000},
    {"address v", setSamplerAddressV, 0x700000},  {"flags", setSamplerFlags, 0xff},
};

TEST(RenderStateWords, EachSamplerSetterChangesOnlyItsOwnBits) {
  for (const Setter& s : kSetters) {
    SCOPED_TRACE(s.name);
    // Starting from all ones shows bits cleared outside the field; starting from zero, below,
    // shows bits set outside it.
    std::uint32_t all = 0xffffffff;
    s.set(all, 0);
    EXPECT_EQ(all, ~s.bits) << "clearing the field kept every other bit";

    std::uint32_t none = 0;
    s.set(none, 0xffffffff);
    EXPECT_EQ(none, s.bits) << "a value wider than the field stays inside it";

    // A field that already holds a value shows that the setter clears before it writes.
    // Minification goes from 2 to 9 & 7 = 1, so 0x241201 becomes 0x241101; a bare OR would leave
    // 3. The eight-bit flags field has room for the whole 9.
    std::uint32_t word = words::kSamplerLinearClamp;
    s.set(word, 9);
    int shift = std::countr_zero(s.bits);
    EXPECT_EQ(word & ~s.bits, words::kSamplerLinearClamp & ~s.bits);
    EXPECT_EQ((word & s.bits) >> shift, s.bits == 0xff ? 9u : 1u);
  }
}

}  // namespace
}  // namespace gfx
