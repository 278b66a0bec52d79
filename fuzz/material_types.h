#pragma once

#include <cstdint>

#include "gfx/material/material.h"
#include "gfx/shader/shader.h"

// The shader type of the material fuzz target's images: the base with
// nothing to set on a device.
namespace fuzzdata {

class MaterialShader : public gfx::Shader {
 public:
  static constexpr const char* kRttiName = "fuzzdata::MaterialShader";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<gfx::Shader>);
  }
  explicit MaterialShader(const datacompile::FieldVisitor& v) : Shader(v) {}
  using Shader::Shader;

  void setCameraConstants(const gfx::Camera&, std::uint32_t) override {}
  void setObjectConstants(const gfx::SceneNode&, const gfx::Camera&, std::uint32_t) override {}
  void applyMaterial(const gfx::Material&, std::uint32_t) override {}
  void reservedOperation(void*, void*) override {}
};

}  // namespace fuzzdata
