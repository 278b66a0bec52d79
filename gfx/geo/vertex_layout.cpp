/*
 * Builds, searches and compares the packed description of one vertex. Attributes are either taken
 * over as ready words with a given stride or appended one at a time, each new offset following
 * from the stride so far.
 */
#include "gfx/geo/vertex_layout.h"

#include "core/log/log_sink.h"
#include "gfx/geo/vertex_attribute_tables.h"

DATACOMPILE_REGISTER(gfx::geo::VertexLayout);

namespace gfx::geo {

VertexLayout::VertexLayout(const std::uint32_t* words, std::uint32_t count, std::uint32_t stride)
    : count(count > kMaxAttributes ? kMaxAttributes : count), stride(stride) {
  if (count > kMaxAttributes)
    vel::logSinkf(vel::MSG_ERROR, "gfx", "Vertex layout of %u attributes cut to %u", count, kMaxAttributes);
  // this->count is the cut value; the bare name is the parameter and could run past attributes.
  for (std::uint32_t i = 0; i < this->count; ++i) attributes[i].word = words[i];
}

bool VertexLayout::addAttribute(std::uint8_t semantic, std::uint8_t usageIndex, std::uint8_t type,
                                const VertexAttributeDataTypesTable* table) {
  // The caller's table comes first, then the one VertexLayoutSupport holds, then the built-in one,
  // so a layout can be sized before that singleton exists.
  if (!table && VertexLayoutSupport::exists()) table = VertexLayoutSupport::get()->dataTypes;
  if (!table) table = &win32::VertexAttributeDataTypesTable::instance();
  if (count == kMaxAttributes) {
    vel::logSinkf(vel::MSG_ERROR, "gfx", "Vertex layout holds %u attributes at most", kMaxAttributes);
    return false;
  }
  const VertexAttributeDataTypesTable::Entry* entry = table->find(type);
  if (!entry) {
    vel::logSinkf(vel::MSG_ERROR, "gfx", "Vertex attribute data type %u has no size", type);
    return false;
  }
  // Rounds the stride up to the alignment: 13 with an alignment of 4 gives (13 + 3) / 4 * 4 = 16.
  // The layout changes only after the last test, so a refused attribute leaves it as it was.
  std::uint32_t offset = (stride + entry->alignment - 1) / entry->alignment * entry->alignment;
  if (offset > kMaxOffset) {
    vel::logSinkf(vel::MSG_ERROR, "gfx", "Vertex attribute offset %u does not fit a layout", offset);
    return false;
  }
  attributes[count++] = VertexAttribute::make(semantic, usageIndex, type, static_cast<std::uint8_t>(offset));
  stride = offset + entry->size;
  return true;
}

const VertexAttribute* VertexLayout::findAttribute(std::uint8_t semantic, std::uint8_t usageIndex) const {
  for (std::uint32_t i = 0; i < count; ++i)
    if (attributes[i].semantic() == semantic && attributes[i].usageIndex() == usageIndex) return &attributes[i];
  return nullptr;
}

// Stride and attribute order both count, so layouts that differ only in trailing padding get
// separate declarations.
bool VertexLayout::operator==(const VertexLayout& other) const {
  if (count != other.count || stride != other.stride) return false;
  for (std::uint32_t i = 0; i < count; ++i)
    if (attributes[i].word != other.attributes[i].word) return false;
  return true;
}

}  // namespace gfx::geo
