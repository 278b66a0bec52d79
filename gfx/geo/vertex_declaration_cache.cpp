/*
 * Finds or makes the device declaration for a list of stream layouts. getDeclaration checks the
 * stream count, compares the list with the stored entries and passes a miss to makeDeclaration,
 * which builds the element array, asks the device and stores the result. The handles belong to the
 * cache, so callers must not release them or use them after it is gone.
 */
#include "gfx/geo/vertex_declaration_cache.h"

#include "core/log/log_sink.h"
#include "gfx/geo/vertex_attribute_tables.h"

namespace gfx {

namespace gpu = platform::gpu;

VertexDeclarationCache::~VertexDeclarationCache() {
  for (const Entry& e : entries_) device_.release(e.declaration);
}

gpu::DeclarationHandle VertexDeclarationCache::getDeclaration(const geo::VertexLayout* layouts,
                                                              std::uint32_t streamCount) {
  if (!layouts || streamCount == 0 || streamCount > kMaxStreams) {
    vel::logSinkf(vel::MSG_ERROR, "gfx", "A vertex declaration of %u streams cannot be made", streamCount);
    return {};
  }
  // The order of the streams counts: two different layouts swapped make another entry.
  for (const Entry& e : entries_) {
    if (e.streamCount != streamCount) continue;
    std::uint32_t s = 0;
    while (s < streamCount && e.layouts[s] == layouts[s]) ++s;
    if (s == streamCount) return e.declaration;
  }
  return makeDeclaration(layouts, streamCount);
}

gpu::DeclarationHandle VertexDeclarationCache::makeDeclaration(const geo::VertexLayout* layouts, std::uint32_t streamCount) {
  gpu::VertexElement elements[kMaxElements + 1];
  std::uint32_t n = 0;
  for (std::uint32_t s = 0; s < streamCount; ++s) {
    for (std::uint32_t i = 0; i < layouts[s].count && i < geo::VertexLayout::kMaxAttributes; ++i) {
      const geo::VertexAttribute a = layouts[s].attributes[i];
      // Tested before the write, so n stays at most kMaxElements and the extra element of the
      // array is left for the end marker.
      if (n == kMaxElements) {
        vel::logSinkf(vel::MSG_ERROR, "gfx", "A vertex declaration holds %u attributes at most", kMaxElements);
        return {};
      }
      gpu::VertexElement& e = elements[n++];
      e = {static_cast<std::uint16_t>(s), a.offset(), 0, 0, 0, a.usageIndex()};
      if (!geo::win32::toDeclType(a.type(), &e.type) || !geo::win32::toDeclUsage(a.semantic(), &e.usage)) {
        vel::logSinkf(vel::MSG_ERROR, "gfx", "Vertex attribute of semantic %u and type %u cannot be drawn",
                      a.semantic(), a.type());
        return {};
      }
    }
  }
  elements[n] = gpu::kDeclEnd;
  gpu::DeclarationHandle declaration;
  if (gpu::Result r = device_.createVertexDeclaration(elements, &declaration); r != gpu::OK) {
    vel::logSinkf(vel::MSG_ERROR, "gfx", "The device refused a vertex declaration (0x%08X)", r);
    return {};
  }
  // Only a declaration the device accepted is stored; a failed combination is tried and reported
  // again at each request.
  Entry entry{{}, streamCount, declaration};
  for (std::uint32_t s = 0; s < streamCount; ++s) entry.layouts[s] = layouts[s];
  entries_.push_back(entry);
  return declaration;
}

}  // namespace gfx
