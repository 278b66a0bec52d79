#pragma once

#include <cstddef>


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

}  // namespace gfx
