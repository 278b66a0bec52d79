/*
 * Writes the fields of described objects in the target's layout and afterwards patches the
 * references between them. Write aligns the writer as the field needs and then emits its bytes; it
 * may also run against an ObjSizeCalculator, in which case nothing about positions may be
 * recorded. FixUp has to wait until all objects are written, because a reference may point to an
 * object that comes later.
 */
#include "fs/objsaver/field_info.h"

#include "fs/objsaver/aggregate_info.h"
#include "fs/objsaver/obj_writer.h"

namespace fs::object_saver {

FieldList::~FieldList() {
  while (first) {
    FieldInfo* next = first->next;
    delete first;
    first = next;
  }
}

// The list deletes its fields, so the field must come from new and belong to no other list.
void FieldList::append(FieldInfo* field) {
  field->next = nullptr;
  if (last)
    last->next = field;
  else
    first = field;
  last = field;
}

// An empty list and a single field both have first equal to last and stay as they are; a, b, c
// becomes c, a, b.
void FieldList::rotateLastToFront() {
  if (first == last) return;
  FieldInfo* before = first;
  while (before->next != last) before = before->next;
  before->next = nullptr;
  last->next = first;
  first = last;
  last = before;
}

bool fixUpAll(const FieldList& fields, ObjWriter& writer) {
  bool ok = true;
  // FixUp stands before "&& ok" so that the remaining fields are still patched after one has
  // failed.
  for (FieldInfo* f = fields.first; f; f = f->next) ok = f->FixUp(writer) && ok;
  return ok;
}

int FieldInfoPointer::GetAlignment(const LayoutTable& table) { return table[kPointerAlign]; }

bool FieldInfoPointer::Write(ObjWriter& writer, const LayoutTable& table) {
  return writer.Align(static_cast<std::uint32_t>(table[kPointerAlign])) &&
         writer.WriteZeros(static_cast<std::uint64_t>(table[kPointerSize]));
}

int FieldInfoArrayField::GetAlignment(const LayoutTable& table) { return targetAlign(table, kind_); }

// The values are read from host_ only now, so the described memory must still be alive when the
// object is written.
bool FieldInfoArrayField::Write(ObjWriter& writer, const LayoutTable& table) {
  return writer.Align(static_cast<std::uint32_t>(targetAlign(table, kind_))) &&
         writer.WriteScalars(host_, kind_, count_);
}

int FieldInfoObjectRef::GetAlignment(const LayoutTable& table) { return table[kPointerAlign]; }

bool FieldInfoObjectRef::Write(ObjWriter& writer, const LayoutTable& table) {
  if (!writer.Align(static_cast<std::uint32_t>(table[kPointerAlign]))) return false;
  if (!writer.measuring()) placeholder_ = static_cast<std::int64_t>(writer.Tell());
  return writer.WriteZeros(static_cast<std::uint64_t>(table[kPointerSize]));
}

bool FieldInfoObjectRef::FixUp(ObjWriter& writer) {
  // A reference in a union member that was not written has no placeholder.
  if (placeholder_ < 0) return true;
  // The position is patched in as 32 bits, which matches the pointer size of 4 in all the layout
  // tables.
  if (object_->position < 0) return false;
  return writer.WriteAt(static_cast<std::uint32_t>(object_->position), static_cast<std::uint64_t>(placeholder_));
}

int FieldInfoObjectEmd::GetAlignment(const LayoutTable& table) { return object_->alignment(table); }

bool FieldInfoObjectEmd::Write(ObjWriter& writer, const LayoutTable& table) {
  int a = object_->alignment(table);
  // Passing the same alignment on pads the end as well, so the object's size is a multiple of it.
  return writer.Align(static_cast<std::uint32_t>(a)) && object_->write(writer, a);
}

int FieldInfoObjectInh::GetAlignment(const LayoutTable& table) { return object_->alignment(table); }

bool FieldInfoObjectInh::Write(ObjWriter& writer, const LayoutTable& table) {
  // A base belongs to one object only.
  if (object_->position >= 0) return false;
  int a = object_->alignment(table);
  // alignment() looks at the fields but not at the table-pointer slot: a base holding one byte has
  // alignment 1 in table 1 and is raised to 4 here.
  if (object_->polymorphic && a < table[kPointerAlign]) a = table[kPointerAlign];
  return writer.Align(static_cast<std::uint32_t>(a)) && object_->write(writer, a);
}

bool FieldInfoObjectInh::IsPolymorphicBase() { return object_->polymorphic; }

// As compilers lay unions out: aligned to the most aligned member.
int FieldInfoUnionEmd::GetAlignment(const LayoutTable& table) {
  int a = 0;
  for (FieldInfo* member = union_->fields.first; member; member = member->next) {
    int ma = member->GetAlignment(table);
    if (ma > a) a = ma;
  }
  return a;
}

// Take a byte as the first member, a 32-bit integer and three 16-bit ones: the alignment is 4, the
// largest size 6 is rounded up to 8, and the byte is followed by 7 zeros. A union without members
// fails.
bool FieldInfoUnionEmd::Write(ObjWriter& writer, const LayoutTable& table) {
  FieldInfo* written = union_->fields.first;
  int a = GetAlignment(table);
  if (!written || !writer.Align(static_cast<std::uint32_t>(a))) return false;
  std::uint64_t largest = 0;
  for (FieldInfo* member = written; member; member = member->next) {
    // Each member gets a fresh calculator because all of them start at the same place.
    ObjSizeCalculator size(table);
    std::uint64_t n = member->Write(size, table) ? size.Tell() : 0;
    if (n > largest) largest = n;
  }
  // The union's size is a multiple of its alignment, so what follows sits as compilers put it.
  if (a > 1) largest = (largest + a - 1) / a * a;
  std::uint64_t start = writer.Tell();
  if (!written->Write(writer, table)) return false;
  std::uint64_t used = writer.Tell() - start;
  return used >= largest || writer.WriteZeros(largest - used);
}

bool FieldInfoUnionEmd::FixUp(ObjWriter& writer) {
  return union_->fields.first ? union_->fields.first->FixUp(writer) : true;
}

bool FieldInfoDummyAlign::Write(ObjWriter& writer, const LayoutTable&) {
  return writer.Align(static_cast<std::uint32_t>(n_));
}

// The first field stands for the group; the others still align themselves when they are written.
int FieldInfoGroup::GetAlignment(const LayoutTable& table) {
  return fields_.first ? fields_.first->GetAlignment(table) : 0;
}

bool FieldInfoGroup::Write(ObjWriter& writer, const LayoutTable& table) {
  for (FieldInfo* f = fields_.first; f; f = f->next)
    if (!f->Write(writer, table)) return false;
  return true;
}

bool FieldInfoGroup::FixUp(ObjWriter& writer) { return fixUpAll(fields_, writer); }

}  // namespace fs::object_saver
