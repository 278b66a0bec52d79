#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"
#include "platform/gpu/device.h"

namespace gfx {

class Material;
class Shader;

// A textured, coloured vertex (24 bytes): the colour is ARGB, alpha on top.
struct PolyVertex {
  float x, y, z;
  std::uint32_t color;
  float u, v;
};
static_assert(sizeof(PolyVertex) == 24);

// Triangle kinds of the polygon renderer.
enum PolyKind : std::uint32_t { kPolyList = 0, kPolyStrip = 1, kPolyFan = 2 };

class IPolyRenderer {
 public:
  virtual ~IPolyRenderer() = default;
  // Applies the material, or the default one for null, then drawPrimitives.
  virtual platform::gpu::Result draw(const PolyVertex* vertices, std::uint32_t count, std::uint32_t kind,
                                     const Material* material) = 0;
  // With whatever material was applied last.
  virtual platform::gpu::Result drawPrimitives(const PolyVertex* vertices, std::uint32_t count,
                                               std::uint32_t kind) = 0;
  virtual Material* getDefaultMaterial() = 0;
};

namespace win32 {

// Streams each draw into its own vertex ring: nothing allocated per draw,
// nothing to restore after a lost device.
class PolyRenderer final : public IPolyRenderer {
 public:
  static constexpr std::uint32_t kRingBytes = 1u << 20;

  PolyRenderer();
  ~PolyRenderer() override;
  PolyRenderer(const PolyRenderer&) = delete;
  PolyRenderer& operator=(const PolyRenderer&) = delete;

  platform::gpu::Result draw(const PolyVertex* vertices, std::uint32_t count, std::uint32_t kind,
                             const Material* material) override;
  platform::gpu::Result drawPrimitives(const PolyVertex* vertices, std::uint32_t count, std::uint32_t kind) override;
  Material* getDefaultMaterial() override { return defaultMaterial; }

  Material* defaultMaterial = nullptr;
  Shader* shader = nullptr;
  platform::gpu::DeclarationHandle declaration;
  platform::gpu::RingHandle ring;
};

}  // namespace win32

// The renderer of triangles from the caller's memory, made after the shader
// manager holds "PolyRenderer" and the render core's declaration cache exists.
class PolyRenderer : public cstl::Singleton<PolyRenderer> {
 public:
  PolyRenderer();
  virtual ~PolyRenderer();
  PolyRenderer(const PolyRenderer&) = delete;
  PolyRenderer& operator=(const PolyRenderer&) = delete;

  // A null material draws with the default material.
  platform::gpu::Result drawWithMaterial(const PolyVertex* vertices, std::uint32_t count, std::uint32_t kind,
                                         const Material* material);
  platform::gpu::Result drawPrimitives(const PolyVertex* vertices, std::uint32_t count, std::uint32_t kind);
  // For callers that clone it or fill in their own textures and values.
  Material* getDefaultMaterial();

  IPolyRenderer* impl = nullptr;
};

}  // namespace gfx
