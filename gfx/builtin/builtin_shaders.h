#pragma once

#include <cstddef>

#include "app/gprj/application_base.h"

namespace gfx {

// A shader blob embedded in the program, built from the shader list
// at build time; the manager registers a copy of it.
struct BuiltinShaderBlob {
  const char* name;
  const unsigned char* data;
  std::size_t size;
};

extern const BuiltinShaderBlob kBuiltinShaderBlobs[];
extern const std::size_t kBuiltinShaderCount;

// The names of the built-in shaders in the order they register.
extern const char* const kBuiltinShaderOrder[];
extern const std::size_t kBuiltinShaderOrderCount;

// The game's start-up step right after the render system: registers the
// built-in shaders with the shader manager the render system made.
gprj::SubsystemEntry builtinShadersEntry();

}  // namespace gfx
