#pragma once

#include <cstdint>
#include <cstring>

#include "datacompile/type/describe.h"
#include "gfx/device/device_wrappers.h"
#include "gfx/material/material.h"
#include "gfx/shader/shader.h"

namespace gfx::testing {

// The smallest shader on the base: applying a material binds each texture
// parameter's device texture on the sampler of its texture slot.
class TestShader : public Shader {
 public:
  static constexpr const char* kRttiName = "gfx::testing::TestShader";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<Shader>);
  }

  explicit TestShader(const datacompile::FieldVisitor& v) : Shader(v) {}
  using Shader::Shader;

  void setCameraConstants(const Camera&, std::uint32_t) override {}
  void setObjectConstants(const SceneNode&, const Camera&, std::uint32_t) override {}
  void applyMaterial(const Material& material, std::uint32_t) override {
    for (std::uint32_t i = 0; i < getParamCount(); ++i) {
      const ParamInfo* p = getParam(static_cast<std::int32_t>(i));
      if (!p->isTexture()) continue;
      platform::gpu::TextureHandle texture;
      std::memcpy(&texture.value, material.getValues() + p->valueOffset, sizeof texture.value);
      win32::setTexture(p->textureSlot, texture);
    }
  }
  void reservedOperation(void*, void*) override {}
};

// Its parameters: two textures around constants, a pair of matrices among them.
struct TestParams {
  static constexpr std::uint32_t kValueSize = 320;
  enum : std::int32_t { kBase, kTint, kBones, kScale, kDetail, kCount };
  Shader::ParamInfo params[kCount] = {
      {"baseTexture", Shader::kTextureClass, 0, 128, 16, 0},
      {"tint", 1, 0, 144, 16, 0},
      {"bones", 1, 0, 160, 128, 0},
      {"scale", 1, 0, 288, 16, 0},
      {"detailTexture", Shader::kTextureClass, 1, 304, 16, 0},
  };
};

}  // namespace gfx::testing
