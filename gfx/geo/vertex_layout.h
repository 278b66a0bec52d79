#pragma once

#include <cstdint>

#include "datacompile/type/compiled_type.h"

namespace gfx::geo {

class VertexAttributeDataTypesTable;

// One attribute as one word: byte 0 the semantic, byte 1 the usage index,
// byte 2 the data type, byte 3 the byte offset in the vertex.
struct VertexAttribute {
  static constexpr const char* kRttiName = "gfx::geo::VertexAttribute";
  template <typename F>
  static void fields(F& f) {
    f(&VertexAttribute::word);
  }

  std::uint32_t word = 0;

  static constexpr VertexAttribute make(std::uint8_t semantic, std::uint8_t usageIndex, std::uint8_t type,
                                        std::uint8_t offset) {
    return {static_cast<std::uint32_t>(semantic) | static_cast<std::uint32_t>(usageIndex) << 8 |
            static_cast<std::uint32_t>(type) << 16 | static_cast<std::uint32_t>(offset) << 24};
  }
  constexpr std::uint8_t semantic() const { return static_cast<std::uint8_t>(word); }
  constexpr std::uint8_t usageIndex() const { return static_cast<std::uint8_t>(word >> 8); }
  constexpr std::uint8_t type() const { return static_cast<std::uint8_t>(word >> 16); }
  constexpr std::uint8_t offset() const { return static_cast<std::uint8_t>(word >> 24); }
};

// A vertex's attributes and stride, laid out as compiled data holds it
// (76 bytes: 16 words, the count, the stride, a reserved word). A compiled
// layout counting more than 16 attributes is refused with its image.
class VertexLayout {
 public:
  static constexpr std::uint32_t kMaxAttributes = 16;
  static constexpr std::uint32_t kMaxOffset = 255;

  static constexpr const char* kRttiName = "gfx::geo::VertexLayout";
  template <typename F>
  static void fields(F& f) {
    f(&VertexLayout::attributes, &VertexLayout::count, &VertexLayout::stride, &VertexLayout::reserved);
  }
  static bool check(const VertexLayout& layout) { return layout.count <= kMaxAttributes; }

  VertexLayout() = default;
  // Copies count words; a count past the limit is reported and cut to it.
  VertexLayout(const std::uint32_t* words, std::uint32_t count, std::uint32_t stride);

  // Appends at the stride rounded up to the type's alignment. Refused (false,
  // reported, nothing changed) for a 17th attribute, a type the table does not
  // size, or an offset that does not fit its byte.
  bool addAttribute(std::uint8_t semantic, std::uint8_t usageIndex, std::uint8_t type,
                    const VertexAttributeDataTypesTable* table = nullptr);
  // The first attribute of that meaning and usage index; null for none.
  const VertexAttribute* findAttribute(std::uint8_t semantic, std::uint8_t usageIndex) const;

  bool operator==(const VertexLayout& other) const;
  bool operator!=(const VertexLayout& other) const { return !(*this == other); }

  VertexAttribute attributes[kMaxAttributes] = {};
  std::uint32_t count = 0;
  std::uint32_t stride = 0;
  std::uint32_t reserved = 0;
};
static_assert(sizeof(VertexLayout) == 76);

}  // namespace gfx::geo
