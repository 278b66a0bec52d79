#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"
#include "platform/gpu/device.h"

namespace math {
struct Matrix44;
}

namespace gfx {

class Material;
class Shader;

// A coloured line vertex (16 bytes): the colour is ARGB, alpha on top.
struct LineVertex {
  float x, y, z;
  std::uint32_t color;
};
static_assert(sizeof(LineVertex) == 16);

// Line kinds of the line renderer.
enum LineKind : std::uint32_t { kLineList = 0, kLineStrip = 1 };

class ILineRenderer {
 public:
  virtual ~ILineRenderer() = default;
  virtual platform::gpu::Result drawLines(const LineVertex* vertices, std::uint32_t count, std::uint32_t kind) = 0;
  virtual Shader* getShader() = 0;
};

namespace win32 {

// Streams each draw into its own vertex ring, as the polygon renderer does.
class LineRenderer final : public ILineRenderer {
 public:
  static constexpr std::uint32_t kRingBytes = 1u << 19;

  LineRenderer();
  ~LineRenderer() override;
  LineRenderer(const LineRenderer&) = delete;
  LineRenderer& operator=(const LineRenderer&) = delete;

  platform::gpu::Result drawLines(const LineVertex* vertices, std::uint32_t count, std::uint32_t kind) override;
  Shader* getShader() override { return shader; }

  Shader* shader = nullptr;
  platform::gpu::DeclarationHandle declaration;
  platform::gpu::RingHandle ring;
};

}  // namespace win32

// The renderer of lines from the caller's memory, made with the polygon renderer.
class LineRenderer : public cstl::Singleton<LineRenderer> {
 public:
  LineRenderer();
  virtual ~LineRenderer();
  LineRenderer(const LineRenderer&) = delete;
  LineRenderer& operator=(const LineRenderer&) = delete;

  // transform maps the vertices to clip space (row vectors). noDepth draws
  // over everything; otherwise lines are depth tested (less or equal) and write depth.
  platform::gpu::Result draw(const LineVertex* vertices, std::uint32_t count, std::uint32_t kind,
                             const math::Matrix44& transform, bool noDepth);

  ILineRenderer* impl = nullptr;
  Material* material = nullptr;
  std::int32_t transformParam = -1;
};

}  // namespace gfx
