/*
 * Passes the declaration on to the device wrapper and returns the wrapper's result.
 */
#include "gfx/device/vertex_declaration_setter.h"

#include "gfx/device/device_wrappers.h"

namespace gfx {

platform::gpu::Result VertexDeclarationSetter::set(platform::gpu::DeclarationHandle declaration) {
  return setVertexDeclaration(declaration);
}

}  // namespace gfx
