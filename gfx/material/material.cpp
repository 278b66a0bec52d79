/*
 * Stores one shader's parameter values in an aligned byte block beside an array of texture
 * handles, with bounds-checked access to both. Indexed value access goes through slot(), which
 * turns the shader's offset and size into a byte range, and then through copyAt or readAt, which
 * cut the copy to that range. A texture lives in two places, its handle in the array and its
 * device handle in word 0 of the slot, and storeDeviceTexture must follow each handle change to
 * keep them in step. For loaded data, checkLinks validates the layout, pass fills in the device
 * handles, and clone and destroy manage the run-time copy.
 */
#include "gfx/material/material.h"

#include <cstring>
#include <new>
#include <optional>

#include "core/mem/allocation.h"
#include "datacompile/image/create_context.h"
#include "datacompile/image/type_checks.h"
#include "datacompile/type/compiled_type.h"
#include "gfx/shader/shader.h"
#include "gfx/tex/texture.h"
#include "math/types/color.h"
#include "math/types/matrix44.h"
#include "math/types/vector3.h"
#include "math/types/vector4.h"

DATACOMPILE_REGISTER(gfx::Material);

namespace gfx {

namespace {

constexpr std::uint32_t kWord = 4;
constexpr std::uint32_t kMaxWords = 4;
constexpr std::uint32_t kMatrixBytes = sizeof(math::Matrix44);

// The value block is allocated in these.
struct alignas(16) ValueUnit {
  std::uint8_t bytes[16];
};

// The block was allocated as ValueUnit[], so delete[] must see that type again, not
// MaterialValueByte.
ValueUnit* unitsOf(MaterialValueByte* values) { return reinterpret_cast<ValueUnit*>(values); }

std::uint32_t min(std::uint32_t a, std::uint32_t b) { return a < b ? a : b; }

}  // namespace

Material::Material(Shader* shader) : Material(shader, shader ? shader->getTextureSlotCount() : 0) {}

Material::Material(Shader* shader, std::uint32_t textureCount) : shader_(shader) {
  // A failed allocation leaves the count at 0, so the index checks against textureCount_ also
  // cover a null array; clone detects the failure by comparing counts.
  textures_ = textureCount ? new (std::nothrow) datamng::ExtPointerData[textureCount] : nullptr;
  textureCount_ = textures_ ? textureCount : 0;
}

Material::~Material() {
  delete[] unitsOf(values_);
  delete[] textures_;
}

bool Material::allocateValues(std::uint32_t size) {
  if (size == 0) return true;
  // Rounds up to whole 16-byte units, so 20 bytes take (20 + 15) / 16 = 2 units, while valueSize_
  // stays 20. The trailing () zeroes the block. On failure both members keep their old values.
  ValueUnit* units = new (std::nothrow) ValueUnit[(size + sizeof(ValueUnit) - 1) / sizeof(ValueUnit)]();
  if (!units) return false;
  values_ = reinterpret_cast<MaterialValueByte*>(units);
  valueSize_ = size;
  return true;
}

bool Material::checkLinks(const Material& m) {
  const std::byte* shader = datacompile::storedTarget(m.shader_);
  if (!shader) return false;
  if (datacompile::storedField(shader, &Shader::valueSize_) != m.valueSize_) return false;
  const std::byte* values = datacompile::storedTarget(m.values_);
  // Matches the 16-byte alignment that allocateValues gives a run-time block.
  if (reinterpret_cast<std::uintptr_t>(values) % alignof(ValueUnit) != 0) return false;
  std::uint32_t count = datacompile::storedField(shader, &Shader::paramCount_);
  const std::byte* params = datacompile::storedTarget(shader, &Shader::params_);
  for (std::uint32_t i = 0; i < count; ++i) {
    Shader::ParamInfo p;
    // Copied out because the table is reached as raw bytes, not through a typed pointer.
    std::memcpy(&p, params + i * sizeof p, sizeof p);
    // A slot may end exactly at the block's end: with 144 bytes, offset 128 and size 16 pass, but
    // offset 136 and size 16 reach 152 and fail.
    if (p.valueOffset + static_cast<std::uint32_t>(p.valueSize) > m.valueSize_) return false;
    // A texture slot needs two words, the device handle and the sampler word.
    if (p.isTexture() && (p.textureSlot >= m.textureCount_ || p.valueSize < 2 * kWord)) return false;
  }
  return true;
}

void Material::pass(Material* m) {
  for (std::uint32_t i = 0; i < m->shader_->getParamCount(); ++i) {
    auto index = static_cast<std::int32_t>(i);
    // Parameters that are not textures give null here and keep their loaded values.
    if (datamng::ExtPointerData* handle = m->textureHandle(index))
      m->storeDeviceTexture(index, static_cast<const tex::Texture*>(handle->get()));
  }
}

Material::Slot Material::slot(std::int32_t index) const {
  const Shader::ParamInfo* p = shader_ ? shader_->getParam(index) : nullptr;
  // Any failure gives size 0 as well as null bytes, so callers can test the size alone before
  // copying.
  if (!p || !values_ || p->valueOffset + static_cast<std::uint32_t>(p->valueSize) > valueSize_) return {nullptr, 0};
  return {reinterpret_cast<std::uint8_t*>(values_) + p->valueOffset, p->valueSize};
}

datamng::ExtPointerData* Material::textureHandle(std::int32_t index) const {
  const Shader::ParamInfo* p = shader_ ? shader_->getParam(index) : nullptr;
  if (!p || !p->isTexture() || p->textureSlot >= textureCount_) return nullptr;
  return &textures_[p->textureSlot];
}

bool Material::copyAt(std::int32_t index, std::uint32_t at, const void* from, std::uint32_t bytes) {
  Slot s = slot(index);
  // Testing at first keeps s.size - at from wrapping below zero. With an 8-byte slot, at 4 and 16
  // bytes asked, 4 bytes are copied and the answer is still true.
  if (!s.bytes || at >= s.size) return false;
  std::memcpy(s.bytes + at, from, min(bytes, s.size - at));
  return true;
}

bool Material::readAt(std::int32_t index, std::uint32_t at, void* to, std::uint32_t bytes) const {
  Slot s = slot(index);
  if (!s.bytes || at >= s.size) return false;
  // A shortened read leaves the rest of the destination untouched.
  std::memcpy(to, s.bytes + at, min(bytes, s.size - at));
  return true;
}

void Material::storeDeviceTexture(std::int32_t index, const tex::Texture* texture) {
  std::uint32_t handle = tex::getDeviceTexture(texture).value;
  copyAt(index, 0, &handle, kWord);
}

void Material::apply() const {
  if (shader_) shader_->applyMaterial(*this, 0);
}

bool Material::setPassState(std::uint32_t pass, PassWord word, std::uint32_t value) {
  // The whole record must fit, not just the word. Pass 2 with kBlendWord writes at 2 * 16 + 2 * 4
  // = 40 but needs a block of at least 48 bytes. Checking the pass count first also keeps the
  // multiplication small.
  if (pass >= Shader::kPassCount || (pass + 1) * Shader::kPassStateSize > valueSize_ || word > kAlphaTestWord)
    return false;
  std::memcpy(reinterpret_cast<std::uint8_t*>(values_) + pass * Shader::kPassStateSize + word * 4, &value, 4);
  return true;
}

std::uint32_t Material::getPassState(std::uint32_t pass, PassWord word) const {
  std::uint32_t value = 0;
  if (pass < Shader::kPassCount && (pass + 1) * Shader::kPassStateSize <= valueSize_ && word <= kAlphaTestWord)
    std::memcpy(&value, reinterpret_cast<const std::uint8_t*>(values_) + pass * Shader::kPassStateSize + word * 4, 4);
  return value;
}

std::int32_t Material::getParamIndex(const char* name) const { return shader_ ? shader_->findParam(name) : -1; }

bool Material::setFloat(std::int32_t index, float value) {
  // Requires both words up front, since copyAt alone would accept a slot ending inside the second
  // word and write part of the float.
  return slot(index).size >= 2 * kWord && copyAt(index, kWord, &value, kWord);
}

float Material::getFloat(std::int32_t index) const {
  float value = 0.0f;
  if (slot(index).size >= 2 * kWord) readAt(index, kWord, &value, kWord);
  return value;
}

bool Material::setFloatArray(std::int32_t index, const float* values, std::uint32_t count) {
  // Cuts to whole floats: four values into a 12-byte slot store three, so setVector4 there drops
  // w. An invalid index has size 0 and is refused by copyAt.
  return values && copyAt(index, 0, values, min(count, slot(index).size / kWord) * kWord);
}

bool Material::getFloatArray(std::int32_t index, float* values, std::uint32_t count) const {
  return values && readAt(index, 0, values, min(count, slot(index).size / kWord) * kWord);
}

bool Material::setVector3(std::int32_t index, const math::Vector3& v) {
  const float xyz[3] = {v.x, v.y, v.z};
  return setFloatArray(index, xyz, 3);
}

bool Material::setVector4(std::int32_t index, const math::Vector4& v) {
  const float xyzw[4] = {v.x, v.y, v.z, v.w};
  return setFloatArray(index, xyzw, 4);
}

bool Material::setColor(std::int32_t index, const math::Color& c) {
  const float rgba[4] = {c.r, c.g, c.b, c.a};
  return setFloatArray(index, rgba, 4);
}

bool Material::setMatrixArray(std::int32_t index, const math::Matrix44* matrices, std::uint32_t count) {
  // Only whole matrices are copied; one that would not fit completely is left out.
  return matrices && copyAt(index, 0, matrices, min(count, slot(index).size / kMatrixBytes) * kMatrixBytes);
}

bool Material::setAffineMatrixArray(std::int32_t index, const math::Matrix44* matrices, std::uint32_t count) {
  if (!setMatrixArray(index, matrices, count)) return false;
  Slot s = slot(index);
  // Repeats setMatrixArray's limit so that only matrices just written are patched, never older
  // data behind them.
  std::uint32_t copied = min(count, s.size / kMatrixBytes);
  for (std::uint32_t k = 0; k < copied; ++k) {
    float m[16];
    std::memcpy(m, s.bytes + k * kMatrixBytes, sizeof m);
    // Elements 3, 7, 11 and 15 are the last of each group of four, so the patch is made in the
    // slot and the caller's matrices stay unchanged.
    m[3] = m[7] = m[11] = 0.0f;
    m[15] = 1.0f;
    std::memcpy(s.bytes + k * kMatrixBytes, m, sizeof m);
  }
  return true;
}

bool Material::setWords(std::int32_t index, const std::uint32_t* words, std::uint32_t count) {
  // Unlike setFloatArray, a count of 0 is refused. Counts above 4 are cut to 4, and copyAt then
  // cuts to the slot.
  return words && count && copyAt(index, 0, words, min(count, kMaxWords) * kWord);
}

bool Material::getWords(std::int32_t index, std::uint32_t* words, std::uint32_t count) const {
  return words && count && readAt(index, 0, words, min(min(count, kMaxWords), slot(index).size / kWord) * kWord);
}

bool Material::setBool(std::int32_t index, bool value) {
  std::uint32_t word = value ? 1 : 0;
  return slot(index).size >= kWord && copyAt(index, 0, &word, kWord);
}

bool Material::getBool(std::int32_t index) const {
  std::uint32_t word = 0;
  if (slot(index).size >= kWord) readAt(index, 0, &word, kWord);
  return word != 0;
}

bool Material::setSamplerState(std::int32_t index, std::uint32_t word) {
  return slot(index).size >= 2 * kWord && copyAt(index, kWord, &word, kWord);
}

std::uint32_t Material::getSamplerState(std::int32_t index) const {
  std::uint32_t word = 0;
  if (slot(index).size >= 2 * kWord) readAt(index, kWord, &word, kWord);
  return word;
}

bool Material::setTexture(std::int32_t index, const tex::Texture* texture) {
  datamng::ExtPointerData* handle = textureHandle(index);
  // Checked before the handle changes, so a refusal leaves the handle and the device word as they
  // were.
  if (!handle || slot(index).size < kWord) return false;
  if (texture)
    handle->setStatic(texture);
  else
    handle->setName(nullptr);
  storeDeviceTexture(index, texture);
  return true;
}

bool Material::setTextureRef(std::int32_t index, const datamng::ExtPointerData& source) {
  datamng::ExtPointerData* handle = textureHandle(index);
  if (!handle || slot(index).size < kWord) return false;
  *handle = source;
  // Uses the material's own copy of the handle, so word 0 matches what getTexture returns.
  storeDeviceTexture(index, static_cast<const tex::Texture*>(handle->get()));
  return true;
}

tex::Texture* Material::getTexture(std::int32_t index) const {
  datamng::ExtPointerData* handle = textureHandle(index);
  return handle ? static_cast<tex::Texture*>(handle->get()) : nullptr;
}

void Material::copyFrom(const Material& other) {
  if (&other == this || !shader_) return;
  // Stops at the smaller count, so neither array is overrun.
  for (std::uint32_t i = 0; i < textureCount_ && i < other.textureCount_; ++i) textures_[i] = other.textures_[i];
  shader_->copyMaterial(*this, other);
}

bool Material::isEqual(const Material& other) const {
  // Two materials without a shader compare unequal, because there is no shader to compare their
  // values.
  return shader_ == other.shader_ && shader_ && shader_->materialsEqual(*this, other);
}

Material* Material::clone(Material* loaded, datacompile::CreateContext* context) {
  if (!loaded) return nullptr;
  if (context && context->shares()) return loaded;
  std::optional<datacompile::CreateContext> temporary;
  // Declared outside the branch so that the temporary context lives until clone returns.
  if (!context) temporary.emplace(mem::getSystemDefaultPool());
  datacompile::CreateContext& c = context ? *context : *temporary;
  // Sized by the loaded material's count instead of the shader's, so the handle copy below matches
  // one for one.
  auto* copy = new (MEM_NEW_IN(c.pool())) Material(loaded->shader_, loaded->textureCount_);
  if (!copy) return nullptr;
  // Catches a failed handle array, whose count reads 0, as well as a failed value block. The
  // half-built copy is deleted, with its null pointers harmless to delete[].
  if (copy->textureCount_ != loaded->textureCount_ || !copy->allocateValues(loaded->valueSize_)) {
    mem::deleteFromPool(copy, c.pool(), mem::ownCodeAddress());
    return nullptr;
  }
  for (std::uint32_t i = 0; i < copy->textureCount_; ++i) copy->textures_[i] = loaded->textures_[i];
  c.registerInstance(loaded, copy);
  // This also carries over the device handles in the texture slots, so pass need not run on the
  // copy. An empty block is null on the copy's side and is skipped.
  if (copy->valueSize_) std::memcpy(copy->values_, loaded->values_, copy->valueSize_);
  return copy;
}

void Material::destroy(Material* material, datacompile::CreateContext* context) {
  // With a sharing context clone returned the loaded object itself, so there is no copy to free.
  // Pass the same context as to clone, or null both times, so that the pool matches.
  if (!material || (context && context->shares())) return;
  mem::deleteFromPool(material, context ? context->pool() : mem::getSystemDefaultPool(), mem::ownCodeAddress());
}

}  // namespace gfx
