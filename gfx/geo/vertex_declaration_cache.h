#pragma once

#include <cstdint>
#include <vector>

#include "core/cstl/singleton.h"
#include "gfx/geo/vertex_layout.h"
#include "platform/gpu/device.h"

namespace gfx {

// Every distinct combination of per-stream layouts gets one device
// declaration, made on first use and kept until the cache goes (declarations
// survive a lost device). The cache grows as needed. The renderer's one cache
// lives with the render core (gfx/system/render_core.h).
class VertexDeclarationCache : public cstl::Singleton<VertexDeclarationCache> {
 public:
  static constexpr std::uint32_t kMaxStreams = 4;
  // Elements over all streams, the end marker not counted.
  static constexpr std::uint32_t kMaxElements = 31;

  explicit VertexDeclarationCache(platform::gpu::Device& device) : device_(device) {}
  ~VertexDeclarationCache();
  VertexDeclarationCache(const VertexDeclarationCache&) = delete;
  VertexDeclarationCache& operator=(const VertexDeclarationCache&) = delete;

  // Empty (reported) when a layout uses a type or semantic the device cannot
  // draw, the streams hold more than kMaxElements attributes, the stream count
  // is 0 or past kMaxStreams, or the device refuses.
  platform::gpu::DeclarationHandle getDeclaration(const geo::VertexLayout* layouts, std::uint32_t streamCount);
  platform::gpu::DeclarationHandle getDeclaration(const geo::VertexLayout& layout) {
    return getDeclaration(&layout, 1);
  }
  std::uint32_t size() const { return static_cast<std::uint32_t>(entries_.size()); }

 private:
  struct Entry {
    geo::VertexLayout layouts[kMaxStreams];
    std::uint32_t streamCount;
    platform::gpu::DeclarationHandle declaration;
  };
  platform::gpu::DeclarationHandle makeDeclaration(const geo::VertexLayout* layouts, std::uint32_t streamCount);

  platform::gpu::Device& device_;
  std::vector<Entry> entries_;
};

}  // namespace gfx
