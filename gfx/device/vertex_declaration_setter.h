#pragma once

#include "core/cstl/singleton.h"
#include "platform/gpu/device.h"

namespace gfx {

// The one setter every geometry draw hands its vertex declaration to, made
// and destroyed with the render core (gfx/system/render_core.h).
class VertexDeclarationSetter : public cstl::Singleton<VertexDeclarationSetter> {
 public:
  // ERR_INVALIDCALL without a render device.
  platform::gpu::Result set(platform::gpu::DeclarationHandle declaration);
};

}  // namespace gfx
