/*
 * Builds the programs of a compiled shader when its record is loaded, and sends a material's
 * values to the device when a pass is drawn. pass() checks the tables and then creates a program
 * pair for each present pass; undo() releases them. applyMaterial walks the binding table without
 * further bounds tests and relies on checkBindings having accepted it. The handles in each pass's
 * impl are the state shared by building, binding and releasing, with zero meaning no program.
 */
#include "gfx/shader/hw_shader.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/log/log_level.h"
#include "core/log/log_sink.h"
#include "datacompile/type/compiled_type.h"
#include "gfx/device/device_wrappers.h"
#include "gfx/material/material.h"
#include "gfx/shader/binding_table.h"
#include "gfx/shader/shader_log.h"
#include "gfx/state/render_state.h"

DATACOMPILE_REGISTER(gfx::HWShader);

namespace gfx {

namespace gpu = platform::gpu;

namespace {

// Copies the word out, so the byte pointer needs no particular alignment.
std::uint32_t wordAt(const std::uint8_t* at) {
  std::uint32_t w;
  std::memcpy(&w, at, sizeof w);
  return w;
}

// The record stores handles at pointer width; the device layer takes 32-bit values, so they are
// narrowed here.
win32::ShaderPair pairOf(const HWShaderImpl& impl) {
  return {gpu::ShaderHandle{static_cast<std::uint32_t>(impl.vertex)},
          gpu::ShaderHandle{static_cast<std::uint32_t>(impl.pixel)}};
}

}  // namespace

// The first dependency with the stage word wins. A null list gives null even when the count is not
// zero.
const char* HwShaderDebugInfo::pathOf(std::uint32_t stage) const {
  for (std::uint32_t i = 0; dependencies && i < dependencyCount; ++i)
    if (dependencies[i].stage == stage) return dependencies[i].path;
  return nullptr;
}

void HWShader::pass(HWShader* shader) {
  const char* reason = nullptr;
  // A table that does not fit is refused when the blob registers; nothing is built for it.
  if (shader->checkBindings(&reason)) shader->buildPrograms();
}

void HWShader::undo(HWShader* shader) { shader->releasePrograms(); }

void HWShader::buildPrograms() {
  for (std::uint32_t i = 0; i < kPassCount; ++i) {
    HWShaderPassData& p = passes_[i];
    // Cleared before anything can skip the rest of the loop, so an absent or failed pass ends up
    // with zero handles and hasPrograms answers false for it.
    p.impl = {};
    if (!p.present()) continue;
    win32::ShaderPair pair;
    win32::ShaderPairError error;
    if (win32::createShaderPair(&pair, p.vertexProgram, p.vertexSize, p.pixelProgram, p.pixelSize, &error)) {
      p.impl = {pair.vertex.value, pair.pixel.value};
      continue;
    }
    // Reached just when the pair was not created. The loop goes on, so one broken pass does not
    // keep the others from being built.
    reportShaderError(p.debugInfo, i, error);
  }
}

void HWShader::releasePrograms() {
  for (HWShaderPassData& p : passes_) {
    // One nonzero handle is enough to release the pair. Clearing impl afterwards makes a second
    // call skip the pass.
    if (!p.present() || (!p.impl.vertex && !p.impl.pixel)) continue;
    win32::ShaderPair pair = pairOf(p.impl);
    win32::releaseShaderPair(&pair);
    p.impl = {};
  }
}

bool HWShader::hasPrograms(std::uint32_t pass) const {
  const HWShaderPassData* p = presentPass(pass);
  return p && p->impl.vertex && p->impl.pixel;
}

// Gives null for an index past the last pass as well as for a pass without a binding table, so
// callers need a single test.
const HWShaderPassData* HWShader::presentPass(std::uint32_t pass) const {
  return pass < kPassCount && passes_[pass].present() ? &passes_[pass] : nullptr;
}

bool HWShader::checkBindings(const char** reason) const {
  std::uint32_t valueSize = getValueSize();
  // The block begins with one state record per pass, so a smaller one could not supply the states
  // that applyMaterial reads.
  if (valueSize < kPassCount * kPassStateSize || valueSize % 16) {
    *reason = "a value block that is not a multiple of 16 bytes past the pass states";
    return false;
  }
  for (std::uint32_t i = 0; i < getParamCount(); ++i) {
    const ParamInfo* p = getParam(static_cast<std::int32_t>(i));
    // A parameter may end exactly at the block's end. Textures must have the full slot size,
    // because a handle and a sampler word are read from the slot.
    if (!p->name || p->valueOffset + static_cast<std::uint32_t>(p->valueSize) > valueSize ||
        (p->isTexture() && p->valueSize != kTextureSlotSize)) {
      *reason = "a parameter outside the value block";
      return false;
    }
  }
  for (const HWShaderPassData& p : passes_) {
    if (!p.present()) continue;
    // On failure View::check has already filled in the reason. Passes without a table were skipped
    // above and do not count against the shader.
    if (!binding::View(p.bindings, p.bindingSize).check(valueSize, reason)) return false;
  }
  return true;
}

void HWShader::applyMaterial(const Material& material, std::uint32_t pass) {
  const HWShaderPassData* p = presentPass(pass);
  // The table's offsets were checked against this shader's value size, so a material with a
  // smaller block would be read past its end. Nothing is sent for it.
  if (!p || material.getValueSize() < getValueSize()) return;
  const std::uint8_t* values = material.getValues();
  binding::View table(p->bindings, p->bindingSize);
  for (std::uint32_t k = 0; k < binding::kRunCount; ++k) {
    auto run = static_cast<binding::Run>(k);
    for (std::uint32_t i = 0; i < table.runCount(run); ++i) {
      binding::MaterialEntry e = table.material(run, i);
      // The same bytes serve as floats, integers or a texture slot; the run decides which view is
      // used.
      const std::uint8_t* value = values + e.valueOffset;
      const auto* floats = reinterpret_cast<const float*>(value);
      const auto* ints = reinterpret_cast<const std::int32_t*>(value);
      switch (run) {
        case binding::kVertexFloat: win32::setVertexShaderConstantsF(e.reg, floats, e.count); break;
        case binding::kPixelFloat: win32::setPixelShaderConstantsF(e.reg, floats, e.count); break;
        case binding::kVertexInt: win32::setVertexShaderConstantsI(e.reg, ints, e.count); break;
        case binding::kPixelInt: win32::setPixelShaderConstantsI(e.reg, ints, e.count); break;
        // Bool bindings set one register and pass no count, which is why the check counts them as
        // one.
        case binding::kVertexBool: win32::setVertexShaderConstantB(e.reg, ints); break;
        case binding::kPixelBool: win32::setPixelShaderConstantB(e.reg, ints); break;
        case binding::kVertexTexture:
          win32::setVertexTexture(e.reg, gpu::TextureHandle{wordAt(value)});
          // The slot's second word is the sampler state. It goes through the render state, so
          // without one the texture is bound and the sampler left as it was.
          if (RenderState* rs = RenderState::get()) rs->setVertexSampler(e.reg, wordAt(value + 4));
          break;
        case binding::kPixelTexture:
          win32::setTexture(e.reg, gpu::TextureHandle{wordAt(value)});
          if (RenderState* rs = RenderState::get()) rs->setSampler(e.reg, wordAt(value + 4));
          break;
        default: break;
      }
    }
  }
  // Constants and programs are set even when there is no render state; the early return below
  // skips just the pass states. A pass whose build failed binds zero handles here.
  win32::bindShaderPair(pairOf(p->impl));
  RenderState* rs = RenderState::get();
  if (!rs) return;
  // Each pass has its own record at the front of the block: cull at 0, depth at 4, blend at 8,
  // alpha test at 12. Shader::createMaterial writes its defaults in this same order, so the two
  // must change together.
  const std::uint8_t* record = values + pass * kPassStateSize;
  rs->setCullMode(static_cast<CullMode>(wordAt(record)));
  rs->setAlphaTest(wordAt(record + 12));
  rs->setBlend(wordAt(record + 8));
  rs->setDepth(wordAt(record + 4));
}

void HWShader::reservedOperation(void*, void*) {}

const char* HWShader::getName() const {
  // A pass 0 without debug data and one whose name is null both give the empty string, so the
  // result is never null.
  const HwShaderDebugInfo* info = passes_[0].debugInfo;
  return info && info->name ? info->name : "";
}

const datacompile::RttiRecord* HWShader::getTypeName() const { return datacompile::recordOf<HWShader>(); }

}  // namespace gfx
