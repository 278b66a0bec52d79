/*
 * Gives vertex attribute types their size and alignment, lists the types some semantics accept,
 * and translates type and semantic ids to the device's codes. The size table is spread out by id
 * from a constant array for direct lookup, while the translation functions scan their arrays. A
 * type can have a size in a layout and still be turned down when a declaration is made.
 */
#include "gfx/geo/vertex_attribute_tables.h"

#include <initializer_list>

#include "platform/gpu/codes.h"

namespace gfx::geo {

namespace gpu = platform::gpu;

// The bound is tested first, so an id of 59 or more never reaches the array.
const VertexAttributeDataTypesTable::Entry* VertexAttributeDataTypesTable::find(std::uint32_t type) const {
  if (type >= kVertexAttributeDataTypes || !entries[type].valid) return nullptr;
  return &entries[type];
}

namespace win32 {

namespace {

struct DataType {
  std::uint8_t id, size, alignment, componentSize, componentCount;
  int declType;  // -1: sized but not drawn
};
// In every row the size is componentSize times componentCount and the alignment is 4. The id
// indexes the size table, so a new row needs one below kVertexAttributeDataTypes.
constexpr DataType kDataTypes[] = {
    {kTypeFloat1, 4, 4, 4, 1, gpu::DECLTYPE_FLOAT1},
    {kTypeFloat2, 8, 4, 4, 2, gpu::DECLTYPE_FLOAT2},
    {kTypeFloat3, 12, 4, 4, 3, gpu::DECLTYPE_FLOAT3},
    {kTypeFloat4, 16, 4, 4, 4, gpu::DECLTYPE_FLOAT4},
    {kTypeColor, 4, 4, 4, 1, gpu::DECLTYPE_COLOR},
    {kTypeUByte4, 4, 4, 1, 4, gpu::DECLTYPE_UBYTE4},
    {kTypeUByte4N, 4, 4, 1, 4, gpu::DECLTYPE_UBYTE4N},
    {kTypeShort2, 4, 4, 2, 2, gpu::DECLTYPE_SHORT2},
    {kTypeShort4, 8, 4, 2, 4, -1},
    {26, 4, 4, 2, 2, -1},
    {kTypeShort4N, 8, 4, 2, 4, gpu::DECLTYPE_SHORT4N},
    {28, 4, 4, 2, 2, -1},
    {29, 8, 4, 2, 4, -1},
    {30, 4, 4, 4, 1, -1},
    {33, 4, 4, 4, 1, -1},
    {kTypeFloat16x2, 4, 4, 2, 2, gpu::DECLTYPE_FLOAT16_2},
    {kTypeFloat16x4, 8, 4, 2, 4, gpu::DECLTYPE_FLOAT16_4},
};

struct Semantic {
  std::uint8_t id;
  std::uint8_t declUsage;
};
constexpr Semantic kSemantics[] = {
    {kSemanticPosition, gpu::DECLUSAGE_POSITION},   {kSemanticBlendWeight, gpu::DECLUSAGE_BLENDWEIGHT},
    {kSemanticBlendIndices, gpu::DECLUSAGE_BLENDINDICES}, {kSemanticNormal, gpu::DECLUSAGE_NORMAL},
    {kSemanticTexCoord, gpu::DECLUSAGE_TEXCOORD},   {kSemanticTangent, gpu::DECLUSAGE_TANGENT},
    {kSemanticBinormal, gpu::DECLUSAGE_BINORMAL},   {kSemanticColor, gpu::DECLUSAGE_COLOR},
};

// Appends at count, which works because the entries start zeroed.
void accept(geo::VertexAttributeSemanticTable::Entry& entry, std::initializer_list<std::uint8_t> types) {
  for (std::uint8_t t : types) entry.types[entry.count++] = t;
}

}  // namespace

// Ids without a row keep valid false, and find returns null for them.
VertexAttributeDataTypesTable::VertexAttributeDataTypesTable() {
  for (const DataType& t : kDataTypes) entries[t.id] = {t.size, t.alignment, t.componentSize, t.componentCount, true};
}

const VertexAttributeDataTypesTable& VertexAttributeDataTypesTable::instance() {
  static const VertexAttributeDataTypesTable table;
  return table;
}

// Semantics not filled here, blend weights and blend indices among them, keep a count of 0.
VertexAttributeSemanticTable::VertexAttributeSemanticTable() {
  accept(entries[kSemanticPosition], {3, 27, 29, 47, 33, 32, 21, 20});
  for (std::uint8_t s : {kSemanticNormal, kSemanticTangent, kSemanticBinormal}) accept(entries[s], {3, 27, 47, 33, 21});
  accept(entries[kSemanticTexCoord], {2, 26, 28, 33, 32, 21, 20});
  accept(entries[kSemanticColor], {17});
}

const VertexAttributeSemanticTable& VertexAttributeSemanticTable::instance() {
  static const VertexAttributeSemanticTable table;
  return table;
}

// On false the output is left untouched, so the caller must test the result first. Type 23, for
// example, has a size of 8 but no device type and gives false.
bool toDeclType(std::uint32_t type, std::uint8_t* declType) {
  for (const DataType& t : kDataTypes)
    if (t.id == type && t.declType >= 0) {
      *declType = static_cast<std::uint8_t>(t.declType);
      return true;
    }
  return false;
}

bool toDeclUsage(std::uint32_t semantic, std::uint8_t* declUsage) {
  for (const Semantic& s : kSemantics)
    if (s.id == semantic) {
      *declUsage = s.declUsage;
      return true;
    }
  return false;
}

}  // namespace win32

}  // namespace gfx::geo
