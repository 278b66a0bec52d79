/*
 * Decodes the material entries of a pass's binding table and checks a whole table before it is
 * used. View::check first proves that the lists and runs lie inside the table, then reads their
 * entries and holds them against the register files and the material's value block. The accessors
 * do no checking of their own, so check has to succeed before a table from data is walked. Its
 * limits mirror what HWShader sends, and a change to one side needs the same change on the other.
 */
#include "gfx/shader/binding_table.h"

#include "gfx/shader/shader.h"
#include "platform/gpu/codes.h"
#include "platform/gpu/prelude.h"

namespace gfx::binding {

namespace gpu = platform::gpu;

// An unknown run has zero registers, so a binding of one register or more can never fit it.
std::uint32_t runRegisters(Run run) {
  switch (run) {
    case kVertexFloat: return gpu::kVertexFloatRegisters;
    case kPixelFloat: return gpu::kPixelFloatRegisters;
    case kVertexInt:
    case kPixelInt: return gpu::kIntRegisters;
    case kVertexBool:
    case kPixelBool: return gpu::kBoolRegisters;
    case kVertexTexture: return gpu::kVertexSamplers;
    case kPixelTexture: return gpu::kPixelSamplers;
    default: return 0;
  }
}

// A bool register reads a single 32-bit word. A texture slot takes up 16 bytes like a float
// register, although just its first two words are read when it is applied.
std::uint32_t runValueBytes(Run run) {
  switch (run) {
    case kVertexBool:
    case kPixelBool: return 4;
    default: return 16;  // a float or integer register, a texture slot
  }
}

// The run's start is word 8 + 2 * run of the header. A packed word of 0x0605 gives register 5 (low
// nine bits) and count 3 (1541 >> 9), so registers reach 511 and counts 127.
MaterialEntry View::material(Run run, std::uint32_t i) const {
  std::size_t at = word(8 + 2 * run) + i * kEntrySize;
  std::uint32_t packed = word(at);
  return {static_cast<std::uint16_t>(packed & 0x1FF), static_cast<std::uint16_t>(packed >> 9),
          static_cast<std::uint16_t>(word(at + 2))};
}

namespace {

// The registers a camera or object entry writes: matrices up to 4, vectors one.
bool listEntryFits(const ListEntry& e, bool camera) {
  // Clamped just as the sender clamps it, so a listed count of 9 is judged as the 4 registers
  // really written.
  std::uint32_t count = e.count < kMaxListedCount ? e.count : kMaxListedCount;
  if (camera) {
    // Tested before the pixel kinds are folded down, because 15 - 8 would give 7, a kind without
    // meaning. Its register is a sampler unit, not a constant register.
    if (e.kind == kShadowMap) return e.first < gpu::kPixelSamplers;
    if (e.kind == 7 || e.kind > kShadowMap) return true;  // skipped when sent
    std::uint32_t kind = e.kind >= kPixelKinds ? e.kind - kPixelKinds : e.kind;
    // These two send one register whatever count the entry lists. Kind 12, for example, folds to
    // 4, the eye position for the pixel stage.
    if (kind == kEyePosition || kind == kTime) count = 1;
    std::uint32_t file = e.kind >= kPixelKinds ? gpu::kPixelFloatRegisters : gpu::kVertexFloatRegisters;
    return e.first + count <= file;
  }
  if (e.kind >= kObjectKinds) return true;
  if (e.kind == kEyeInObject) count = 1;
  return e.first + count <= gpu::kVertexFloatRegisters;
}

}  // namespace

bool View::check(std::uint32_t valueSize, const char** reason) const {
  auto fail = [reason](const char* why) {
    *reason = why;
    return false;
  };
  // The header must be there before anything else, since word() reads two bytes without a bounds
  // test.
  if (!table_ || size_ < kHeaderSize) return fail("a binding table shorter than its header");
  if (word(0) + objectCount() * kEntrySize > size_) return fail("an object-constant list outside its table");
  if (word(4) + cameraCount() * kEntrySize > size_) return fail("a camera-constant list outside its table");
  for (std::uint32_t k = 0; k < kRunCount; ++k) {
    std::uint32_t begin = word(8 + 2 * k), end = word(10 + 2 * k);
    // Neighbouring runs share a bound: the last one, k = 7, reads words 22 and 24, which ends the
    // 26-byte header. Bounds of 30 and 38 make a run of two entries; a length that is not a
    // multiple of four is refused.
    if (begin > end || end > size_ || (end - begin) % kEntrySize)
      return fail("a material-binding run outside its table");
  }
  for (std::uint32_t i = 0; i < objectCount(); ++i)
    if (!listEntryFits(object(i), false)) return fail("an object constant outside the register file");
  for (std::uint32_t i = 0; i < cameraCount(); ++i)
    if (!listEntryFits(camera(i), true)) return fail("a camera constant outside the register file");
  for (std::uint32_t k = 0; k < kRunCount; ++k) {
    Run run = static_cast<Run>(k);
    for (std::uint32_t i = 0; i < runCount(run); ++i) {
      MaterialEntry e = material(run, i);
      // Relies on the order of Run: bools and textures come last, and their packed count is
      // ignored here and when the binding is applied.
      bool oneRegister = run >= kVertexBool;
      std::uint32_t count = oneRegister ? 1 : e.count;
      if (e.reg + count > runRegisters(run)) return fail("a material binding outside the register file");
      // Values may not reach into the pass states at the front of the block. Three float registers
      // at offset 160 need 48 bytes, so the block must hold at least 208.
      if (e.valueOffset < Shader::kPassCount * Shader::kPassStateSize ||
          e.valueOffset + count * runValueBytes(run) > valueSize)
        return fail("a material binding outside the value block");
    }
  }
  return true;
}

}  // namespace gfx::binding
