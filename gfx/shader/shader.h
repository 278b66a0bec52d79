#pragma once

#include <cstdint>

#include "datacompile/type/describe.h"

namespace datacompile {
class FieldVisitor;
struct RttiRecord;
}  // namespace datacompile

namespace gfx {

struct Camera;
class Material;
struct SceneNode;

// What a material belongs to: the parameters its value block holds, and the
// operations that set a pass up on the device. Shaders arrive as compiled
// data; the derived classes do the device work, the base makes, compares and
// copies the materials.
class Shader {
 public:
  // One parameter: where its value lies in a material's value block, and for
  // a texture which of the material's texture slots it uses.
  struct ParamInfo {
    static constexpr const char* kRttiName = "gfx::Shader::ParamInfo";
    template <typename F>
    static void fields(F& f) {
      f(&ParamInfo::name, &ParamInfo::registerClass, &ParamInfo::textureSlot, &ParamInfo::valueOffset,
        &ParamInfo::valueSize, &ParamInfo::reserved);
    }

    bool isTexture() const { return registerClass == kTextureClass; }

    const char* name;
    std::uint8_t registerClass;
    std::uint8_t textureSlot;
    std::uint16_t valueOffset;
    std::uint16_t valueSize;
    std::uint16_t reserved;  // carried by the data, not read
  };

  static constexpr std::uint8_t kTextureClass = 0;
  // A texture slot: the device texture's handle, then the sampler word.
  static constexpr std::uint16_t kTextureSlotSize = 16;
  static constexpr std::uint32_t kPassCount = 8;
  static constexpr std::uint32_t kPassStateSize = 16;  // cull, depth, blend, alpha test
  // The sampler word and pass states of a new material.
  static constexpr std::uint32_t kDefaultSampler = 0x9201;
  static constexpr std::uint32_t kDefaultCull = 1;
  static constexpr std::uint32_t kDefaultDepth = 0x103;
  static constexpr std::uint32_t kDefaultBlend = 0xC40620;
  static constexpr std::uint32_t kDefaultAlphaTest = 0x900;

  static constexpr const char* kRttiName = "gfx::Shader";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::counted(&Shader::params_, &Shader::paramCount_), &Shader::paramCount_, &Shader::valueSize_);
  }

  // The relocation constructor: the fields stay as the image holds them.
  explicit Shader(const datacompile::FieldVisitor&) {}
  // A shader made at run time over a parameter table it does not own.
  Shader(ParamInfo* params, std::uint32_t paramCount, std::uint32_t valueSize)
      : params_(params), paramCount_(paramCount), valueSize_(valueSize) {}
  Shader(const Shader&) = delete;
  Shader& operator=(const Shader&) = delete;

  // The operations in the order of the virtual table the data was made for.
  virtual ~Shader() = default;
  // A new material with the default values, from the system default pool;
  // null when it cannot be allocated.
  virtual Material* createMaterial();
  // Same textures and byte-identical value blocks.
  virtual bool materialsEqual(const Material& a, const Material& b) const;
  // The value block and the texture references of source into destination.
  virtual void copyMaterial(Material& destination, const Material& source) const;
  virtual void setCameraConstants(const Camera& camera, std::uint32_t pass) = 0;
  virtual void setObjectConstants(const SceneNode& node, const Camera& camera, std::uint32_t pass) = 0;
  virtual void applyMaterial(const Material& material, std::uint32_t pass) = 0;
  // A slot the data's virtual table has and no caller uses; kept so that the
  // slots after it stay where they are.
  virtual void reservedOperation(void* first, void* second) = 0;
  virtual const char* getName() const;
  virtual const datacompile::RttiRecord* getTypeName() const;
  virtual void visit(void* first, void* second);

  // The parameter whose name equals name without regard to ASCII case; -1
  // when there is none.
  std::int32_t findParam(const char* name) const;
  // Null for an index outside the parameters.
  const ParamInfo* getParam(std::int32_t index) const;
  std::uint32_t getParamCount() const { return paramCount_; }
  std::uint32_t getValueSize() const { return valueSize_; }
  // Texture slots a material of this shader needs: one past the highest slot
  // a texture parameter names.
  std::uint32_t getTextureSlotCount() const;

 private:
  friend class Material;

  ParamInfo* params_;
  std::uint32_t paramCount_;
  std::uint32_t valueSize_;
};

}  // namespace gfx
