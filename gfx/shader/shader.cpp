/*
 * Looks up a shader's parameters and creates, compares and copies the materials that belong to it.
 * A material's value block begins with one state record per pass, and its parameters lie at the
 * offsets the parameter table gives. createMaterial fills in the default states and samplers that
 * HWShader::applyMaterial later reads from the same places. Textures are compared and copied
 * through their handles, apart from the bytes of the block.
 */
#include "gfx/shader/shader.h"

#include <cstring>

#include "datacompile/type/compiled_type.h"
#include "gfx/material/material.h"

DATACOMPILE_REGISTER(gfx::Shader);

namespace gfx {

namespace {

// Folds the letters A to Z alone, independent of the locale; other bytes must match exactly. A
// shorter string differs at its terminator, so the loop never runs past the end of either.
bool equalIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
    if (x == 0) return true;
  }
}

// Same data, or for handles whose data is not there, the same name.
bool sameTexture(const datamng::ExtPointerData& a, const datamng::ExtPointerData& b) {
  void* data = a.get();
  if (data != b.get()) return false;
  // With data present, equal pointers are enough. When both are null, the entries decide, so two
  // different textures that are not loaded do not count as equal.
  return data || a.entry() == b.entry();
}

void storeWord(std::uint8_t* at, std::uint32_t word) { std::memcpy(at, &word, sizeof word); }

}  // namespace

// Returns the first match, or -1 for a null name, a shader without parameters or no match.
// getParam turns -1 into null, so the result can be handed straight to it.
std::int32_t Shader::findParam(const char* name) const {
  if (!name || !params_) return -1;
  for (std::uint32_t i = 0; i < paramCount_; ++i)
    if (params_[i].name && equalIgnoringCase(params_[i].name, name)) return static_cast<std::int32_t>(i);
  return -1;
}

const Shader::ParamInfo* Shader::getParam(std::int32_t index) const {
  // The sign is tested before the cast, which would turn a negative index into a huge unsigned
  // one.
  if (index < 0 || static_cast<std::uint32_t>(index) >= paramCount_ || !params_) return nullptr;
  return &params_[index];
}

// Highest texture slot plus one, not the number of textures: slots 0 and 3 alone give 4, so a slot
// number can index the material's texture array directly.
std::uint32_t Shader::getTextureSlotCount() const {
  std::uint32_t count = 0;
  if (!params_) return 0;
  for (std::uint32_t i = 0; i < paramCount_; ++i)
    if (params_[i].isTexture() && params_[i].textureSlot >= count) count = params_[i].textureSlot + 1u;
  return count;
}

// Returns a newly allocated material, or null when it cannot be allocated, its texture count does
// not match the shader's slots, or its value block cannot be made. A half-made material is deleted
// before returning.
Material* Shader::createMaterial() {
  auto* m = new (std::nothrow) Material(this);
  if (!m) return nullptr;
  if (m->textureCount_ != getTextureSlotCount() || !m->allocateValues(valueSize_)) {
    delete m;
    return nullptr;
  }
  std::uint8_t* block = reinterpret_cast<std::uint8_t*>(m->values_);
  for (std::uint32_t i = 0; i < paramCount_; ++i) {
    const ParamInfo& p = params_[i];
    // The sampler word is the second one in a slot, so the slot needs at least 8 bytes, all of
    // them inside the block.
    if (p.isTexture() && p.valueSize >= 8 && p.valueOffset + static_cast<std::uint32_t>(p.valueSize) <= valueSize_)
      storeWord(block + p.valueOffset + 4, kDefaultSampler);
  }
  // Writes the records that fit completely, so a block too short for all the passes gets defaults
  // for the first ones and is not overrun.
  for (std::uint32_t pass = 0; pass < kPassCount && (pass + 1) * kPassStateSize <= valueSize_; ++pass) {
    std::uint8_t* record = block + pass * kPassStateSize;
    storeWord(record, kDefaultCull);
    storeWord(record + 4, kDefaultDepth);
    storeWord(record + 8, kDefaultBlend);
    storeWord(record + 12, kDefaultAlphaTest);
  }
  return m;
}

// Values are compared byte by byte, so 0.0 and -0.0 count as different. Sizes are compared first,
// which keeps memcmp inside both blocks, and an empty block skips it so that no null pointer is
// passed.
bool Shader::materialsEqual(const Material& a, const Material& b) const {
  if (a.textureCount_ != b.textureCount_) return false;
  for (std::uint32_t i = 0; i < a.textureCount_; ++i)
    if (!sameTexture(a.textures_[i], b.textures_[i])) return false;
  if (a.valueSize_ != b.valueSize_) return false;
  return a.valueSize_ == 0 || std::memcmp(a.values_, b.values_, a.valueSize_) == 0;
}

void Shader::copyMaterial(Material& destination, const Material& source) const {
  // Copying a material onto itself would give memcpy overlapping ranges.
  if (&destination == &source) return;
  // Materials of another shader may hold less than this shader's block.
  std::uint32_t bytes = valueSize_;
  // The smallest of the three sizes is copied: with 256 for the shader, 192 for the destination
  // and 320 for the source, 192 bytes. What lies beyond keeps its old values, as do destination
  // textures past the source's count.
  if (destination.valueSize_ < bytes) bytes = destination.valueSize_;
  if (source.valueSize_ < bytes) bytes = source.valueSize_;
  if (bytes) std::memcpy(destination.values_, source.values_, bytes);
  for (std::uint32_t i = 0; i < source.textureCount_ && i < destination.textureCount_; ++i)
    destination.textures_[i] = source.textures_[i];
}

const char* Shader::getName() const { return ""; }

const datacompile::RttiRecord* Shader::getTypeName() const { return datacompile::recordOf<Shader>(); }

void Shader::visit(void*, void*) {}

}  // namespace gfx
