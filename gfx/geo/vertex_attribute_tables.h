#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"

namespace gfx::geo {

// Attribute meanings. Ids without a device usage (4, 8, 10, 11, 12) belong to
// other platforms and cannot be drawn here.
enum VertexAttributeSemantic : std::uint8_t {
  kSemanticPosition = 0,
  kSemanticBlendWeight = 1,
  kSemanticBlendIndices = 2,
  kSemanticNormal = 3,
  kSemanticTexCoord = 5,
  kSemanticTangent = 6,
  kSemanticBinormal = 7,
  kSemanticColor = 9,
};
inline constexpr std::uint32_t kVertexAttributeSemantics = 13;

// Attribute data types; the ids are the data's, not the device's.
enum VertexAttributeDataType : std::uint8_t {
  kTypeFloat1 = 1,
  kTypeFloat2 = 2,
  kTypeFloat3 = 3,
  kTypeFloat4 = 4,
  kTypeColor = 17,
  kTypeUByte4 = 18,
  kTypeUByte4N = 20,
  kTypeShort2 = 22,
  kTypeShort4 = 23,
  kTypeShort4N = 27,
  kTypeFloat16x2 = 46,
  kTypeFloat16x4 = 47,
};
inline constexpr std::uint32_t kVertexAttributeDataTypes = 59;

// Size and alignment per data type, as this platform lays vertices out.
class VertexAttributeDataTypesTable {
 public:
  struct Entry {
    std::uint8_t size;
    std::uint8_t alignment;
    std::uint8_t componentSize;
    std::uint8_t componentCount;
    bool valid;
  };
  virtual ~VertexAttributeDataTypesTable() = default;
  // Null for an id past the table or an invalid entry.
  const Entry* find(std::uint32_t type) const;

  Entry entries[kVertexAttributeDataTypes] = {};
};

// Per semantic, the data types it accepts, ended by the count.
class VertexAttributeSemanticTable {
 public:
  struct Entry {
    std::uint8_t count;
    std::uint8_t types[kVertexAttributeDataTypes];
  };
  virtual ~VertexAttributeSemanticTable() = default;

  Entry entries[kVertexAttributeSemantics] = {};
};

namespace win32 {

class VertexAttributeDataTypesTable : public geo::VertexAttributeDataTypesTable {
 public:
  VertexAttributeDataTypesTable();
  static const VertexAttributeDataTypesTable& instance();
};

class VertexAttributeSemanticTable : public geo::VertexAttributeSemanticTable {
 public:
  VertexAttributeSemanticTable();
  static const VertexAttributeSemanticTable& instance();
};

// The device's declaration type and usage of a data type and a semantic; false
// for those the device cannot draw.
bool toDeclType(std::uint32_t type, std::uint8_t* declType);
bool toDeclUsage(std::uint32_t semantic, std::uint8_t* declUsage);

}  // namespace win32

// The tables layouts are sized with, from render-system start to stop.
class VertexLayoutSupport : public cstl::Singleton<VertexLayoutSupport> {
 public:
  VertexLayoutSupport(const VertexAttributeDataTypesTable* dataTypes, const VertexAttributeSemanticTable* semantics)
      : dataTypes(dataTypes), semantics(semantics) {}

  const VertexAttributeDataTypesTable* dataTypes;
  const VertexAttributeSemanticTable* semantics;
};

}  // namespace gfx::geo
