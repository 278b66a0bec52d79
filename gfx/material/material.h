#pragma once

#include <cstdint>

#include "datamng/ext_pointer_data.h"
#include "datacompile/writer/field_traits_check.h"

namespace datacompile {
class CreateContext;
}
namespace math {
struct Color;
struct Matrix44;
struct Vector3;
struct Vector4;
}  // namespace math

namespace gfx {

class Shader;
namespace tex {
class Texture;
}

// One byte of a material's value block. A leaf type of its own so that the
// image writer starts the block where the platform aligns its vectors, as the
// constant uploads read it.
struct MaterialValueByte {
  std::uint8_t value;
};

// One set of values for the parameters of one shader: the value block (eight
// pass-state records of 16 bytes, then the parameters' slots at the offsets
// the shader gives) and a texture handle per texture parameter. A texture
// slot holds the device texture's 32-bit handle in its first word and the
// sampler word in its second.
//
// The setters take the index findParam gives. An index outside the shader's
// parameters (-1 from a failed look-up) changes nothing and answers false; a
// copy longer than the parameter's slot is cut at the slot.
class Material {
 public:
  static constexpr const char* kRttiName = "gfx::Material";
  template <typename F>
  static void fields(F& f) {
    f(&Material::valueSize_, datacompile::counted(&Material::values_, &Material::valueSize_), &Material::textureCount_,
      datacompile::counted(&Material::textures_, &Material::textureCount_), &Material::shader_);
  }
  // After the textures' own passes: word 0 of each texture slot from its handle.
  static constexpr unsigned kPassBit = 1;
  static void pass(Material* material);
  // A loaded material must fit its shader: the same value size, every slot
  // inside the block, every texture slot among its handles.
  static bool checkLinks(const Material& material);

  // No value block, and a zeroed handle per texture slot of the shader.
  explicit Material(Shader* shader);
  ~Material();
  Material(const Material&) = delete;
  Material& operator=(const Material&) = delete;

  Shader* getShader() const { return shader_; }
  std::uint32_t getValueSize() const { return valueSize_; }
  const std::uint8_t* getValues() const { return reinterpret_cast<const std::uint8_t*>(values_); }
  std::uint32_t getTextureCount() const { return textureCount_; }
  const datamng::ExtPointerData* getTextureHandle(std::uint32_t slot) const {
    return slot < textureCount_ ? &textures_[slot] : nullptr;
  }

  // The shader's applyMaterial for pass 0.
  void apply() const;

  // The state words at the head of each pass's record in the value block.
  enum PassWord : std::uint32_t { kCullWord = 0, kDepthWord = 1, kBlendWord = 2, kAlphaTestWord = 3 };
  // False, nothing changed, for a pass whose record is not in the block.
  bool setPassState(std::uint32_t pass, PassWord word, std::uint32_t value);
  // 0 for a pass whose record is not in the block.
  std::uint32_t getPassState(std::uint32_t pass, PassWord word) const;
  bool hasParam(const char* name) const { return getParamIndex(name) >= 0; }
  std::int32_t getParamIndex(const char* name) const;

  // The second word of the slot (a texture's sampler word).
  bool setFloat(std::int32_t index, float value);
  float getFloat(std::int32_t index) const;
  bool setFloatByName(const char* name, float value) { return setFloat(getParamIndex(name), value); }
  bool setFloatArray(std::int32_t index, const float* values, std::uint32_t count);
  bool getFloatArray(std::int32_t index, float* values, std::uint32_t count) const;
  bool setVector3(std::int32_t index, const math::Vector3& vector);
  bool setVector3ByName(const char* name, const math::Vector3& vector) { return setVector3(getParamIndex(name), vector); }
  bool setVector4(std::int32_t index, const math::Vector4& vector);
  bool setVector4ByName(const char* name, const math::Vector4& vector) { return setVector4(getParamIndex(name), vector); }
  bool setColor(std::int32_t index, const math::Color& color);
  bool setColorByName(const char* name, const math::Color& color) { return setColor(getParamIndex(name), color); }
  bool setMatrixArray(std::int32_t index, const math::Matrix44* matrices, std::uint32_t count);
  // Also sets the fourth column of every copied matrix to (0, 0, 0, 1).
  bool setAffineMatrixArray(std::int32_t index, const math::Matrix44* matrices, std::uint32_t count);
  // 1 to 4 words from the start of the slot.
  bool setWords(std::int32_t index, const std::uint32_t* words, std::uint32_t count);
  bool getWords(std::int32_t index, std::uint32_t* words, std::uint32_t count) const;
  // The first word: any non-zero word reads as true, a value written widens to a word.
  bool setBool(std::int32_t index, bool value);
  bool getBool(std::int32_t index) const;
  bool setSamplerState(std::int32_t index, std::uint32_t word);
  std::uint32_t getSamplerState(std::int32_t index) const;

  // A plain reference the material does not count: the texture must outlive
  // every use of getTexture; a destroyed texture's stale device handle binds nothing.
  bool setTexture(std::int32_t index, const tex::Texture* texture);
  bool setTextureByName(const char* name, const tex::Texture* texture) { return setTexture(getParamIndex(name), texture); }
  // Copies the counted handle, which keeps the texture's data alive.
  bool setTextureRef(std::int32_t index, const datamng::ExtPointerData& handle);
  tex::Texture* getTexture(std::int32_t index) const;

  // From a material of the same shader: its texture handles, then its values.
  void copyFrom(const Material& other);
  // False for materials of different shaders.
  bool isEqual(const Material& other) const;

  // The run-time material for a loaded one: the loaded one itself with a
  // sharing context, else a copy from the context's pool, recorded in its
  // instance table. A temporary context on the system default pool serves
  // when none is given. Null when the copy cannot be allocated.
  static Material* clone(Material* loaded, datacompile::CreateContext* context);
  // Frees what clone made, into the context's pool; nothing with a sharing context.
  static void destroy(Material* material, datacompile::CreateContext* context);

 private:
  friend class Shader;

  struct Slot {
    std::uint8_t* bytes;
    std::uint32_t size;
  };

  Material(Shader* shader, std::uint32_t textureCount);
  bool allocateValues(std::uint32_t size);
  // The parameter's slot inside the block; null bytes when there is none.
  Slot slot(std::int32_t index) const;
  datamng::ExtPointerData* textureHandle(std::int32_t index) const;
  bool copyInto(std::int32_t index, const void* from, std::uint32_t bytes);
  bool copyAt(std::int32_t index, std::uint32_t at, const void* from, std::uint32_t bytes);
  bool readAt(std::int32_t index, std::uint32_t at, void* to, std::uint32_t bytes) const;
  void storeDeviceTexture(std::int32_t index, const tex::Texture* texture);

  std::uint32_t valueSize_ = 0;
  MaterialValueByte* values_ = nullptr;
  std::uint32_t textureCount_ = 0;
  datamng::ExtPointerData* textures_ = nullptr;
  Shader* shader_ = nullptr;
};

}  // namespace gfx

namespace datacompile {

template <>
struct FieldTraitsCheck<gfx::MaterialValueByte> {
  // The data holds the block as bytes; the setters write into it.
  static constexpr const char* kRttiName = "unsigned char";
  static constexpr bool kRawDataOnly = true;
  static void write(const gfx::MaterialValueByte& b, const PlatformTraits* p, detail::IPlatformWriter& w) {
    if (detail::mathAlignment(p) >= 0) w.write1(&b.value);
  }
  static int alignment(const PlatformTraits* p) { return detail::mathAlignment(p); }
};

}  // namespace datacompile
