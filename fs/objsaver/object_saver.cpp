/*
 * Builds a description of host objects through paired begin and end calls, then writes it out in
 * the layout that table_ gives. current_ is the innermost open aggregate: a begin call makes a new
 * one whose enclosing link is the old current_, and the matching end call steps back out. The four
 * lists own the aggregates while fields refer to them by pointer, so they must stay until Reset.
 * Saving takes two passes, the first writing the top-level objects and the second resolving
 * references, because a position is known only once its object has been written.
 */
#include "fs/objsaver/object_saver.h"

#include <new>

#include "fs/objsaver/obj_writer.h"

namespace fs::object_saver {

namespace {

// Takes a new description into its list; false, with the description freed,
// when either allocation failed.
template <typename T>
T* keep(std::vector<std::unique_ptr<T>>& list, T* item) {
  if (!item) return nullptr;
  try {
    // If the list cannot grow, no unique_ptr has taken the item yet, so the handler has to delete
    // it.
    list.emplace_back(item);
  } catch (const std::bad_alloc&) {
    delete item;
    return nullptr;
  }
  return item;
}

// Bit-field units are integers whose target size fits the packed word.
bool validUnitKind(int kind) { return kind >= 0 && kind <= 7; }

}  // namespace

// The type id is part of the match because an object and its first base or member can share one
// address. With duplicates the one begun first is found.
ObjectInfo* ObjectSaver::find(std::uintptr_t key, std::uint32_t typeId) const {
  for (const auto& o : objects_)
    if (o->key == key && o->typeId == typeId) return o.get();
  return nullptr;
}

ObjectInfo* ObjectSaver::currentObject(std::uintptr_t key) const {
  if (!isCurrent(AggregateInfo::kObject)) return nullptr;
  auto* object = static_cast<ObjectInfo*>(current_);
  return object->key == key ? object : nullptr;
}

bool ObjectSaver::takesFields() const {
  return current_ && current_->AcceptsMembers() && current_->kind != AggregateInfo::kBitField;
}

// Callers have already checked current_, so a null field here means its allocation failed.
bool ObjectSaver::addField(FieldInfo* field) {
  if (!field) return false;
  current_->fields.append(field);
  return true;
}

bool ObjectSaver::BeginObject(int polymorphic, std::uintptr_t key, std::uint32_t typeId, std::uint32_t,
                              std::uint32_t userValue) {
  if ((polymorphic != 0 && polymorphic != 1) || isCurrent(AggregateInfo::kBitField)) return false;
  // With nothing open, enclosing is null and the object is top level. A nested object does not
  // become a field by being begun and ended; AddObject has to place it in its aggregate.
  ObjectInfo* object =
      keep(objects_, new (std::nothrow) ObjectInfo(current_, key, typeId, polymorphic == 1, userValue));
  if (!object) return false;
  current_ = object;
  return true;
}

bool ObjectSaver::EndBases(std::uintptr_t key) {
  ObjectInfo* object = currentObject(key);
  if (!object || object->basesDone) return false;
  object->basesDone = true;
  return true;
}

bool ObjectSaver::EndObject(std::uintptr_t key) {
  ObjectInfo* object = currentObject(key);
  if (!object) return false;
  current_ = object->enclosing;
  return true;
}

// The object must have been begun before, since the lookup sees just what BeginObject or
// AddScalarsByPointer has registered.
bool ObjectSaver::AddObject(std::uintptr_t key, std::uint32_t typeId) {
  ObjectInfo* object = find(key, typeId);
  if (!object || !current_) return false;
  if (current_->AcceptsMembers()) return addField(new (std::nothrow) FieldInfoObjectEmd(object));
  return addField(new (std::nothrow) FieldInfoObjectInh(object));
}

// The field keeps the object, not a position, which is settled in the second pass of save. An
// object can refer to itself, because BeginObject registers it before its fields are added.
bool ObjectSaver::AddObjectRef(std::uintptr_t key, std::uint32_t typeId) {
  ObjectInfo* object = find(key, typeId);
  if (!object || !current_ || !current_->AcceptsMembers()) return false;
  return addField(new (std::nothrow) FieldInfoObjectRef(object));
}

bool ObjectSaver::AddPointer() { return takesFields() && addField(new (std::nothrow) FieldInfoPointer()); }

bool ObjectSaver::AddScalar(const void* host, int kind) { return AddScalars(host, 1, kind); }

bool ObjectSaver::AddScalars(const void* host, std::uint32_t count, int kind) {
  // A null host is accepted only with a count of zero, where there is nothing to read.
  if (!takesFields() || !validKind(kind) || (!host && count > 0)) return false;
  return addField(new (std::nothrow) FieldInfoArrayField(host, kind, count));
}

bool ObjectSaver::AddScalarsByPointer(const void* host, std::uint32_t count, int kind) {
  if (!takesFields() || !validKind(kind) || (!host && count > 0)) return false;
  auto key = reinterpret_cast<std::uintptr_t>(host);
  // Scalars already registered under this address are shared: a further call adds another
  // reference and no second copy.
  ObjectInfo* object = find(key, 0);
  if (!object) {
    // Made before the object, so that a failure here leaves no empty object in the list.
    auto* scalars = new (std::nothrow) FieldInfoArrayField(host, kind, count);
    if (!scalars) return false;
    // At the top level, so that the object pass writes the scalars and the
    // reference gets their real position.
    object = keep(objects_, new (std::nothrow) ObjectInfo(nullptr, key, 0, false, 0));
    if (!object) {
      delete scalars;
      return false;
    }
    // This object never becomes current, so no EndBases call will come to close its bases.
    object->basesDone = true;
    object->fields.append(scalars);
  }
  return addField(new (std::nothrow) FieldInfoObjectRef(object));
}

// Something must be open, unlike in BeginObject, because EndUnion puts a field into the enclosing
// aggregate.
bool ObjectSaver::BeginUnion() {
  if (!isCurrent(AggregateInfo::kObject) && !isCurrent(AggregateInfo::kUnion) && !isCurrent(AggregateInfo::kArray))
    return false;
  UnionInfo* info = keep(unions_, new (std::nothrow) UnionInfo(current_));
  if (!info) return false;
  current_ = info;
  return true;
}

bool ObjectSaver::SelectLastUnionMember() {
  if (!isCurrent(AggregateInfo::kUnion) || current_->fields.empty()) return false;
  // The front member is the one that gets written, so without this call the member added first
  // keeps that place.
  current_->fields.rotateLastToFront();
  return true;
}

// The begin calls for unions, bit fields and arrays insist on an open aggregate, so enclosing is
// set here. When the field could not be allocated, current_ stays where it was and the aggregate
// remains open.
bool ObjectSaver::closeInto(FieldInfo* field) {
  if (!field) return false;
  current_->enclosing->fields.append(field);
  current_ = current_->enclosing;
  return true;
}

bool ObjectSaver::EndUnion() {
  if (!isCurrent(AggregateInfo::kUnion) || current_->fields.empty()) return false;
  return closeInto(new (std::nothrow) FieldInfoUnionEmd(static_cast<UnionInfo*>(current_)));
}

bool ObjectSaver::BeginBitField(int unitKind) {
  if (!isCurrent(AggregateInfo::kObject) || !validUnitKind(unitKind)) return false;
  BitFieldInfo* info = keep(bitFields_, new (std::nothrow) BitFieldInfo(current_, table_, unitKind));
  if (!info) return false;
  current_ = info;
  return true;
}

bool ObjectSaver::AddBits(std::uint64_t value, int bitCount) {
  return isCurrent(AggregateInfo::kBitField) && static_cast<BitFieldInfo*>(current_)->addBits(value, bitCount);
}

bool ObjectSaver::EndBitField() {
  if (!isCurrent(AggregateInfo::kBitField)) return false;
  auto* bits = static_cast<BitFieldInfo*>(current_);
  // The field points at packed inside the BitFieldInfo and reads it during save, which is why
  // bitFields_ must outlive the description. The whole unit goes out as one scalar of its kind.
  return closeInto(new (std::nothrow) FieldInfoArrayField(&bits->packed, bits->unitKind, 1));
}

bool ObjectSaver::BeginArray() {
  if (!isCurrent(AggregateInfo::kObject) && !isCurrent(AggregateInfo::kUnion)) return false;
  ArrayInfo* info = keep(arrays_, new (std::nothrow) ArrayInfo(current_));
  if (!info) return false;
  current_ = info;
  return true;
}

bool ObjectSaver::EndArray() {
  if (!isCurrent(AggregateInfo::kArray)) return false;
  // The array's fields move into the group, which then stands for them in the enclosing aggregate.
  // An empty array is accepted, unlike an empty union.
  auto* group = new (std::nothrow) FieldInfoGroup(static_cast<FieldList&&>(current_->fields));
  return closeInto(group);
}

bool ObjectSaver::HasObject(std::uintptr_t key, std::uint32_t typeId) const { return find(key, typeId) != nullptr; }

std::int64_t ObjectSaver::GetObjectPosition(std::uintptr_t key, std::uint32_t typeId) const {
  ObjectInfo* object = find(key, typeId);
  return object ? object->position : 0;
}

void ObjectSaver::Reset() {
  // current_ points into the lists, so it is dropped before they are cleared.
  current_ = nullptr;
  arrays_.clear();
  bitFields_.clear();
  unions_.clear();
  objects_.clear();
  // Allows the next save; nothing else clears this flag.
  saving_ = false;
}

bool ObjectSaver::objectPass(ObjWriter& writer, bool withHeaders) {
  for (const auto& object : objects_) {
    // Nested objects are written through the field that embeds them, not on their own.
    if (object->enclosing) continue;
    int a = object->alignment(table_);
    std::uint64_t sizeAt = 0;
    if (withHeaders) {
      if (!writer.WriteWord32(object->typeId)) return false;
      // The size is not known yet, so a zero holds its place and its position is kept for
      // patching.
      sizeAt = writer.Tell();
      if (!writer.WriteWord32(0) || !writer.WriteWord32(static_cast<std::uint32_t>(a))) return false;
    }
    if (!object->write(writer, a)) return false;
    // The size word does not count itself but does count the alignment word. With the type id at
    // 0, sizeAt is 4; an object ending at 32 gives 32 - 4 - 4 = 24, which is 4 bytes of alignment
    // word and 20 from there to the end.
    if (withHeaders && !writer.WriteAt(static_cast<std::uint32_t>(writer.Tell() - sizeAt - 4), sizeAt)) return false;
  }
  return true;
}

bool ObjectSaver::save(FILE_BIN_WRITER* writer, bool withHeaders) {
  // Checked before the flag is set, so a null writer does not use up the one save. A save that
  // fails later does.
  if (saving_ || !writer) return false;
  saving_ = true;
  ObjWriter out(writer, table_);
  if (!objectPass(out, withHeaders)) return false;
  bool ok = true;
  // Goes over nested objects too, since their fields can hold references. The call stands before
  // ok so that the remaining objects are still fixed up after one fails.
  for (const auto& object : objects_) ok = fixUpAll(object->fields, out) && ok;
  return ok;
}

}  // namespace fs::object_saver
