/*
 * Writes a described object field by field in the target's layout and packs bit fields into their
 * storage unit.
 */
#include "fs/objsaver/aggregate_info.h"

#include "fs/objsaver/obj_writer.h"

namespace fs::object_saver {

int ObjectInfo::alignment(const LayoutTable& table) {
  int a = table[kMinObjectAlign];
  // Already being measured further up: an object that contains itself would otherwise recurse
  // without end.
  if (busy_) return a;
  busy_ = true;
  for (FieldInfo* f = fields.first; f; f = f->next) {
    int fa = f->GetAlignment(table);
    if (fa > a) a = fa;
  }
  busy_ = false;
  return a;
}

bool ObjectInfo::write(ObjWriter& writer, int alignment) {
  if (busy_) return false;
  const LayoutTable& table = writer.table();
  // A measuring pass must leave position alone, since a set position marks the object as written.
  if (!writer.measuring()) position = static_cast<std::int64_t>(writer.Tell());
  busy_ = true;
  bool ok = true;
  // A polymorphic base brings the slot along.
  if (polymorphic && !(fields.first && fields.first->IsPolymorphicBase()))
    ok = writer.WriteZeros(static_cast<std::uint64_t>(table[kTablePointerSize]));
  for (FieldInfo* f = fields.first; ok && f; f = f->next) ok = f->Write(writer, table);
  busy_ = false;
  return ok && writer.Align(static_cast<std::uint32_t>(alignment));
}

bool BitFieldInfo::addBits(std::uint64_t value, int n) {
  int unitBits = 8 * targetSize(table, unitKind);
  if (n < 0 || bitsUsed + n > unitBits) return false;
  if (n == 0) return true;
  // A shift by 64 would be undefined, so a full-width value skips the mask.
  std::uint64_t bits = n == 64 ? value : value & ((std::uint64_t(1) << n) - 1);
  // With 3 bits used in a 32-bit unit, 5 more are shifted by 3 for little-endian and by 32 - 3 - 5
  // = 24 for big-endian.
  int shift = table[kByteOrder] == 0 ? bitsUsed : unitBits - bitsUsed - n;
  packed |= bits << shift;
  bitsUsed += n;
  return true;
}

}  // namespace fs::object_saver
