#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/shader/hw_shader.h"


namespace meshc {

// The shader a mesh's materials belong to, built from a shader list by the
// shader tool's library and loaded in memory so that the mesh's image can
// carry its record. No device is needed: programs are built only where the
// mesh image is loaded.
class MeshShader {
 public:
  MeshShader() = default;
  ~MeshShader();
  MeshShader(const MeshShader&) = delete;
  MeshShader& operator=(const MeshShader&) = delete;

  // False, with the reason, when the list cannot be read, has no shader of
  // that name, or its blob cannot be built.
  bool load(const std::string& listPath, const std::string& name, std::string* error);
  gfx::HWShader* shader() const { return shader_; }

 private:
  std::vector<std::uint8_t> blob_;
  gfx::HWShader* shader_ = nullptr;
};

}  // namespace meshc
