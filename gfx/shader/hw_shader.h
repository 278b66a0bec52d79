#pragma once

#include <cstdint>

#include "datacompile/type/describe.h"
#include "gfx/shader/shader.h"

namespace gfx {

// A source file a pass's programs were made from.
struct HwShaderDependancy {
  static constexpr const char* kRttiName = "gfx::HwShaderDependancy";
  template <typename F>
  static void fields(F& f) {
    f(&HwShaderDependancy::stage, &HwShaderDependancy::reserved, &HwShaderDependancy::path);
  }

  std::uint32_t stage;     // the program's stage word
  std::uint32_t reserved;  // carried by the data, not read
  const char* path;
};

// What a pass was made from: the shader's name, the pass's source path and
// the files of its programs. Compile errors are reported against these.
struct HwShaderDebugInfo {
  static constexpr const char* kRttiName = "gfx::HwShaderDebugInfo";
  template <typename F>
  static void fields(F& f) {
    f(&HwShaderDebugInfo::name, &HwShaderDebugInfo::source,
      datacompile::counted(&HwShaderDebugInfo::dependencies, &HwShaderDebugInfo::dependencyCount,
                           &HwShaderDebugInfo::dependencyRoom),
      &HwShaderDebugInfo::dependencyCount, &HwShaderDebugInfo::dependencyRoom);
  }

  // The file a stage's program was made from; null when the data names none.
  const char* pathOf(std::uint32_t stage) const;

  const char* name;
  const char* source;
  HwShaderDependancy* dependencies;
  std::uint32_t dependencyCount;
  std::uint32_t dependencyRoom;
};

// The layer's programs of a pass, made when the record is loaded.
struct HWShaderImpl {
  static constexpr const char* kRttiName = "gfx::HWShaderImpl";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::runtime(&HWShaderImpl::vertex), datacompile::runtime(&HWShaderImpl::pixel));
  }

  std::uintptr_t vertex;  // platform::gpu::ShaderHandle values
  std::uintptr_t pixel;
};

// One pass: its binding table and its two programs. Each block is a 32-bit
// size in bytes and the data. A pass exists when its binding table does.
struct HWShaderPassData {
  static constexpr const char* kRttiName = "gfx::HWShaderPassData";
  template <typename F>
  static void fields(F& f) {
    f(&HWShaderPassData::debugInfo, &HWShaderPassData::reserved, &HWShaderPassData::bindingSize,
      datacompile::counted(&HWShaderPassData::bindings, &HWShaderPassData::bindingSize),
      &HWShaderPassData::vertexSize, datacompile::counted(&HWShaderPassData::vertexProgram, &HWShaderPassData::vertexSize),
      &HWShaderPassData::pixelSize, datacompile::counted(&HWShaderPassData::pixelProgram, &HWShaderPassData::pixelSize),
      &HWShaderPassData::impl);
  }

  bool present() const { return bindings != nullptr; }

  HwShaderDebugInfo* debugInfo;
  std::uint32_t reserved;  // carried by the data, not read
  std::uint32_t bindingSize;
  std::uint8_t* bindings;
  std::uint32_t vertexSize;
  std::uint8_t* vertexProgram;  // stage word, then the program's text
  std::uint32_t pixelSize;
  std::uint8_t* pixelProgram;
  HWShaderImpl impl;
};

// The stage words that start a program blob.
inline constexpr std::uint32_t kVertexStageWord = 0xFFFE0300;
inline constexpr std::uint32_t kPixelStageWord = 0xFFFF0300;

// The shader of compiled data: up to eight passes whose tables say which
// register gets which camera, object and material value.
class HWShader : public Shader {
 public:
  static constexpr const char* kRttiName = "gfx::HWShader";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<Shader>, &HWShader::passes_);
  }
  // Builds each present pass's programs once the record is relocated; a pass
  // whose programs do not build is reported and draws nothing.
  static constexpr unsigned kPassBit = 0;
  static void pass(HWShader* shader);
  static void undo(HWShader* shader);

  explicit HWShader(const datacompile::FieldVisitor& v) : Shader(v) {}
  // A shader the tools fill in before writing it.
  HWShader(ParamInfo* params, std::uint32_t paramCount, std::uint32_t valueSize)
      : Shader(params, paramCount, valueSize), passes_{} {}

  void setCameraConstants(const Camera& camera, std::uint32_t pass) override;
  void setObjectConstants(const SceneNode& node, const Camera& camera, std::uint32_t pass) override;
  void applyMaterial(const Material& material, std::uint32_t pass) override;
  void reservedOperation(void* first, void* second) override;
  // Pass 0's debug name; empty without one.
  const char* getName() const override;
  const datacompile::RttiRecord* getTypeName() const override;

  HWShaderPassData& passData(std::uint32_t pass) { return passes_[pass]; }
  const HWShaderPassData& passData(std::uint32_t pass) const { return passes_[pass]; }
  // Whether the pass exists and its programs were built.
  bool hasPrograms(std::uint32_t pass) const;

  // Every present pass's binding table and the parameter table fit the value
  // block and the register files; false with the reason when not.
  bool checkBindings(const char** reason) const;

 private:
  const HWShaderPassData* presentPass(std::uint32_t pass) const;
  void buildPrograms();
  void releasePrograms();

  HWShaderPassData passes_[kPassCount];
};

}  // namespace gfx
