#pragma once

#include <cstdint>

#include "fs/objsaver/field_info.h"
#include "fs/objsaver/layout_table.h"

namespace fs::object_saver {

class ObjWriter;

// Everything that holds fields while it is described.
class AggregateInfo {
 public:
  enum Kind : std::int32_t { kObject = 0, kUnion = 1, kBitField = 2, kArray = 3 };

  AggregateInfo(Kind kind, AggregateInfo* enclosing) : kind(kind), enclosing(enclosing) {}
  AggregateInfo(const AggregateInfo&) = delete;
  AggregateInfo& operator=(const AggregateInfo&) = delete;
  virtual ~AggregateInfo() = default;

  virtual bool AcceptsMembers() { return kind != kObject; }

  const Kind kind;
  // What was current when this one was begun; null for a top-level object.
  AggregateInfo* const enclosing;
  FieldList fields;
};

class ObjectInfo : public AggregateInfo {
 public:
  ObjectInfo(AggregateInfo* enclosing, std::uintptr_t key, std::uint32_t typeId, bool polymorphic,
             std::uint32_t userValue)
      : AggregateInfo(kObject, enclosing), key(key), typeId(typeId), polymorphic(polymorphic), userValue(userValue) {}

  // Members come after the bases.
  bool AcceptsMembers() override { return basesDone; }

  // The largest of the table's smallest object alignment and the fields'.
  int alignment(const LayoutTable& table);
  // Writes the object where the writer stands, padded to a multiple of
  // alignment. An object that would contain itself is refused.
  bool write(ObjWriter& writer, int alignment);

  std::int64_t position = -1;  // of the first byte, once written
  const std::uintptr_t key;    // the host address of the object
  const std::uint32_t typeId;
  const bool polymorphic;
  bool basesDone = false;
  const std::uint32_t userValue;

 private:
  bool busy_ = false;
};

class UnionInfo : public AggregateInfo {
 public:
  explicit UnionInfo(AggregateInfo* enclosing) : AggregateInfo(kUnion, enclosing) {}
};

// Bits packed into one storage unit of an integer kind.
class BitFieldInfo : public AggregateInfo {
 public:
  BitFieldInfo(AggregateInfo* enclosing, const LayoutTable& table, int unitKind)
      : AggregateInfo(kBitField, enclosing), table(table), unitKind(unitKind) {}

  // Places the low n bits of value after those used so far: from the least
  // significant bit up for a little-endian target, from the most significant
  // bit down for a big-endian one. False when they do not fit the unit.
  bool addBits(std::uint64_t value, int n);

  const LayoutTable& table;
  const int unitKind;
  // Read through the unit kind's host size: this host is little-endian.
  std::uint64_t packed = 0;
  int bitsUsed = 0;
};

class ArrayInfo : public AggregateInfo {
 public:
  explicit ArrayInfo(AggregateInfo* enclosing) : AggregateInfo(kArray, enclosing) {}
};

}  // namespace fs::object_saver
